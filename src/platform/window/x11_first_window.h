// The window's first picture, put up before SDL's video has started. SDL's
// X11 driver takes some 20 ms to start (45 libraries, a hundred round trips
// to the server, the compose table), and a window that waits for it is up
// well after a program with a lighter start. So on X11 the window is made
// here, through Xlib alone, and shows the game's first picture; SDL then
// starts and takes the same window over (SDL_CreateWindowFrom), and from
// then on the window is SDL's like any other.
//
// The window stays this connection's: the server destroys a window with the
// client that made it, and a window manager's "close" (WM_DELETE_WINDOW)
// comes to that client. So the connection stays open while the window is,
// and its events are read for that one message.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/picture/scaling.h"

namespace gourdfray {

struct FirstWindowAsk {
    std::string title;
    bool squarePixels = false;
    int rememberedWidth = 0, rememberedHeight = 0;  // 0: the starting size for the desktop
};

// Opens the window on $DISPLAY and maps it: false, with nothing left open,
// when that cannot be done this way (no X server answers, a visual that is
// not 24-bit true colour, or a session where SDL would not use X11), and the
// window is then SDL's from the start. `chosen`: the size it was given.
bool openFirstWindow(const FirstWindowAsk& ask, WindowSize& chosen);
bool firstWindowOpen();
// Draws into the window's pixels (black to begin with) and puts them up.
void showFirstPicture(const std::function<void(std::uint32_t* pixels, int pitch, int width, int height,
                                               const PixelFormat32& format)>& draw);
// The X window, for SDL_CreateWindowFrom.
const void* firstWindowHandle();
// Once SDL has the window: SDL's connection gets the events SDL wants of
// it, and SDL's next look at its events tells it where the window is.
void handFirstWindowTo(SDL_Window* window);
// The connection, for the event loop to wait on as well; -1 when none.
int firstWindowFd();
// What came on the connection (`readable`: poll says it has something to
// read; what Xlib holds already is looked at either way): true when the
// window was asked to close.
bool firstWindowAskedToClose(bool readable);
// After SDL has let go of the window; `destroy` false when it is gone already
// (destroyed from outside, or the server gone).
void closeFirstWindow(bool destroy);

}  // namespace gourdfray
