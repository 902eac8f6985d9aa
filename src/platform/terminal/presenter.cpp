#include "platform/terminal/presenter.h"

namespace gourdfray {

Presenter::Presenter(int fd, Renderer renderer, bool paceScrolls, std::function<void()> onWriteFailure)
    : fd_(fd),
      renderer_(renderer),
      onWriteFailure_(std::move(onWriteFailure)),
      paceScrolls_(paceScrolls),
      pacing_(paceScrolls) {
    buffer_.reserve(64 * 1024);
}

Presenter::~Presenter() {
    if (thread_.joinable()) watchScreenChanges({});
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    pacing_.stop();
    if (thread_.joinable()) thread_.join();
}

void Presenter::start() {
    watchScreenChanges([this] { screenChanged(); });
    thread_ = std::thread([this] { run(); });
}

void Presenter::finish() {
    watchScreenChanges({});
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    pacing_.stop();
    if (thread_.joinable()) thread_.join();
    present(true);
}

void Presenter::screenChanged() {
    // Only a sleeping thread needs the lock and the call; an awake one looks
    // at the count before it sleeps again.
    if (!asleep_.load()) return;
    { std::lock_guard lock(mutex_); }
    changed_.notify_one();
}

void Presenter::beforeScroll() {
    if (paceScrolls_) {
        // Counted before the pacing's own request: the thread goes on making
        // frames until a frame has answered this one.
        {
            std::lock_guard lock(mutex_);
            ++scrollsAsked_;
        }
        changed_.notify_one();
    }
    pacing_.beforeScroll();
}

void Presenter::bell() {
    {
        std::lock_guard lock(mutex_);
        ++bells_;
    }
    changed_.notify_one();
}

void Presenter::resize(int rows, int columns) {
    {
        std::lock_guard lock(mutex_);
        newRows_ = rows;
        newColumns_ = columns;
    }
    changed_.notify_one();
}

void Presenter::redraw() {
    {
        std::lock_guard lock(mutex_);
        redraw_ = true;
    }
    changed_.notify_one();
}

int Presenter::bottomRow() {
    std::lock_guard lock(mutex_);
    return renderer_.bottomRow();
}

int Presenter::shownRows() {
    std::lock_guard lock(mutex_);
    return renderer_.shownRows();
}

bool Presenter::somethingToShow() const {
    return stopping_ || screenChanges() != changesShown_ || scrollsAsked_ > scrollsShown_ || bells_ > 0 ||
           newRows_ > 0 || redraw_;
}

void Presenter::run() {
    const FrameClock clock;
    std::uint64_t lastFrame = 0;
    // When the last frame went out: the next one waits until it is a
    // period old, and no longer, so that a key's echo after a quiet spell
    // goes out at once and there are never more than 70 frames a second.
    std::optional<FrameClock::Clock::time_point> lastWritten;
    bool blinking = false;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            asleep_ = true;
            if (blinking) {
                // Blinking cells change at the next phase, 16 frames on.
                const std::uint64_t phase = (lastFrame / 16 + 1) * 16;
                changed_.wait_until(lock, clock.startOf(phase), [&] { return somethingToShow(); });
            } else {
                changed_.wait(lock, [&] { return somethingToShow(); });
            }
            asleep_ = false;
            if (lastWritten && !stopping_)
                changed_.wait_until(lock, *lastWritten + FrameClock::period, [&] { return stopping_; });
            if (stopping_) return;
        }
        const auto now = FrameClock::Clock::now();
        const std::uint64_t frame = clock.frameAt(now);
        ++ticks_;
        const std::uint64_t before = written_.load();
        blinking = present(blinkOnInFrame(frame));
        if (written_.load() != before) lastWritten = now;
        lastFrame = frame;
    }
}

bool Presenter::present(bool blinkOn) {
    const std::uint64_t request = pacing_.requested();
    // Read before the snapshot, so that a change after it is seen as one.
    const std::uint64_t changes = screenChanges();
    int bells;
    {
        std::lock_guard lock(mutex_);
        changesShown_ = changes;
        scrollsShown_ = request;
        bells = bells_;
        bells_ = 0;
        if (newRows_ > 0) renderer_.resize(newRows_, newColumns_);
        else if (redraw_) renderer_.invalidate();
        newRows_ = newColumns_ = 0;
        redraw_ = false;
    }
    // Taken after the request was read: the frame holds everything printed
    // before the scroll that asked for it.
    const ConsoleState model = snapshotConsole();
    buffer_.clear();
    renderer_.frame(model, blinkOn, buffer_);
    if (bells > 0) buffer_ += '\a';
    if (!buffer_.empty()) {
        bool ok;
        {
            std::lock_guard output(outputMutex_);
            ok = writeAll(fd_, buffer_);
        }
        ++written_;
        bytes_ += buffer_.size();
        if (!ok && onWriteFailure_) onWriteFailure_();
    }
    pacing_.shown(request);
    return anyBlinking(model);
}

}  // namespace gourdfray
