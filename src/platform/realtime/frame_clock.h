// The 70 Hz of the VGA text mode, for every front end that shows frames:
// the blink and cursor phases, frames counted on the clock, and the pacing
// that shows each scroll of the banner as a frame of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace gourdfray {

inline constexpr int framesPerSecond = 70;

// Blinking cells: 16 frames on, 16 off. The cursor: 8 on, 8 off.
constexpr bool blinkOnInFrame(std::uint64_t frame) { return (frame / 16) % 2 == 0; }
constexpr bool cursorOnInFrame(std::uint64_t frame) { return (frame / 8) % 2 == 0; }

// Frames are counted on the clock from a start, so that a late frame does
// not shift the blinking.
struct FrameClock {
    using Clock = std::chrono::steady_clock;
    static constexpr auto period = std::chrono::nanoseconds(1'000'000'000 / framesPerSecond);

    Clock::time_point epoch = Clock::now();

    std::uint64_t frameAt(Clock::time_point t) const {
        return t <= epoch ? 0 : static_cast<std::uint64_t>((t - epoch) / period);
    }
    Clock::time_point startOf(std::uint64_t frame) const {
        return epoch + std::chrono::duration_cast<Clock::duration>(frame * period);
    }
};

// With pacing on, the game's thread waits before each scroll until a frame
// has shown the screen as it stood; the front end reads requested() before
// it takes the snapshot of a frame and says shown() once the frame is out.
class ScrollPacing {
public:
    explicit ScrollPacing(bool on) : on_(on) {}

    // The game's thread; returns at once with pacing off or once stopped.
    void beforeScroll() {
        if (!on_) return;
        std::unique_lock lock(mutex_);
        const std::uint64_t ticket = ++requested_;
        changed_.wait(lock, [&] { return shown_ >= ticket || stopped_; });
    }
    std::uint64_t requested() {
        std::lock_guard lock(mutex_);
        return requested_;
    }
    // True while the game's thread waits for a frame.
    bool waitedFor() {
        std::lock_guard lock(mutex_);
        return shown_ < requested_;
    }
    void shown(std::uint64_t request) {
        {
            std::lock_guard lock(mutex_);
            if (request > shown_) shown_ = request;
        }
        changed_.notify_all();
    }
    // No more frames: nothing waits for one from now on.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

private:
    bool on_;
    std::mutex mutex_;
    std::uint64_t requested_ = 0;
    std::uint64_t shown_ = 0;
    bool stopped_ = false;
    std::condition_variable changed_;
};

}  // namespace gourdfray
