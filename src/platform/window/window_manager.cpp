// What the window asks of the X server's desktop: whether its window
// manager gives full screen (EWMH), and the environment that lets SDL's
// video come up without a session bus or a compose table parsed anew.
#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <cstdlib>
#include <vector>

#include "platform/window/full_screen.h"
#include "platform/window/quick_start.h"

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

void prepareWindowEnvironment() {
    const auto get = [](const char* name) -> const char* { return std::getenv(name); };
    prepareWindowEnvironment(
        get, [](const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); },
        composeCacheFolder(get));
}

}  // namespace gourdfray
