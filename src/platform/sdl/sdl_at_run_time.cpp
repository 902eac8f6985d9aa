// SDL2's functions that the window, the speaker and the audio check call,
// each forwarding to the library opened at the first call (sdl_library.h).
// Built instead of linking SDL2 where the build opens it at run time
// (GOURDFRAY_SDL_AT_RUN_TIME); the declarations are SDL's own, from its
// headers, so a wrong one does not compile. A function of SDL's that the
// game comes to call must be added here too, or the link says it is
// missing. Without the library every call fails as SDL's own do when there
// is no driver: SDL_InitSubSystem returns -1 and SDL_GetError says why.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/sdl/sdl_library.h"

namespace gourdfray {

namespace {

// Lets one thread try to open the library, while others calling in at the same moment wait for the
// outcome.
std::once_flag loading;
// Null until the load succeeds, and null for good if it fails. Nothing here closes it, so the
// function pointers the forwarders keep stay valid.
void* library = nullptr;
// Filled only when the load fails and not changed afterwards, so a pointer to its text can be
// handed out.
std::string loadError;

}  // namespace

// Opens the library on the first call, then looks the name up in it. Null means that the library
// did not load or that it has no such function; the forwarders treat both alike.
void* sdlSymbol(const char* name) {
    // A failed load also counts as done, since the lambda returns normally: no later call tries
    // again.
    std::call_once(loading, [] {
        // RTLD_NOW resolves what the library needs at once, so an unresolved symbol fails the load
        // here rather than a call later on. RTLD_LOCAL keeps its symbols from being used to
        // resolve those of libraries loaded after it.
        library = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            // Reading dlerror clears it, so it is read once and kept in a variable for both the
            // test and the text. Appending a null pointer to a std::string is undefined, hence the
            // fallback words.
            const char* why = ::dlerror();
            loadError = std::string("SDL2 (libSDL2-2.0.so.0) could not be loaded: ") + (why ? why : "not found");
        }
    });
    // The lookup goes through the handle because this program defines functions of the same names:
    // finding one of those instead would make a forwarder call itself without end.
    return library ? ::dlsym(library, name) : nullptr;
}

// Why the library could not be opened; empty when it was. The pointer belongs to loadError and
// must not be freed.
const char* sdlLoadError() {
    // The result is dropped: the call is there to have the load tried, and loadError settled,
    // before its text is read.
    sdlSymbol("SDL_GetError");
    return loadError.c_str();
}

}  // namespace gourdfray

extern "C" {

// clang-format off
void SDLCALL SDL_CloseAudioDevice(SDL_AudioDeviceID dev) {
    // The pattern of every forwarder below: the static is set once, at the first call, even with
    // several threads calling, and later calls skip the lookup. A null is kept too. decltype only
    // names this function for its type from SDL's header and does not call it.
    static const auto f = reinterpret_cast<decltype(&SDL_CloseAudioDevice)>(gourdfray::sdlSymbol("SDL_CloseAudioDevice"));
    // A void function has no way to report failure, so without the library the call does nothing.
    if (f) f(dev);
}

SDL_Surface* SDLCALL SDL_CreateRGBSurfaceWithFormat(Uint32 flags, int width, int height, int depth, Uint32 format) {
    static const auto f = reinterpret_cast<decltype(&SDL_CreateRGBSurfaceWithFormat)>(gourdfray::sdlSymbol("SDL_CreateRGBSurfaceWithFormat"));
    using R = SDL_Surface*;
    // R{} is a null pointer here, which is how SDL reports a surface it could not create. The
    // alias is there because a pointer type cannot be written directly before the braces.
    return f ? f(flags, width, height, depth, format) : R{};
}

// SDL builds the surface on the caller's pixels without copying them, so they must outlive it.
SDL_Surface* SDLCALL SDL_CreateRGBSurfaceWithFormatFrom(void *pixels, int width, int height, int depth, int pitch, Uint32 format) {
    static const auto f = reinterpret_cast<decltype(&SDL_CreateRGBSurfaceWithFormatFrom)>(gourdfray::sdlSymbol("SDL_CreateRGBSurfaceWithFormatFrom"));
    using R = SDL_Surface*;
    return f ? f(pixels, width, height, depth, pitch, format) : R{};
}

SDL_Thread* SDLCALL SDL_CreateThread(SDL_ThreadFunction fn, const char *name, void *data) {
    static const auto f = reinterpret_cast<decltype(&SDL_CreateThread)>(gourdfray::sdlSymbol("SDL_CreateThread"));
    using R = SDL_Thread*;
    // Null means that no thread was started: fn does not run, and data is still the caller's to
    // clean up.
    return f ? f(fn, name, data) : R{};
}

SDL_Window* SDLCALL SDL_CreateWindow(const char *title, int x, int y, int w, int h, Uint32 flags) {
    static const auto f = reinterpret_cast<decltype(&SDL_CreateWindow)>(gourdfray::sdlSymbol("SDL_CreateWindow"));
    using R = SDL_Window*;
    // A null window is SDL's own sign of failure, so callers need one check for both a missing
    // library and a refused window.
    return f ? f(title, x, y, w, h, flags) : R{};
}

SDL_Window* SDLCALL SDL_CreateWindowFrom(const void *data) {
    static const auto f = reinterpret_cast<decltype(&SDL_CreateWindowFrom)>(gourdfray::sdlSymbol("SDL_CreateWindowFrom"));
    using R = SDL_Window*;
    // Null again for failure; the native window behind data is then untouched.
    return f ? f(data) : R{};
}

void SDLCALL SDL_DestroyWindow(SDL_Window * window) {
    static const auto f = reinterpret_cast<decltype(&SDL_DestroyWindow)>(gourdfray::sdlSymbol("SDL_DestroyWindow"));
    if (f) f(window);
}

Uint8 SDLCALL SDL_EventState(Uint32 type, int state) {
    static const auto f = reinterpret_cast<decltype(&SDL_EventState)>(gourdfray::sdlSymbol("SDL_EventState"));
    using R = Uint8;
    // Zero is the value of SDL_IGNORE, so the type reads as having been switched off before.
    return f ? f(type, state) : R{};
}

int SDLCALL SDL_FillRect(SDL_Surface * dst, const SDL_Rect * rect, Uint32 color) {
    static const auto f = reinterpret_cast<decltype(&SDL_FillRect)>(gourdfray::sdlSymbol("SDL_FillRect"));
    using R = int;
    // Functions that return 0 for success need R(-1) here: R{} would be 0 and tell the caller that
    // the fill had worked.
    return f ? f(dst, rect, color) : R(-1);
}

void SDLCALL SDL_FreeSurface(SDL_Surface * surface) {
    static const auto f = reinterpret_cast<decltype(&SDL_FreeSurface)>(gourdfray::sdlSymbol("SDL_FreeSurface"));
    if (f) f(surface);
}

const char* SDLCALL SDL_GetAudioDriver(int index) {
    static const auto f = reinterpret_cast<decltype(&SDL_GetAudioDriver)>(gourdfray::sdlSymbol("SDL_GetAudioDriver"));
    using R = const char*;
    // Null is also what SDL gives for an index out of range.
    return f ? f(index) : R{};
}

const char* SDLCALL SDL_GetCurrentAudioDriver(void) {
    static const auto f = reinterpret_cast<decltype(&SDL_GetCurrentAudioDriver)>(gourdfray::sdlSymbol("SDL_GetCurrentAudioDriver"));
    using R = const char*;
    // Null, as SDL answers when no audio driver has been started.
    return f ? f() : R{};
}

const char* SDLCALL SDL_GetCurrentVideoDriver(void) {
    static const auto f = reinterpret_cast<decltype(&SDL_GetCurrentVideoDriver)>(gourdfray::sdlSymbol("SDL_GetCurrentVideoDriver"));
    using R = const char*;
    // Null, as for the audio driver: no video driver is running.
    return f ? f() : R{};
}

int SDLCALL SDL_GetDefaultAudioInfo(char **name, SDL_AudioSpec *format, int iscapture) {
    static const auto f = reinterpret_cast<decltype(&SDL_GetDefaultAudioInfo)>(gourdfray::sdlSymbol("SDL_GetDefaultAudioInfo"));
    using R = int;
    // On -1 neither name nor format has been written, so the caller must not read or free them.
    return f ? f(name, format, iscapture) : R(-1);
}

int SDLCALL SDL_GetDisplayUsableBounds(int displayIndex, SDL_Rect * rect) {
    static const auto f = reinterpret_cast<decltype(&SDL_GetDisplayUsableBounds)>(gourdfray::sdlSymbol("SDL_GetDisplayUsableBounds"));
    using R = int;
    // On -1 the rectangle is left as the caller had it.
    return f ? f(displayIndex, rect) : R(-1);
}

const char* SDLCALL SDL_GetError(void) {
    static const auto f = reinterpret_cast<decltype(&SDL_GetError)>(gourdfray::sdlSymbol("SDL_GetError"));
    // The one fallback with words in it: a caller that reports SDL_GetError after any failed call
    // shows why the library did not load.
    return f ? f() : gourdfray::sdlLoadError();
}

int SDLCALL SDL_GetNumAudioDrivers(void) {
    static const auto f = reinterpret_cast<decltype(&SDL_GetNumAudioDrivers)>(gourdfray::sdlSymbol("SDL_GetNumAudioDrivers"));
    using R = int;
    // Zero drivers rather than -1, so a loop over the driver indexes simply has no rounds.
    return f ? f() : R{};
}

Uint32 SDLCALL SDL_GetWindowFlags(SDL_Window * window) {
    static const auto f = reinterpret_cast<decltype(&SDL_GetWindowFlags)>(gourdfray::sdlSymbol("SDL_GetWindowFlags"));
    using R = Uint32;
    // No flag set: a test for any single flag, such as fullscreen or hidden, comes out false.
    return f ? f(window) : R{};
}

SDL_Surface* SDLCALL SDL_GetWindowSurface(SDL_Window * window) {
    static const auto f = reinterpret_cast<decltype(&SDL_GetWindowSurface)>(gourdfray::sdlSymbol("SDL_GetWindowSurface"));
    using R = SDL_Surface*;
    // The surface belongs to the window, so callers must not free it; null stands for failure.
    return f ? f(window) : R{};
}

SDL_bool SDLCALL SDL_GetWindowWMInfo(SDL_Window * window, SDL_SysWMinfo * info) {
    static const auto f = reinterpret_cast<decltype(&SDL_GetWindowWMInfo)>(gourdfray::sdlSymbol("SDL_GetWindowWMInfo"));
    using R = SDL_bool;
    // Zero is SDL_FALSE, the failure answer for this type, and info is not filled in.
    return f ? f(window, info) : R{};
}

void SDLCALL SDL_HideWindow(SDL_Window * window) {
    static const auto f = reinterpret_cast<decltype(&SDL_HideWindow)>(gourdfray::sdlSymbol("SDL_HideWindow"));
    if (f) f(window);
}

int SDLCALL SDL_InitSubSystem(Uint32 flags) {
    static const auto f = reinterpret_cast<decltype(&SDL_InitSubSystem)>(gourdfray::sdlSymbol("SDL_InitSubSystem"));
    using R = int;
    // -1 and not R{}, since 0 would say that the subsystem is running.
    return f ? f(flags) : R(-1);
}

int SDLCALL SDL_LockSurface(SDL_Surface * surface) {
    static const auto f = reinterpret_cast<decltype(&SDL_LockSurface)>(gourdfray::sdlSymbol("SDL_LockSurface"));
    using R = int;
    // -1 tells the caller not to touch the pixels, and that there is no lock to undo.
    return f ? f(surface) : R(-1);
}

Uint32 SDLCALL SDL_MapRGB(const SDL_PixelFormat * format, Uint8 r, Uint8 g, Uint8 b) {
    static const auto f = reinterpret_cast<decltype(&SDL_MapRGB)>(gourdfray::sdlSymbol("SDL_MapRGB"));
    using R = Uint32;
    // Zero is an ordinary pixel value, not an error sign: a failure cannot be told from this
    // result.
    return f ? f(format, r, g, b) : R{};
}

SDL_AudioDeviceID SDLCALL SDL_OpenAudioDevice(const char *device, int iscapture, const SDL_AudioSpec *desired, SDL_AudioSpec *obtained, int allowed_changes) {
    static const auto f = reinterpret_cast<decltype(&SDL_OpenAudioDevice)>(gourdfray::sdlSymbol("SDL_OpenAudioDevice"));
    using R = SDL_AudioDeviceID;
    // Zero is no valid device id, so it serves as the failure here, unlike in the calls where 0
    // means success.
    return f ? f(device, iscapture, desired, obtained, allowed_changes) : R{};
}

void SDLCALL SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) {
    static const auto f = reinterpret_cast<decltype(&SDL_PauseAudioDevice)>(gourdfray::sdlSymbol("SDL_PauseAudioDevice"));
    if (f) f(dev, pause_on);
}

void SDLCALL SDL_PumpEvents(void) {
    static const auto f = reinterpret_cast<decltype(&SDL_PumpEvents)>(gourdfray::sdlSymbol("SDL_PumpEvents"));
    if (f) f();
}

int SDLCALL SDL_PollEvent(SDL_Event * event) {
    static const auto f = reinterpret_cast<decltype(&SDL_PollEvent)>(gourdfray::sdlSymbol("SDL_PollEvent"));
    using R = int;
    // Zero means that no event is waiting, which ends a loop that empties the queue; the event is
    // not written.
    return f ? f(event) : R{};
}

int SDLCALL SDL_PushEvent(SDL_Event * event) {
    static const auto f = reinterpret_cast<decltype(&SDL_PushEvent)>(gourdfray::sdlSymbol("SDL_PushEvent"));
    using R = int;
    // -1 because SDL keeps 0 for an event that a filter dropped and 1 for one that was queued.
    return f ? f(event) : R(-1);
}

void SDLCALL SDL_QuitSubSystem(Uint32 flags) {
    static const auto f = reinterpret_cast<decltype(&SDL_QuitSubSystem)>(gourdfray::sdlSymbol("SDL_QuitSubSystem"));
    // Without the library no subsystem was started, so there is nothing to shut down.
    if (f) f(flags);
}

void SDLCALL SDL_RaiseWindow(SDL_Window * window) {
    static const auto f = reinterpret_cast<decltype(&SDL_RaiseWindow)>(gourdfray::sdlSymbol("SDL_RaiseWindow"));
    if (f) f(window);
}

Uint32 SDLCALL SDL_RegisterEvents(int numevents) {
    static const auto f = reinterpret_cast<decltype(&SDL_RegisterEvents)>(gourdfray::sdlSymbol("SDL_RegisterEvents"));
    using R = Uint32;
    return f ? f(numevents) : R{};
}

SDL_bool SDLCALL SDL_ResetHint(const char *name) {
    static const auto f = reinterpret_cast<decltype(&SDL_ResetHint)>(gourdfray::sdlSymbol("SDL_ResetHint"));
    using R = SDL_bool;
    // SDL_FALSE: no hint was reset.
    return f ? f(name) : R{};
}

// Hints are often set before SDL is initialised, so this may well be the call that opens the
// library.
SDL_bool SDLCALL SDL_SetHint(const char *name, const char *value) {
    static const auto f = reinterpret_cast<decltype(&SDL_SetHint)>(gourdfray::sdlSymbol("SDL_SetHint"));
    using R = SDL_bool;
    return f ? f(name, value) : R{};
}

SDL_bool SDLCALL SDL_SetHintWithPriority(const char *name, const char *value, SDL_HintPriority priority) {
    static const auto f = reinterpret_cast<decltype(&SDL_SetHintWithPriority)>(gourdfray::sdlSymbol("SDL_SetHintWithPriority"));
    using R = SDL_bool;
    // SDL_FALSE, as SDL itself answers when a hint of higher priority stands in the way.
    return f ? f(name, value, priority) : R{};
}

int SDLCALL SDL_SetWindowFullscreen(SDL_Window * window, Uint32 flags) {
    static const auto f = reinterpret_cast<decltype(&SDL_SetWindowFullscreen)>(gourdfray::sdlSymbol("SDL_SetWindowFullscreen"));
    using R = int;
    // -1 for a mode that did not change; 0 would be success.
    return f ? f(window, flags) : R(-1);
}

void SDLCALL SDL_SetWindowIcon(SDL_Window * window, SDL_Surface * icon) {
    static const auto f = reinterpret_cast<decltype(&SDL_SetWindowIcon)>(gourdfray::sdlSymbol("SDL_SetWindowIcon"));
    if (f) f(window, icon);
}

void SDLCALL SDL_SetWindowTitle(SDL_Window * window, const char *title) {
    static const auto f = reinterpret_cast<decltype(&SDL_SetWindowTitle)>(gourdfray::sdlSymbol("SDL_SetWindowTitle"));
    if (f) f(window, title);
}

void SDLCALL SDL_ShowWindow(SDL_Window * window) {
    static const auto f = reinterpret_cast<decltype(&SDL_ShowWindow)>(gourdfray::sdlSymbol("SDL_ShowWindow"));
    if (f) f(window);
}

void SDLCALL SDL_StartTextInput(void) {
    static const auto f = reinterpret_cast<decltype(&SDL_StartTextInput)>(gourdfray::sdlSymbol("SDL_StartTextInput"));
    if (f) f();
}

void SDLCALL SDL_UnlockSurface(SDL_Surface * surface) {
    static const auto f = reinterpret_cast<decltype(&SDL_UnlockSurface)>(gourdfray::sdlSymbol("SDL_UnlockSurface"));
    if (f) f(surface);
}

int SDLCALL SDL_UpdateWindowSurfaceRects(SDL_Window * window, const SDL_Rect * rects, int numrects) {
    static const auto f = reinterpret_cast<decltype(&SDL_UpdateWindowSurfaceRects)>(gourdfray::sdlSymbol("SDL_UpdateWindowSurfaceRects"));
    using R = int;
    // -1 tells the caller that nothing reached the screen.
    return f ? f(window, rects, numrects) : R(-1);
}

// SDL_BlitSurface is a macro for this function, so code that calls the macro links to this name.
int SDLCALL SDL_UpperBlit(SDL_Surface * src, const SDL_Rect * srcrect, SDL_Surface * dst, SDL_Rect * dstrect) {
    static const auto f = reinterpret_cast<decltype(&SDL_UpperBlit)>(gourdfray::sdlSymbol("SDL_UpperBlit"));
    using R = int;
    return f ? f(src, srcrect, dst, dstrect) : R(-1);
}

int SDLCALL SDL_WaitEvent(SDL_Event * event) {
    static const auto f = reinterpret_cast<decltype(&SDL_WaitEvent)>(gourdfray::sdlSymbol("SDL_WaitEvent"));
    using R = int;
    // Zero is SDL's error answer here, and it comes back at once, without waiting.
    return f ? f(event) : R{};
}

int SDLCALL SDL_WaitEventTimeout(SDL_Event * event, int timeout) {
    static const auto f = reinterpret_cast<decltype(&SDL_WaitEventTimeout)>(gourdfray::sdlSymbol("SDL_WaitEventTimeout"));
    using R = int;
    // Zero also stands for a timeout that ran out, but here it is returned without any waiting.
    return f ? f(event, timeout) : R{};
}

void SDLCALL SDL_WaitThread(SDL_Thread * thread, int *status) {
    static const auto f = reinterpret_cast<decltype(&SDL_WaitThread)>(gourdfray::sdlSymbol("SDL_WaitThread"));
    // Without the library status is not written; no thread can have been created through
    // SDL_CreateThread either.
    if (f) f(thread, status);
}

int SDLCALL SDL_GetDisplayBounds(int displayIndex, SDL_Rect * rect) {
    static const auto f = reinterpret_cast<decltype(&SDL_GetDisplayBounds)>(gourdfray::sdlSymbol("SDL_GetDisplayBounds"));
    // A plain -1 does the same as R(-1) above, as the return type is int.
    return f ? f(displayIndex, rect) : -1;
}

int SDLCALL SDL_GetWindowDisplayIndex(SDL_Window * window) {
    static const auto f = reinterpret_cast<decltype(&SDL_GetWindowDisplayIndex)>(gourdfray::sdlSymbol("SDL_GetWindowDisplayIndex"));
    // Display indexes start at 0, so only a negative number can mean failure.
    return f ? f(window) : -1;
}

void SDLCALL SDL_GetWindowPosition(SDL_Window * window, int *x, int *y) {
    static const auto f = reinterpret_cast<decltype(&SDL_GetWindowPosition)>(gourdfray::sdlSymbol("SDL_GetWindowPosition"));
    // Without the library x and y keep whatever the caller put in them.
    if (f) f(window, x, y);
}

void SDLCALL SDL_GetWindowSize(SDL_Window * window, int *w, int *h) {
    static const auto f = reinterpret_cast<decltype(&SDL_GetWindowSize)>(gourdfray::sdlSymbol("SDL_GetWindowSize"));
    // As with the position, w and h are written only by SDL itself.
    if (f) f(window, w, h);
}

void SDLCALL SDL_SetWindowBordered(SDL_Window * window, SDL_bool bordered) {
    static const auto f = reinterpret_cast<decltype(&SDL_SetWindowBordered)>(gourdfray::sdlSymbol("SDL_SetWindowBordered"));
    if (f) f(window, bordered);
}

void SDLCALL SDL_SetWindowPosition(SDL_Window * window, int x, int y) {
    static const auto f = reinterpret_cast<decltype(&SDL_SetWindowPosition)>(gourdfray::sdlSymbol("SDL_SetWindowPosition"));
    if (f) f(window, x, y);
}

void SDLCALL SDL_SetWindowResizable(SDL_Window * window, SDL_bool resizable) {
    static const auto f = reinterpret_cast<decltype(&SDL_SetWindowResizable)>(gourdfray::sdlSymbol("SDL_SetWindowResizable"));
    if (f) f(window, resizable);
}

void SDLCALL SDL_SetWindowSize(SDL_Window * window, int w, int h) {
    static const auto f = reinterpret_cast<decltype(&SDL_SetWindowSize)>(gourdfray::sdlSymbol("SDL_SetWindowSize"));
    if (f) f(window, w, h);
}

int SDLCALL SDL_ShowCursor(int toggle) {
    static const auto f = reinterpret_cast<decltype(&SDL_ShowCursor)>(gourdfray::sdlSymbol("SDL_ShowCursor"));
    // Negative, because 0 and 1 are real answers: the cursor hidden or shown.
    return f ? f(toggle) : -1;
}

// Memory that SDL allocated for the caller, such as the name from SDL_GetDefaultAudioInfo, has to
// go back through SDL's own allocator, which need not be the program's free.
void SDLCALL SDL_free(void *mem) {
    static const auto f = reinterpret_cast<decltype(&SDL_free)>(gourdfray::sdlSymbol("SDL_free"));
    if (f) f(mem);
}
// clang-format on

}  // extern "C"
