#include "platform/realtime/real_time.h"

#include <ctime>
#include <thread>

namespace gourdfray {

Ticks RealTime::toTicks(Clock::time_point p) const {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(p - start_).count();
    // 128-bit product: ns * 1,193,180 passes 64 bits after about 2.4 hours.
    return static_cast<Ticks>(static_cast<__int128>(ns) * ticksPerSecond / 1'000'000'000);
}

RealTime::Clock::time_point RealTime::toTimePoint(Ticks t) const {
    // Rounded up, so that a sleep never ends before its tick.
    const __int128 ns = (static_cast<__int128>(t) * 1'000'000'000 + ticksPerSecond - 1) / ticksPerSecond;
    return start_ + std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
}

void RealTime::sleepUntil(Ticks t) {
    const auto until = toTimePoint(t);
    while (Clock::now() < until) std::this_thread::sleep_until(until);
}

std::int32_t RealTime::timeOfDayHundredths() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
           static_cast<std::int32_t>(ts.tv_nsec / 10'000'000);
}

}  // namespace gourdfray
