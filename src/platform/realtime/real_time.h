// Time for a real run: the steady clock since the program started, and the
// local time of day.
#pragma once

#include <atomic>
#include <chrono>

#include "console/host.h"

namespace gourdfray {

class RealTime final : public TimeSource {
public:
    using Clock = std::chrono::steady_clock;

    // Made on the game's thread, whose sleeps it sharpens.
    RealTime();
    // For a game that runs on another thread than the one that made the clock.
    static void sharpenSleepsOfThisThread();

    // Stands still while the game is suspended (Ctrl+Z), so that no tone
    // and no step of a show is lost or hurried when it goes on.
    Ticks now() override;
    void sleepUntil(Ticks t) override;
    std::int32_t timeOfDayHundredths() override;

    // The clock stops, and goes on from where it stopped; from the thread
    // that suspends the game.
    void pause();
    void resume();
    bool paused() const { return stoppedAt_.load() >= 0; }

    Clock::time_point start() const { return start_; }
    // The steady clock's time without the pauses, and back.
    Ticks toTicks(Clock::time_point p) const;
    Clock::time_point toTimePoint(Ticks t) const;

private:
    Clock::time_point start_;
    std::atomic<std::int64_t> pausedNs_{0};   // the pauses so far
    std::atomic<Ticks> stoppedAt_{-1};        // the time while paused; -1 running
};

}  // namespace gourdfray
