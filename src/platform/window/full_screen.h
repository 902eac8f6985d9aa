// Full screen with a window manager or without one, and the mouse pointer
// hidden while it rests.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>

namespace gourdfray {

// Alt+Enter and F11. A window manager that speaks for full screen
// (_NET_WM_STATE_FULLSCREEN) is asked to give it. With none (a bare X
// server, a kiosk) SDL would draw for the whole screen in a window left at
// its size; there the window itself takes the screen, borderless, and goes
// back to its place and size after.
class FullScreen {
public:
    explicit FullScreen(SDL_Window* window) : window_(window) {}
    bool on() const;
    void toggle();
    // At start, from the settings: no toggle to undo.
    void set(bool full) {
        if (full != on()) toggle();
    }

private:
    SDL_Window* window_;
    // Ours, without a window manager: where the window was.
    std::optional<SDL_Rect> windowedAt_;
};

// True when a window manager runs on this window's X server and says it
// gives full screen; true on any display that is not X11 (theirs to give).
bool windowManagerGivesFullScreen(SDL_Window* window);

// The pointer hidden over the picture after a moment without motion, and
// shown again when the mouse moves.
class RestingPointer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto restTime = std::chrono::seconds(2);

    // A mouse event (motion, a button) shows the pointer.
    void event(const SDL_Event& e, Clock::time_point now);
    // When to look again, while the pointer still shows.
    std::optional<Clock::time_point> deadline() const;
    // Hides the pointer once it has rested long enough.
    void update(Clock::time_point now);
    bool hidden() const { return hidden_; }

private:
    Clock::time_point lastMotion_ = Clock::now();
    bool hidden_ = false;
};

}  // namespace gourdfray
