/*
 * Keeps the times of recent draws and works out the next one as the later of two bounds. A bound
 * whose frame has not been drawn yet does not count, so before the first frame earliest() gives
 * the clock's minimum.
 */
#include "platform/realtime/frame_spacing.h"

#include <algorithm>

namespace gourdfray {

void FrameSpacing::drawn(Clock::time_point t, Shown what) {
    beforeLast_ = last_;
    last_ = t;
    if (what == Shown::Change) lastChange_ = t;
}

FrameSpacing::Clock::time_point FrameSpacing::earliest(bool change) const {
    Clock::time_point at = Clock::time_point::min();
    if (const std::optional<Clock::time_point>& after = change ? lastChange_ : last_) at = *after + FrameClock::period;
    if (beforeLast_) at = std::max(at, *beforeLast_ + twoPeriods);
    return at;
}

}  // namespace gourdfray
