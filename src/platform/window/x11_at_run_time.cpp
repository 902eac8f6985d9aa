// Xlib's functions that the window calls (x11_watch.cpp,
// window_manager.cpp, x11_first_window.cpp), each forwarding to libX11 opened at the first call,
// as SDL2 is (platform/sdl/): a headless run, --version and the terminal
// map neither. The first window (x11_first_window.h) loads it before SDL's
// X11 driver does, which then finds it loaded. Built where SDL2 is opened at run time; the
// declarations are Xlib's own, from its headers, so a wrong one does not
// compile. A function of Xlib's that the window comes to call must be added
// here too, or the link says it is missing. Without the library each call
// does nothing and fails.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <mutex>

namespace {

// Gives the address of one libX11 function, or null when the library does not open or lacks the
// name. The handle is never closed, so the addresses stay good until the program ends.
void* x11Symbol(const char* name) {
    // The flag lets threads race to the first call: one loads, the others wait, and after that the
    // plain pointer can be read without a lock. A load that failed is not tried again.
    static std::once_flag loading;
    static void* library = nullptr;
    std::call_once(loading, [] { library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL); });
    // Searching through the handle finds libX11's function, not the forwarder of the same name
    // defined below.
    return library ? ::dlsym(library, name) : nullptr;
}

// F is a function type, as decltype(XFlush) gives, so F* is the pointer to call through. The
// compiler checks the signature but not the string: the name must match the one inside decltype
// exactly, since a misspelt one gives null and the forwarder then quietly fails.
template <typename F>
F* x11Function(const char* name) {
    return reinterpret_cast<F*>(x11Symbol(name));
}

}  // namespace

extern "C" {

// The pattern of every forwarder here: the static is set at the first call, safely across threads,
// so the lookup by name happens once. A null is kept as well, and each later call takes the
// fallback.
int XFlush(Display* d) {
    static const auto f = x11Function<decltype(XFlush)>("XFlush");
    return f ? f(d) : 0;
}

int XFree(void* data) {
    static const auto f = x11Function<decltype(XFree)>("XFree");
    return f ? f(data) : 0;
}

int XGetWindowProperty(Display* d, Window w, Atom property, long offset, long length, Bool remove, Atom type,
                       Atom* actualType, int* actualFormat, unsigned long* items, unsigned long* bytesAfter,
                       unsigned char** value) {
    static const auto f = x11Function<decltype(XGetWindowProperty)>("XGetWindowProperty");
    return f ? f(d, w, property, offset, length, remove, type, actualType, actualFormat, items, bytesAfter, value)
             : BadImplementation;
}

Atom XInternAtom(Display* d, const char* name, Bool onlyIfExists) {
    static const auto f = x11Function<decltype(XInternAtom)>("XInternAtom");
    return f ? f(d, name, onlyIfExists) : None;
}

int XMapRaised(Display* d, Window w) {
    static const auto f = x11Function<decltype(XMapRaised)>("XMapRaised");
    return f ? f(d, w) : 0;
}

// The result is the handler that was set before. Null stands for Xlib's default handler, so a
// caller may hand it back to restore things even when nothing was loaded.
XErrorHandler XSetErrorHandler(XErrorHandler handler) {
    static const auto f = x11Function<decltype(XSetErrorHandler)>("XSetErrorHandler");
    return f ? f(handler) : nullptr;
}

XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler) {
    static const auto f = x11Function<decltype(XSetIOErrorHandler)>("XSetIOErrorHandler");
    return f ? f(handler) : nullptr;
}

// A later addition to Xlib than its neighbours: an older libX11 under the same file name can lack
// it, and then this alone does nothing while the other functions work. Having no result, it cannot
// tell the caller so.
void XSetIOErrorExitHandler(Display* d, XIOErrorExitHandler handler, void* data) {
    static const auto f = x11Function<decltype(XSetIOErrorExitHandler)>("XSetIOErrorExitHandler");
    if (f) f(d, handler, data);
}

int XSync(Display* d, Bool discard) {
    static const auto f = x11Function<decltype(XSync)>("XSync");
    return f ? f(d, discard) : 0;
}

// Null is also Xlib's own answer when no display can be reached, so one check by the caller covers
// both cases.
Display* XOpenDisplay(const char* name) {
    static const auto f = x11Function<decltype(XOpenDisplay)>("XOpenDisplay");
    return f ? f(name) : nullptr;
}

int XCloseDisplay(Display* d) {
    static const auto f = x11Function<decltype(XCloseDisplay)>("XCloseDisplay");
    return f ? f(d) : 0;
}

Window XCreateWindow(Display* d, Window parent, int x, int y, unsigned width, unsigned height, unsigned border,
                     int depth, unsigned c, Visual* visual, unsigned long mask, XSetWindowAttributes* attributes) {
    static const auto f = x11Function<decltype(XCreateWindow)>("XCreateWindow");
    return f ? f(d, parent, x, y, width, height, border, depth, c, visual, mask, attributes) : 0;
}

int XDestroyWindow(Display* d, Window w) {
    static const auto f = x11Function<decltype(XDestroyWindow)>("XDestroyWindow");
    return f ? f(d, w) : 0;
}

int XSelectInput(Display* d, Window w, long mask) {
    static const auto f = x11Function<decltype(XSelectInput)>("XSelectInput");
    return f ? f(d, w, mask) : 0;
}

int XChangeProperty(Display* d, Window w, Atom property, Atom type, int format, int mode, const unsigned char* data,
                    int n) {
    static const auto f = x11Function<decltype(XChangeProperty)>("XChangeProperty");
    return f ? f(d, w, property, type, format, mode, data, n) : 0;
}

int XSetClassHint(Display* d, Window w, XClassHint* hint) {
    static const auto f = x11Function<decltype(XSetClassHint)>("XSetClassHint");
    return f ? f(d, w, hint) : 0;
}

int XSetWMHints(Display* d, Window w, XWMHints* hints) {
    static const auto f = x11Function<decltype(XSetWMHints)>("XSetWMHints");
    return f ? f(d, w, hints) : 0;
}

void XSetWMNormalHints(Display* d, Window w, XSizeHints* hints) {
    static const auto f = x11Function<decltype(XSetWMNormalHints)>("XSetWMNormalHints");
    if (f) f(d, w, hints);
}

// For a Status 0 means failure, the opposite of XGetWindowProperty's result.
Status XSetWMProtocols(Display* d, Window w, Atom* protocols, int n) {
    static const auto f = x11Function<decltype(XSetWMProtocols)>("XSetWMProtocols");
    return f ? f(d, w, protocols, n) : 0;
}

// The fallback returns at once and leaves the event unwritten, where Xlib would wait for one; the
// 0 does not tell the two apart.
int XNextEvent(Display* d, XEvent* e) {
    static const auto f = x11Function<decltype(XNextEvent)>("XNextEvent");
    return f ? f(d, e) : 0;
}

// 0 means no events are waiting, so a loop that asks here first does not go on to XNextEvent.
int XPending(Display* d) {
    static const auto f = x11Function<decltype(XPending)>("XPending");
    return f ? f(d) : 0;
}

Status XGetWindowAttributes(Display* d, Window w, XWindowAttributes* attributes) {
    static const auto f = x11Function<decltype(XGetWindowAttributes)>("XGetWindowAttributes");
    return f ? f(d, w, attributes) : 0;
}

// XDestroyImage needs no forwarder: it is a macro that calls through a pointer held in the image.
XImage* XCreateImage(Display* d, Visual* visual, unsigned depth, int format, int offset, char* data, unsigned width,
                     unsigned height, int pad, int bytesPerLine) {
    static const auto f = x11Function<decltype(XCreateImage)>("XCreateImage");
    return f ? f(d, visual, depth, format, offset, data, width, height, pad, bytesPerLine) : nullptr;
}

int XPutImage(Display* d, Drawable to, GC gc, XImage* image, int fromX, int fromY, int x, int y, unsigned width,
              unsigned height) {
    static const auto f = x11Function<decltype(XPutImage)>("XPutImage");
    return f ? f(d, to, gc, image, fromX, fromY, x, y, width, height) : 0;
}

// On the fallback's False, toX, toY and child keep whatever they held.
Bool XTranslateCoordinates(Display* d, Window from, Window to, int x, int y, int* toX, int* toY, Window* child) {
    static const auto f = x11Function<decltype(XTranslateCoordinates)>("XTranslateCoordinates");
    return f ? f(d, from, to, x, y, toX, toY, child) : False;
}

Status XSendEvent(Display* d, Window w, Bool propagate, long mask, XEvent* e) {
    static const auto f = x11Function<decltype(XSendEvent)>("XSendEvent");
    return f ? f(d, w, propagate, mask, e) : 0;
}

// Without the library the predicate is not run, and False reads as no matching event.
Bool XCheckIfEvent(Display* d, XEvent* e, Bool (*predicate)(Display*, XEvent*, XPointer), XPointer arg) {
    static const auto f = x11Function<decltype(XCheckIfEvent)>("XCheckIfEvent");
    return f ? f(d, e, predicate, arg) : False;
}

}  // extern "C"
