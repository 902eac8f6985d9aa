// The X server under the window, watched. Xlib's own handlers print an
// error and end the process (status 1) when a request fails or the
// connection is lost; ours print nothing and note the trouble, so that the
// game ends as closing the window does: the window destroyed by another
// client (a request on it failed, or the server said it is destroyed), or
// the server gone away.
#pragma once

#include <SDL.h>

namespace gourdfray {

enum class XTrouble { Fine, WindowGone, ServerGone };

// Our handlers in place of SDL's and Xlib's, for this window (nothing when it
// is not on X11); `wake` is called, from the event loop's own thread, when
// trouble is first noted, so that a loop waiting for events looks again.
void watchX11(SDL_Window* window, void (*wake)());
XTrouble x11Trouble();
// The event loop's own wait on the watched connection and a wake-up of its
// own (see window.cpp): false, and nothing made, when there is no connection.
bool openX11Wait();
// Wakes waitX11 from any thread; a wake before the wait is kept.
void wakeX11Wait();
// Until the connection (or `alsoFd`, when not -1) has something to read, a
// wake, or `timeoutMs`; true when `alsoFd` has something to read.
bool waitX11(int timeoutMs, int alsoFd = -1);
// The watched connection's file descriptor, for a loop to wait on; -1 when
// there is none.
int x11ConnectionFd();
// An X event for the window (SDL's system event): true when it says the
// window has been destroyed.
bool x11SaysDestroyed(const SDL_Event& e);
// Shows the window. SDL's own show waits until the server says the window
// is mapped, and a window manager that lets the request go (one that is
// still starting) leaves it waiting for good, deaf to signals; here the
// window is asked to be mapped and the game goes on, SDL hearing of it from
// its events.
void showWindow(SDL_Window* window);
// Has the server answer every request so far, the errors going to our
// handler: before SDL's teardown puts Xlib's back.
void syncX11();

}  // namespace gourdfray
