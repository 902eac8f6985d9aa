#include "platform/video/video_run.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/realtime/frame_clock.h"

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

void VideoRecorder::showUntil(Ticks until, const ConsoleState& screen) {
    while (videoFrameStart(nextFrame_) < until) emit(nextFrame_, screen);
}

void VideoRecorder::emit(std::int64_t frame, const ConsoleState& screen) {
    nextFrame_ = frame + 1;
    const Ticks start = videoFrameStart(frame);
    if (start < from_ || start >= to_) return;
    // Phases as the window counts them, from the run's first frame.
    const bool changed = picture_.update(screen, blinkOnInFrame(std::uint64_t(frame)), cursorOnInFrame(std::uint64_t(frame)));
    soundUpTo(start);
    if (!sentAny_) file_.frame(picture_.pixels(), 0, pictureHeight - 1);
    else if (!changed) file_.frame(picture_.pixels(), 1, 0);
    else file_.frame(picture_.pixels(), (picture_.firstChangedRow() - 1) * cellHeight, picture_.lastChangedRow() * cellHeight - 1);
    sentAny_ = true;
}

void VideoRecorder::soundUpTo(Ticks until) {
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
    // Up to and with the frame the run ends in, so that the end shows.
    const Ticks endsAt = seen_ + offset_;
    showUntil(std::min(endsAt + 1, to_), screen);
    // A clip holds one frame at least: the run's last, when it ended before the clip's start.
    if (!sentAny_) {
        from_ = videoFrameStart(nextFrame_ > 0 ? nextFrame_ - 1 : 0);
        emit(nextFrame_ > 0 ? nextFrame_ - 1 : 0, screen);
    }
    const Ticks clipEnd = std::min(videoFrameStart(nextFrame_), to_);
    renderer_.silence(std::max(clipEnd, endsAt));
    to_ = clipEnd;  // the sound track as long as the pictures
    soundUpTo(clipEnd + Ticks(SquareRenderer::lookaheadSamples + 2) * ticksPerSecond / outputRateHz + 1);
}

}  // namespace gourdfray
