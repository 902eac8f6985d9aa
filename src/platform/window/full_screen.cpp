/*
 * Switches the window between full screen and windowed, and hides the pointer once it has rested.
 * FullScreen goes through SDL where the window manager gives full screen; otherwise it resizes the
 * window itself, and windowedAt_ then holds the way back. RestingPointer needs each mouse event
 * passed to event() and a call to update() once deadline() is reached.
 */
#include "platform/window/full_screen.h"

namespace gourdfray {

bool FullScreen::on() const {
    // The SDL flag is made of several bits, so all of them are compared.
    return windowedAt_ ||
           (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void FullScreen::toggle() {
    // Tested before on(), which is true in this case too but would lead to SDL's way out and not
    // restore the window.
    if (windowedAt_) {
        const SDL_Rect r = *windowedAt_;
        windowedAt_.reset();
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, r.w, r.h);
        SDL_SetWindowPosition(window_, r.x, r.y);
        return;
    }
    if (on()) {
        SDL_SetWindowFullscreen(window_, 0);
        return;
    }
    if (windowManagerGivesFullScreen(window_)) {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_Rect was{};
    SDL_GetWindowPosition(window_, &was.x, &was.y);
    SDL_GetWindowSize(window_, &was.w, &was.h);
    SDL_Rect screen{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &screen) != 0) return;
    // Stored only once the display's bounds are known, so a failure above leaves the window and
    // the state as they were.
    windowedAt_ = was;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
    SDL_RaiseWindow(window_);
}

void RestingPointer::event(const SDL_Event& e, Clock::time_point now) {
    if (e.type != SDL_MOUSEMOTION && e.type != SDL_MOUSEBUTTONDOWN && e.type != SDL_MOUSEBUTTONUP &&
        e.type != SDL_MOUSEWHEEL)
        return;
    lastMotion_ = now;
    if (hidden_) {
        SDL_ShowCursor(SDL_ENABLE);
        hidden_ = false;
    }
}

std::optional<RestingPointer::Clock::time_point> RestingPointer::deadline() const {
    // Nothing to wait for while hidden: only a mouse event brings the pointer back.
    if (hidden_) return std::nullopt;
    return lastMotion_ + restTime;
}

void RestingPointer::update(Clock::time_point now) {
    if (hidden_ || now < lastMotion_ + restTime) return;
    SDL_ShowCursor(SDL_DISABLE);
    hidden_ = true;
}

}  // namespace gourdfray
