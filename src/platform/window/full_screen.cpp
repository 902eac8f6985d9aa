#include "platform/window/full_screen.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <vector>

namespace gourdfray {

namespace {

// A window property that holds one window or atom list, read whole.
template <typename Item>
std::vector<Item> property(::Display* d, ::Window w, const char* name, ::Atom type) {
    ::Atom got = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &got, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (got == type && format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) items.push_back(Item(values[i]));
        }
        XFree(data);
    }
    return items;
}

}  // namespace

bool windowManagerGivesFullScreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    ::Display* d = info.info.x11.display;
    const ::Window root = DefaultRootWindow(d);
    // EWMH: the root names a window of the manager's, which names itself;
    // a stale name left by a manager that has gone names nothing.
    const auto check = property<::Window>(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty()) return false;
    const auto self = property<::Window>(d, check.front(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (self.empty() || self.front() != check.front()) return false;
    const ::Atom fullScreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    for (const ::Atom a : property<::Atom>(d, root, "_NET_SUPPORTED", XA_ATOM))
        if (a == fullScreen) return true;
    return false;
}

bool FullScreen::on() const {
    return windowedAt_ ||
           (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void FullScreen::toggle() {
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
    if (hidden_) return std::nullopt;
    return lastMotion_ + restTime;
}

void RestingPointer::update(Clock::time_point now) {
    if (hidden_ || now < lastMotion_ + restTime) return;
    SDL_ShowCursor(SDL_DISABLE);
    hidden_ = true;
}

}  // namespace gourdfray
