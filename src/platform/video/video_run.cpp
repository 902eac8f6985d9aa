#include "platform/video/video_run.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/realtime/frame_clock.h"
#include "platform/recording/script_text.h"

namespace gourdfray {

// The keys: a wait for one lasts as long as the script's {Wait}s and {At}s
// make it, with the screen as it stood.
class VideoRecorder::Keys final : public KeySource {
public:
    Keys(VideoRecorder& r, KeySource& inner) : r_(r), inner_(inner) {}
    std::optional<Key> nextKey() override {
        r_.catchUp();
        // The game reads the clock after every banner before it waits for a
        // key, so a key's wait ({Wait}, {At}) never takes the scrolls' time.
        r_.offsetBeforeScrolls_.reset();
        const ConsoleState screen = snapshotConsole();
        std::optional<Key> key = inner_.nextKey();
        if (key) ++r_.keysTaken_;
        r_.seen_ = r_.time_.current();
        r_.showUntil(r_.seen_ + r_.offset_, screen);
        return key;
    }
    void waiting(WaitKind kind) override { inner_.waiting(kind); }

private:
    VideoRecorder& r_;
    KeySource& inner_;
};

// The clock: a sleep until a sound's instant shows the screen all along.
class VideoRecorder::Clock final : public TimeSource {
public:
    Clock(VideoRecorder& r, TimeSource& inner) : r_(r), inner_(inner) {}
    Ticks now() override {
        r_.catchUp();
        const Ticks t = inner_.now();
        r_.catchUp();
        r_.offsetBeforeScrolls_.reset();
        return t;
    }
    void sleepUntil(Ticks t) override {
        now();  // a reading first, as the game's clock takes one
        const ConsoleState screen = snapshotConsole();
        inner_.sleepUntil(t);
        r_.seen_ = r_.time_.current();
        r_.showUntil(r_.seen_ + r_.offset_, screen);
    }
    std::int32_t timeOfDayHundredths() override {
        r_.catchUp();
        const std::int32_t t = inner_.timeOfDayHundredths();
        r_.catchUp();
        r_.offsetBeforeScrolls_.reset();
        return t;
    }

private:
    VideoRecorder& r_;
    TimeSource& inner_;
};

class VideoRecorder::Screen final : public Display {
public:
    Screen(VideoRecorder& r, Display* inner) : r_(r), inner_(inner) {}
    void waiting(WaitKind kind) override {
        r_.catchUp();
        if (inner_) inner_->waiting(kind);
        r_.catchUp();
    }
    void beforeScroll() override {
        r_.catchUp();
        if (r_.paced_) r_.scrolling();
        if (inner_) inner_->beforeScroll();
    }
    void bell() override {
        if (inner_) inner_->bell();
    }

private:
    VideoRecorder& r_;
    Display* inner_;
};

// The sound: every record on the video's time line, rendered as the WAV is.
class VideoRecorder::Sound final : public SoundOutput {
public:
    Sound(VideoRecorder& r, SoundOutput* inner) : r_(r), inner_(inner) {}
    void play(const SoundRecord& record) override {
        if (inner_) inner_->play(record);
        r_.catchUp();
        // Nothing queued from now on starts before the present.
        r_.soundUpTo(r_.seen_ + r_.offset_);
        SoundRecord moved = record;
        moved.start += r_.offset_;
        r_.renderer_.add(moved);
    }
    void silence(Ticks at) override {
        if (inner_) inner_->silence(at);
        r_.catchUp();
        r_.soundUpTo(at + r_.offset_);
        r_.renderer_.silence(at + r_.offset_);
    }

private:
    VideoRecorder& r_;
    SoundOutput* inner_;
};

VideoRecorder::VideoRecorder(VideoFile& file, const VgaFont& font, VirtualTime& time, int volume, bool pacedScrolls,
                             Ticks from, Ticks to)
    : file_(file), time_(time), paced_(pacedScrolls), from_(from), to_(to), picture_(font), seen_(time.current()),
      renderer_(volume) {}

VideoRecorder::~VideoRecorder() = default;

Host VideoRecorder::wrap(const Host& inner) {
    keys_ = std::make_unique<Keys>(*this, *inner.keys);
    clock_ = std::make_unique<Clock>(*this, *inner.time);
    screen_ = std::make_unique<Screen>(*this, inner.display);
    sound_ = std::make_unique<Sound>(*this, inner.sound);
    return {keys_.get(), clock_.get(), screen_.get(), sound_.get()};
}

void VideoRecorder::catchUp() {
    if (time_.current() != seen_) readingMovedTo(time_.current());
}

void VideoRecorder::readingMovedTo(Ticks to) {
    const Ticks by = to - seen_;
    seen_ = to;
    if (offsetBeforeScrolls_) {
        // The frames of the scrolls took this time in the real run.
        offset_ = std::max(*offsetBeforeScrolls_, offset_ - by);
        offsetBeforeScrolls_.reset();
    }
    showUntil(seen_ + offset_, snapshotConsole());
}

void VideoRecorder::scrolling() {
    const ConsoleState screen = snapshotConsole();
    if (!offsetBeforeScrolls_) offsetBeforeScrolls_ = offset_;
    showUntil(seen_ + offset_, screen);
    // The screen as it stood gets a frame of its own; the game scrolls just
    // after that frame has begun.
    const std::int64_t frame = nextFrame_;
    emit(frame, screen);
    offset_ = std::max(offset_, videoFrameStart(frame) + 1 - seen_);
}

namespace {

// The first frame that starts at or after `t`.
std::int64_t firstFrameFrom(Ticks t) {
    return t <= 0 ? 0 : (t * videoFramesPerSecond + ticksPerSecond - 1) / ticksPerSecond;
}

}  // namespace

bool VideoRecorder::done() const { return !file_.fault().empty() || videoFrameStart(nextFrame_) >= to_; }

void VideoRecorder::showUntil(Ticks until, const ConsoleState& screen) {
    // Frames before the clip, or after it or a failure, cost nothing: a
    // long still screen there is passed over at once.
    if (videoFrameStart(nextFrame_) < from_) nextFrame_ = std::max(nextFrame_, std::min(firstFrameFrom(from_), firstFrameFrom(until)));
    while (videoFrameStart(nextFrame_) < until) {
        if (done()) {
            nextFrame_ = std::max(nextFrame_, firstFrameFrom(until));
            return;
        }
        emit(nextFrame_, screen);
    }
}

void VideoRecorder::emit(std::int64_t frame, const ConsoleState& screen) {
    nextFrame_ = frame + 1;
    const Ticks start = videoFrameStart(frame);
    if (start < from_ || done()) return;
    if (start - from_ >= longestVideoSeconds * ticksPerSecond) {
        file_.abandon("the video would run past " + std::to_string(longestVideoSeconds / 3600) +
                      " hour, the longest one holds; it is not kept (--video-from and --video-to make a part of it)");
        return;
    }
    if (progress && frame % 64 == 0) progress(start, keysTaken_);
    // Phases as the window counts them, from the run's first frame.
    const bool changed = picture_.update(screen, blinkOnInFrame(std::uint64_t(frame)), cursorOnInFrame(std::uint64_t(frame)));
    soundUpTo(start);
    if (!sentAny_) file_.frame(picture_.pixels(), 0, pictureHeight - 1);
    else if (!changed) file_.frame(picture_.pixels(), 1, 0);
    else file_.frame(picture_.pixels(), (picture_.firstChangedRow() - 1) * cellHeight, picture_.lastChangedRow() * cellHeight - 1);
    sentAny_ = true;
}

void VideoRecorder::soundUpTo(Ticks until) {
    if (!file_.fault().empty()) return;  // nothing more is kept
    // The renderer works lookaheadSamples ahead: samples before this are final.
    const std::int64_t target = sampleAt(until) - SquareRenderer::lookaheadSamples - 1;
    // Only the sound beside the frames written: from the first one's start.
    const std::int64_t first = sampleAt(videoFrameStart((from_ * videoFramesPerSecond + ticksPerSecond - 1) / ticksPerSecond));
    const std::int64_t last = to_ == std::numeric_limits<Ticks>::max() ? target : std::min(target, sampleAt(to_));
    static const std::array<std::int16_t, 4096> zeros{};
    std::array<std::int16_t, 4096> samples;
    while (renderer_.nextSample() < target) {
        const std::int64_t next = renderer_.nextSample();
        const std::int64_t quiet = std::min(target, renderer_.quietUntil());
        std::int64_t n;
        const std::int16_t* from;
        if (quiet > next) {
            n = std::min<std::int64_t>(quiet - next, std::int64_t(zeros.size()));
            renderer_.moveTo(next + n);
            from = zeros.data();
        } else {
            n = std::min<std::int64_t>(target - next, std::int64_t(samples.size()));
            renderer_.render(samples.data(), std::size_t(n));
            from = samples.data();
        }
        const std::int64_t a = std::max(next, first), b = std::min(next + n, last);
        if (b > a) file_.sound(from + (a - next), std::size_t(b - a));
    }
}

void VideoRecorder::end() {
    catchUp();
    const ConsoleState screen = snapshotConsole();
    const Ticks endsAt = seen_ + offset_;
    if (from_ > endsAt) {
        file_.abandon("the run ended at " + secondsText(wholeMillisecondAtOrBefore(endsAt)) + " s, before --video-from " +
                      secondsText(wholeMillisecondAtOrBefore(from_)) + " s: there is no video of it");
        return;
    }
    // Up to and with the frame the run ends in; then its last screen in
    // frames of its own, held a moment, so that the end shows.
    showUntil(std::min(endsAt + 1, to_), screen);
    showUntil(std::min(std::max(videoFrameStart(nextFrame_), endsAt) + heldAtEnd, to_), screen);
    // A clip holds one frame at least: the run's last.
    if (!sentAny_ && file_.fault().empty()) {
        from_ = videoFrameStart(nextFrame_ > 0 ? nextFrame_ - 1 : 0);
        emit(nextFrame_ > 0 ? nextFrame_ - 1 : 0, screen);
    }
    const Ticks clipEnd = std::min(videoFrameStart(nextFrame_), to_);
    renderer_.silence(std::max(clipEnd, endsAt));
    to_ = clipEnd;  // the sound track as long as the pictures
    if (file_.fault().empty())
        soundUpTo(clipEnd + Ticks(SquareRenderer::lookaheadSamples + 2) * ticksPerSecond / outputRateHz + 1);
}

}  // namespace gourdfray
