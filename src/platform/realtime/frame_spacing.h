// When a front end may draw its next frame: never more than 70 frames in any
// second, a change of the game's screen a period after the last one shown,
// and a change after a frame that only turned a phase (the cursor's blink,
// the text's) not held back by that frame.
#pragma once

#include <chrono>
#include <optional>

#include "platform/realtime/frame_clock.h"

namespace gourdfray {

class FrameSpacing {
public:
    using Clock = FrameClock::Clock;
    enum class Shown { Change, PhaseOnly };
    // Two periods, rounded up to the nanosecond: 35 of them make a second.
    static constexpr auto twoPeriods = std::chrono::nanoseconds((2'000'000'000 + framesPerSecond - 1) / framesPerSecond);

    // A frame was drawn at `t`, showing a change of the game's screen (or the
    // whole picture again), or only a new phase of the blink or the cursor.
    void drawn(Clock::time_point t, Shown what);

    // The earliest a frame may be drawn that shows a change of the game's
    // (`change`), or only the clock's next phase. A phase comes a period
    // after the last frame; a change a period after the last change, so at
    // once when a key's echo lands right after the cursor's blink. Either
    // comes two periods after the frame before the last: any 71 frames then
    // span 35 times two periods, and no second holds more than 70.
    Clock::time_point earliest(bool change) const;

private:
    std::optional<Clock::time_point> last_, beforeLast_, lastChange_;
};

}  // namespace gourdfray
