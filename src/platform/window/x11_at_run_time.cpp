// Xlib's functions that the window calls (x11_watch.cpp,
// window_manager.cpp), each forwarding to libX11 opened at the first call,
// as SDL2 is (platform/sdl/): a headless run, --version and the terminal
// map neither. By then SDL's X11 driver has loaded the library, so the
// opening only finds it. Built where SDL2 is opened at run time; the
// declarations are Xlib's own, from its headers, so a wrong one does not
// compile. A function of Xlib's that the window comes to call must be added
// here too, or the link says it is missing. Without the library each call
// does nothing and fails.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <mutex>

namespace {

void* x11Symbol(const char* name) {
    static std::once_flag loading;
    static void* library = nullptr;
    std::call_once(loading, [] { library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL); });
    return library ? ::dlsym(library, name) : nullptr;
}

template <typename F>
F* x11Function(const char* name) {
    return reinterpret_cast<F*>(x11Symbol(name));
}

}  // namespace

extern "C" {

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

XErrorHandler XSetErrorHandler(XErrorHandler handler) {
    static const auto f = x11Function<decltype(XSetErrorHandler)>("XSetErrorHandler");
    return f ? f(handler) : nullptr;
}

XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler) {
    static const auto f = x11Function<decltype(XSetIOErrorHandler)>("XSetIOErrorHandler");
    return f ? f(handler) : nullptr;
}

void XSetIOErrorExitHandler(Display* d, XIOErrorExitHandler handler, void* data) {
    static const auto f = x11Function<decltype(XSetIOErrorExitHandler)>("XSetIOErrorExitHandler");
    if (f) f(d, handler, data);
}

int XSync(Display* d, Bool discard) {
    static const auto f = x11Function<decltype(XSync)>("XSync");
    return f ? f(d, discard) : 0;
}

}  // extern "C"
