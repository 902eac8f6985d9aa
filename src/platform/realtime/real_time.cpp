#include "platform/realtime/real_time.h"

#include <algorithm>
#include <ctime>
#include <thread>

#include "platform/system/system.h"

namespace gourdfray {

Ticks RealTime::toTicks(Clock::time_point p) const {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(p - start_).count() - pausedNs_.load();
    // Whole seconds apart, so that the product stays inside 64 bits on long runs.
    const std::int64_t seconds = ns / 1'000'000'000;
    const std::int64_t rest = ns % 1'000'000'000;
    return seconds * ticksPerSecond + rest * ticksPerSecond / 1'000'000'000;
}

RealTime::Clock::time_point RealTime::toTimePoint(Ticks t) const {
    // Rounded up, so that a sleep never ends before its tick.
    const std::int64_t seconds = t / ticksPerSecond;
    const std::int64_t rest = t % ticksPerSecond;
    const std::int64_t ns = seconds * 1'000'000'000 + (rest * 1'000'000'000 + ticksPerSecond - 1) / ticksPerSecond;
    return start_ + std::chrono::nanoseconds(ns + pausedNs_.load());
}

Ticks RealTime::now() {
    const Ticks stopped = stoppedAt_.load();
    return stopped >= 0 ? stopped : toTicks(Clock::now());
}

void RealTime::pause() {
    if (stoppedAt_.load() < 0) stoppedAt_.store(toTicks(Clock::now()));
}

void RealTime::resume() {
    const Ticks stopped = stoppedAt_.load();
    if (stopped < 0) return;
    // The pause is whatever lies between the time it stopped at and now;
    // rounded so that the clock never steps back.
    const auto sinceStart = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
    const std::int64_t stoppedNs = stopped / ticksPerSecond * 1'000'000'000 +
                                   (stopped % ticksPerSecond * 1'000'000'000 + ticksPerSecond - 1) / ticksPerSecond;
    pausedNs_.store(std::max<std::int64_t>(sinceStart - stoppedNs, pausedNs_.load()));
    stoppedAt_.store(-1);
}

RealTime::RealTime() : start_(Clock::now()) { sharpenSleepsOfThisThread(); }

void RealTime::sharpenSleepsOfThisThread() { gourdfray::sharpenSleepsOfThisThread(); }

void RealTime::sleepUntil(Ticks t) {
    // Woken when the instant comes, or after a pause: the instant then lies
    // later on the steady clock.
    while (now() < t) {
        if (stoppedAt_.load() >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else std::this_thread::sleep_until(toTimePoint(t));
    }
}

std::int32_t RealTime::timeOfDayHundredths() {
    const auto [seconds, nanoseconds] = wallClock();
    const std::tm local = localTime(seconds);
    return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
           static_cast<std::int32_t>(nanoseconds / 10'000'000);
}

}  // namespace gourdfray
