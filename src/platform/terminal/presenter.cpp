#include "platform/terminal/presenter.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal/ending_signals.h"

namespace gourdfray {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // The program is ending and the signal's handler owns the terminal:
        // what is left is dropped, which is no failure of the terminal's.
        if (!beginTerminalWrite()) return true;
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        endTerminalWrite();
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // A terminal that has stopped reading: wait, looking again now and
            // then whether the program is ending.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 20);
        } else {
            return false;
        }
    }
    return true;
}

Presenter::Presenter(int fd, Renderer renderer, bool paceScrolls, std::function<void()> onWriteFailure)
    : fd_(fd), renderer_(renderer), onWriteFailure_(std::move(onWriteFailure)), pacing_(paceScrolls) {
    buffer_.reserve(64 * 1024);
}

Presenter::~Presenter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    pacing_.stop();
    if (thread_.joinable()) thread_.join();
}

void Presenter::start() { thread_ = std::thread([this] { run(); }); }

void Presenter::finish() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    pacing_.stop();
    if (thread_.joinable()) thread_.join();
    present(true);
}

void Presenter::beforeScroll() { pacing_.beforeScroll(); }

void Presenter::bell() {
    std::lock_guard lock(mutex_);
    ++bells_;
}

void Presenter::resize(int rows, int columns) {
    std::lock_guard lock(mutex_);
    newRows_ = rows;
    newColumns_ = columns;
}

void Presenter::redraw() {
    std::lock_guard lock(mutex_);
    redraw_ = true;
}

int Presenter::bottomRow() {
    std::lock_guard lock(mutex_);
    return renderer_.bottomRow();
}

int Presenter::shownRows() {
    std::lock_guard lock(mutex_);
    return renderer_.shownRows();
}

void Presenter::run() {
    const FrameClock clock;
    auto next = clock.epoch;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (changed_.wait_until(lock, next, [&] { return stopping_; })) return;
        }
        const std::uint64_t frame = clock.frameAt(FrameClock::Clock::now());
        next = clock.startOf(frame + 1);
        ++ticks_;
        present(blinkOnInFrame(frame));
    }
}

void Presenter::present(bool blinkOn) {
    const std::uint64_t request = pacing_.requested();
    int bells;
    {
        std::lock_guard lock(mutex_);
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
}

}  // namespace gourdfray
