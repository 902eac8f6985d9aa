#include "platform/window/x11_watch.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>

namespace gourdfray {

namespace {

std::atomic<XTrouble> trouble{XTrouble::Fine};
::Display* watchedDisplay = nullptr;
::Window watchedWindow = 0;
void (*wakeLoop)() = nullptr;
int wakeFd = -1;

void note(XTrouble t) {
    XTrouble fine = XTrouble::Fine;
    if (trouble.compare_exchange_strong(fine, t) && wakeLoop) wakeLoop();
}

// A request that failed. On our window (gone) that is the end of the game;
// anything else (SDL's probes of extensions, say) SDL copes with.
int onError(::Display*, XErrorEvent* e) {
    if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid == watchedWindow)
        note(XTrouble::WindowGone);
    return 0;
}

// The connection is lost: Xlib calls both, and ends the process after the
// second unless it returns; it does, and the connection stays dead.
int onConnectionLost(::Display*) {
    note(XTrouble::ServerGone);
    return 0;
}
void onConnectionLostExit(::Display*, void*) { note(XTrouble::ServerGone); }

}  // namespace

void watchX11(SDL_Window* window, void (*wake)()) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    watchedDisplay = info.info.x11.display;
    watchedWindow = info.info.x11.window;
    wakeLoop = wake;
    XSetErrorHandler(onError);
    XSetIOErrorHandler(onConnectionLost);
    XSetIOErrorExitHandler(watchedDisplay, onConnectionLostExit, nullptr);
    // Every X event comes as a system event too: the one that says the
    // window was destroyed is looked for.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

XTrouble x11Trouble() { return trouble.load(); }

int x11ConnectionFd() { return watchedDisplay ? ConnectionNumber(watchedDisplay) : -1; }

bool openX11Wait() {
    if (x11ConnectionFd() < 0) return false;
    if (wakeFd < 0) wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return wakeFd >= 0;
}

void wakeX11Wait() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
}

bool waitX11(int timeoutMs, int alsoFd) {
    pollfd fds[3] = {{wakeFd, POLLIN, 0}, {x11ConnectionFd(), POLLIN, 0}, {alsoFd, POLLIN, 0}};
    // A connection that is gone is always readable, and has nothing to say;
    // poll passes over a descriptor of -1.
    ::poll(fds, x11Trouble() == XTrouble::ServerGone ? 1 : 3, timeoutMs);
    std::uint64_t wakes = 0;
    [[maybe_unused]] const ssize_t n = ::read(wakeFd, &wakes, sizeof wakes);
    return fds[2].revents != 0;
}

bool x11SaysDestroyed(const SDL_Event& e) {
    if (e.type != SDL_SYSWMEVENT || !watchedDisplay || e.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = e.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == watchedWindow) {
        note(XTrouble::WindowGone);
        return true;
    }
    return false;
}

void showWindow(SDL_Window* window) {
    if (!watchedDisplay) {
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
        return;
    }
    XMapRaised(watchedDisplay, watchedWindow);
    XFlush(watchedDisplay);
}

void syncX11() {
    if (watchedDisplay && trouble.load() == XTrouble::Fine) XSync(watchedDisplay, False);
}

}  // namespace gourdfray
