// Time for a real run: the steady clock since the program started, and the
// local time of day.
#pragma once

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

    Ticks now() override { return toTicks(Clock::now()); }
    void sleepUntil(Ticks t) override;
    std::int32_t timeOfDayHundredths() override;

    Clock::time_point start() const { return start_; }
    Ticks toTicks(Clock::time_point p) const;
    Clock::time_point toTimePoint(Ticks t) const;

private:
    Clock::time_point start_;
};

}  // namespace gourdfray
