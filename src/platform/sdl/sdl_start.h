// SDL's subsystems start one at a time. The window's video may start while
// the speaker opens on a thread of its own, and SDL's start (its hints, its
// subsystem counts) is not safe to run from two threads at once.
#pragma once

#include <mutex>

namespace gourdfray {

inline std::mutex& sdlStartMutex() {
    static std::mutex m;
    return m;
}

}  // namespace gourdfray
