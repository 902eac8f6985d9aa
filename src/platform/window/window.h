// Playing in a window of its own: the VGA text mode on the desktop, through
// SDL2. SDL's video and events on the calling (main) thread, the game on a
// thread of its own, as in the terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "console/host.h"
#include "platform/options.h"
#include "platform/picture/vga_font.h"
#include "platform/realtime/real_time.h"
#include "platform/realtime/sound_keys.h"

namespace gourdfray {

class RealRun;

// A display to open the window on: DISPLAY or WAYLAND_DISPLAY is set (or
// SDL_VIDEODRIVER names a driver of the user's choice).
bool haveDisplay();

// Full screen toggled, or the window's size changed (not in full screen):
// what the settings keep.
struct WindowView {
    bool resized = false;  // else full screen was toggled
    bool fullScreen = false;
    int width = 0, height = 0;
};

struct WindowFigures {
    std::uint64_t framesDrawn = 0;   // pictures presented
    std::uint64_t framesLate = 0;    // presented more than 1/70 s + 5 ms after their frame began
    std::uint64_t wakeUps = 0;       // times the event loop woke
    const char* endedBy = nullptr;   // what ended the game from outside, if anything did
};

class GameWindow {
public:
    // Opens the window (hidden until play); nothing, with `error` one line
    // saying why, when there is no display or SDL cannot open one.
    static std::unique_ptr<GameWindow> open(const Options& options, const VgaFont& font, std::string& error);
    ~GameWindow();

    // Plays gameLoop with the window's keys, this clock and this sound until
    // the game ends (its status) or the window is closed (0, as at QUIT: the
    // sound silenced by endProgram on the game's thread). The sound keys
    // (Alt+M, Alt+-, Alt+=) change the title and call `soundChanged` (the
    // speaker's level). With `run` (--record, --replay) the game plays
    // through it, on its clock.
    int play(SoundOutput* sound, RealTime& time, std::function<void(const SoundSetting&)> soundChanged = {},
             RealRun* run = nullptr);

    // Told on the window's thread, before play.
    void whenViewChanges(std::function<void(const WindowView&)> changed);

    // So far; from any thread.
    WindowFigures figures() const;

    struct Impl;

private:
    explicit GameWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace gourdfray
