#include "platform/window/x11_first_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gourdfray {

namespace {

// How long the picture waits for the window to be mapped.
constexpr auto mapWait = std::chrono::milliseconds(200);

::Display* display = nullptr;
::Window window = 0;
Atom wmProtocols = None, wmDeleteWindow = None;
bool connectionLost = false;

void onConnectionLost(::Display*, void*) { connectionLost = true; }
// Until the window's watch has its own (x11_watch.h): a failed request is
// not the end of the program, as Xlib's own handler would make it.
int ignoreErrors(::Display*, XErrorEvent*) { return 0; }

Bool isKeyOfTheWindow(::Display*, XEvent* e, XPointer) {
    return (e->type == KeyPress || e->type == KeyRelease) && e->xkey.window == window;
}

// A connection the server has closed (the window's maker killed, which
// destroys the window: SDL hears of that; or the server gone) is used no
// more: Xlib would take it for the server gone, at whatever it was doing.
bool closedByTheServer() {
    char next = 0;
    const ssize_t peeked = ::recv(ConnectionNumber(display), &next, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) connectionLost = true;
    return connectionLost;
}

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// SDL picks X11 when no Wayland compositor is named, or when asked to.
bool sdlWouldUseX11() {
    if (!set("DISPLAY")) return false;
    if (const char* asked = std::getenv("SDL_VIDEODRIVER"); asked && *asked) return std::strcmp(asked, "x11") == 0;
    return !set("WAYLAND_DISPLAY");
}

// The desktop's room for windows: the window manager's work area when it
// says, else the whole screen.
SDL_Rect desktopRoom() {
    const int screen = DefaultScreen(display);
    SDL_Rect room{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom workArea = XInternAtom(display, "_NET_WORKAREA", True);
    if (workArea != None &&
        XGetWindowProperty(display, RootWindow(display, screen), workArea, 0, 4, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && format == 32 && items == 4) {
        const long* area = reinterpret_cast<const long*>(data);
        if (area[2] > 0 && area[3] > 0) room = {int(area[0]), int(area[1]), int(area[2]), int(area[3])};
    }
    if (data) XFree(data);
    return room;
}

void setText(Atom property, Atom type, const std::string& text) {
    XChangeProperty(display, window, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
}

}  // namespace

bool openFirstWindow(const FirstWindowAsk& ask, WindowSize& chosen) {
    if (display || !sdlWouldUseX11()) return false;
    display = XOpenDisplay(nullptr);
    if (!display) return false;
    connectionLost = false;
    XSetIOErrorExitHandler(display, onConnectionLost, nullptr);
    XSetErrorHandler(ignoreErrors);
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    if (DefaultDepth(display, screen) != 24 || visual->c_class != TrueColor) {
        XCloseDisplay(display);
        display = nullptr;
        return false;
    }
    const SDL_Rect room = desktopRoom();
    const WindowSize size = ask.rememberedWidth > 0
                                ? rememberedWindowSize(ask.rememberedWidth, ask.rememberedHeight, room.w, room.h)
                                : startingWindowSize(room.w, room.h, ask.squarePixels);
    chosen = size;
    XSetWindowAttributes a{};
    a.background_pixel = 0;
    a.border_pixel = 0;
    // The keys too, typed before SDL listens: handed on to SDL once it does.
    a.event_mask = StructureNotifyMask | KeyPressMask | KeyReleaseMask;
    window = XCreateWindow(display, RootWindow(display, screen), room.x + (room.w - size.w) / 2,
                           room.y + (room.h - size.h) / 2, unsigned(size.w), unsigned(size.h), 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask, &a);

    // What a window manager reads as it maps the window: the title, the
    // program's class, that it takes the keyboard, where it asked to be,
    // and that it is to be asked, not killed, to close.
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    setText(XA_WM_NAME, XA_STRING, ask.title);
    setText(XInternAtom(display, "_NET_WM_NAME", False), utf8, ask.title);
    XClassHint cls{const_cast<char*>("gourdfray"), const_cast<char*>("gourdfray")};
    XSetClassHint(display, window, &cls);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(display, window, &hints);
    XSizeHints where{};
    where.flags = USPosition;
    XSetWMNormalHints(display, window, &where);
    const long pid = long(::getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    const Atom normal = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&normal), 1);
    wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &wmDeleteWindow, 1);
    XMapRaised(display, window);
    XFlush(display);
    return true;
}

bool firstWindowOpen() { return display != nullptr; }

void showFirstPicture(const std::function<void(std::uint32_t*, int, int, int, const PixelFormat32&)>& draw) {
    if (!display || connectionLost) return;
    // Drawn on a window that is mapped: before that the server drops it.
    // Without a window manager the map is at once; with one, when it has
    // framed the window. One that lets the request go (still starting, say)
    // is not waited for: the picture then comes with SDL's first frame.
    const auto until = std::chrono::steady_clock::now() + mapWait;
    for (bool mapped = false; !mapped;) {
        while (!mapped && !connectionLost && XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == MapNotify && e.xmap.window == window) mapped = true;
        }
        if (connectionLost) return;
        if (mapped) break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
    }
    XWindowAttributes at{};
    if (!XGetWindowAttributes(display, window, &at) || at.width <= 0 || at.height <= 0) return;
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    std::vector<std::uint32_t> pixels(std::size_t(at.width) * std::size_t(at.height), 0);
    draw(pixels.data(), at.width, at.width, at.height,
         PixelFormat32{std::countr_zero(visual->red_mask), std::countr_zero(visual->green_mask),
                       std::countr_zero(visual->blue_mask), 0});
    XImage* image = XCreateImage(display, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                                 unsigned(at.width), unsigned(at.height), 32, at.width * 4);
    if (!image) return;
    XPutImage(display, window, DefaultGC(display, screen), image, 0, 0, 0, 0, unsigned(at.width),
              unsigned(at.height));
    XFlush(display);
    image->data = nullptr;  // the pixels are the vector's
    XDestroyImage(image);
}

const void* firstWindowHandle() { return reinterpret_cast<const void*>(window); }

void handFirstWindowTo(SDL_Window* sdlWindow) {
    if (!display) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // This connection hears only what is sent to the window's maker from
    // here on (a key is never heard twice); the keys it heard are queued.
    XSelectInput(display, window, NoEventMask);
    XSync(display, False);
    // What SDL asks for on a window of its own making, in place before what
    // follows is sent.
    XSelectInput(info.info.x11.display, window,
                 FocusChangeMask | EnterWindowMask | LeaveWindowMask | ExposureMask | ButtonPressMask |
                     ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask | PropertyChangeMask |
                     StructureNotifyMask | KeymapStateMask);
    XSync(info.info.x11.display, False);
    // The keys typed as soon as the window showed, in their order, to SDL.
    XEvent key;
    while (XCheckIfEvent(display, &key, isKeyOfTheWindow, nullptr))
        XSendEvent(display, window, False, key.type == KeyPress ? KeyPressMask : KeyReleaseMask, &key);
    // SDL read the window's place relative to its parent, which under a
    // window manager is the frame: told the place on the screen (as a
    // window manager tells it, in a ConfigureNotify of its own) and the
    // frame's width (the extents' property touched, not changed), SDL then
    // puts the window where it already is when it moves it.
    XWindowAttributes at{};
    ::Window child = 0;
    int x = 0, y = 0;
    if (XGetWindowAttributes(display, window, &at) &&
        XTranslateCoordinates(display, window, at.root, 0, 0, &x, &y, &child)) {
        XEvent e{};
        e.xconfigure.type = ConfigureNotify;
        e.xconfigure.display = display;
        e.xconfigure.event = window;
        e.xconfigure.window = window;
        e.xconfigure.x = x;
        e.xconfigure.y = y;
        e.xconfigure.width = at.width;
        e.xconfigure.height = at.height;
        XSendEvent(display, window, False, StructureNotifyMask, &e);
    }
    if (const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", True); extents != None)
        XChangeProperty(display, window, extents, XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
    XSync(display, False);
}

int firstWindowFd() { return display && !connectionLost ? ConnectionNumber(display) : -1; }

bool firstWindowAskedToClose(bool readable) {
    if (!display || connectionLost || (!readable && QLength(display) == 0)) return false;
    if (closedByTheServer()) return false;
    bool asked = false;
    while (!connectionLost && XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == ClientMessage && e.xclient.message_type == wmProtocols &&
            Atom(e.xclient.data.l[0]) == wmDeleteWindow)
            asked = true;
    }
    return asked;
}

void closeFirstWindow(bool destroy) {
    if (!display) return;
    if (connectionLost || closedByTheServer()) {
        // Closing a dead connection is more of Xlib's trouble: the program
        // is ending, and the rest goes with it.
        display = nullptr;
        window = 0;
        return;
    }
    if (destroy) {
        XDestroyWindow(display, window);
        XSync(display, False);
    }
    XCloseDisplay(display);
    display = nullptr;
    window = 0;
}

}  // namespace gourdfray
