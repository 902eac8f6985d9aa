// No X server under a Windows window: nothing to watch, and the event loop
// waits in SDL.
#include "platform/window/x11_watch.h"

namespace gourdfray {

void watchX11(SDL_Window*, void (*)()) {}
XTrouble x11Trouble() { return XTrouble::Fine; }
bool openX11Wait() { return false; }
void wakeX11Wait() {}
bool waitX11(int, int) { return false; }
int x11ConnectionFd() { return -1; }
bool x11SaysDestroyed(const SDL_Event&) { return false; }
// Windows' own show does not wait on a window manager.
void showWindow(SDL_Window* window) {
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
}
void syncX11() {}

}  // namespace gourdfray
