// Standard error sent to the null device for a while: the libraries that SDL
// tries one after another (ALSA, Wayland, ...) print their complaints there,
// which on the game's screen or under a one-line message are only clutter;
// the reason SDL gives is kept anyway.
#pragma once

#include <unistd.h>

#include <cstdio>

#include "platform/system/system.h"

namespace gourdfray {

struct StandardErrorHushed {
    int saved = -1;
    explicit StandardErrorHushed(bool on) {
        if (!on) return;
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        const int null = openForWriting(nullDevice());
        if (saved < 0 || null < 0) {
            if (null >= 0) ::close(null);
            return;
        }
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ~StandardErrorHushed() {
        if (saved < 0) return;
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    StandardErrorHushed(const StandardErrorHushed&) = delete;
    StandardErrorHushed& operator=(const StandardErrorHushed&) = delete;
};

}  // namespace gourdfray
