#include "platform/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "console/console.h"
#include "game/game_state.h"
#include "platform/picture/bean_icon.h"
#include "platform/picture/png.h"
#include "platform/picture/screen_picture.h"
#include "platform/quiet_stderr.h"
#include "platform/realtime/frame_clock.h"
#include "platform/realtime/frame_spacing.h"
#include "platform/realtime/key_queue.h"
#include "platform/realtime/sound_keys.h"
#include "platform/replay/real_run.h"
#include "platform/picture/scaling.h"
#include "platform/window/clip.h"
#include "platform/window/full_screen.h"
#include "platform/window/quick_start.h"
#include "platform/window/screenshot.h"
#include "platform/window/window_keys.h"
#include "platform/outside_ending.h"
#include "platform/window/x11_first_window.h"
#include "platform/window/x11_watch.h"
#include "platform/sdl/sdl_start.h"
#include "platform/exit_status.h"
#include "platform/system/system.h"

namespace gourdfray {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto titleNoticeTime = std::chrono::seconds(2);
constexpr auto clipLook = std::chrono::milliseconds(250);
// While the game winds down after the window was closed, it is nudged again
// this often, in case a nudge came between its looks.
constexpr auto closingNudge = std::chrono::milliseconds(50);
constexpr auto lateAfter = FrameClock::period + std::chrono::milliseconds(5);
constexpr auto firstPictureWait = std::chrono::milliseconds(50);

std::uint32_t wakeEventType = 0;
// On X11 the loop waits in poll on the X connection and this, not in SDL:
// SDL would wake its wait through a second X connection of its own, which,
// written to from another thread once the server has gone, ends the process
// in Xlib's handler, where ours cannot reach.
std::atomic<bool> waitOnX11{false};

// Set while the loop waits and a change of the screen should wake it: the
// game's next print after a key is shown at once, not at the clock's next
// frame.
std::atomic<bool> wakeForAChange{false};

// Until the event loop runs (while the first window waits for the game's
// first picture), a wake-up is for that wait.
std::atomic<bool> loopReady{false};
std::mutex startMutex;
std::condition_variable startWait;

void wakeEventLoop() {
    if (!loopReady.load()) {
        std::lock_guard lock(startMutex);
        startWait.notify_all();
        return;
    }
    if (waitOnX11.load()) {
        wakeX11Wait();
        return;
    }
    SDL_Event e{};
    e.type = wakeEventType;
    SDL_PushEvent(&e);
}

// What the game's thread shares with the window's: the keys, whether the
// game waits for one, the banner's pacing, and whether the window closed.
struct GameSide {
    explicit GameSide(const Options& o)
        : soundKeys({o.volume, o.mute}, [this](const SoundSetting& setting) { soundChanged(setting); }),
          queue(!o.noTypeAhead, {[this](const Key& k) { return soundKeys.take(k); },
                                 [this] {
                                     ++bellsDue;
                                 }}),
          pacing(!o.fastBanner) {}

    // Alt+M, Alt+- and Alt+=: on the window's thread, which pushes the keys.
    std::function<void(const SoundSetting&)> soundChanged;
    SoundKeys soundKeys;
    KeyQueue queue;
    ScrollPacing pacing;
    std::atomic<bool> waitingForKey{false};
    std::atomic<std::uint64_t> waitsBegun{0};
    std::atomic<bool> closing{false};
    std::atomic<bool> ended{false};
    // A signal asked the game to end (TERM, HUP, ...): the window's thread
    // ends it as it does a closed window.
    std::atomic<bool> endAsked{false};
    // The game has drawn its first picture (it asks the time for its first
    // sound, or waits): the first frame shows that, not the blank screen
    // before it.
    std::atomic<bool> firstPictureDrawn{false};
    // The game's first picture is there to show: drawn, or the game waits
    // already (for a key, or for a scroll to be shown).
    bool firstPictureReady() { return firstPictureDrawn || waitingForKey || pacing.waitedFor(); }
    // The keyboard's bells, rung on the game's thread, which owns the sound.
    std::atomic<int> bellsDue{0};
    SoundOutput* sound = nullptr;
    TimeSource* time = nullptr;

    void ringBell() {
        if (sound) sound->bell(time->now());
    }
    void ringBellsDue() {
        for (int n = bellsDue.exchange(0); n > 0; --n) ringBell();
    }
    RealRun* run = nullptr;  // --record: where the game ends is written down

    void close() {
        if (run) run->endedFromOutside(endingStatus());
        closing = true;
        pacing.stop();
        queue.push({Key::special(KeyName::Other)});
    }
    // On the game's thread: once the window is closed the game ends here,
    // as at QUIT; and the bells the keyboard rang meanwhile are heard.
    void endIfClosed() {
        if (closing) endProgram();
        ringBellsDue();
    }
};

// The keys the game gets (the queue, or a replay's script around it), with
// the window told when the game begins and ends a wait.
class WindowKeys final : public KeySource {
public:
    WindowKeys(GameSide& side, KeySource& inner) : side_(side), inner_(inner) {}
    void waiting(WaitKind kind) override { inner_.waiting(kind); }
    std::optional<Key> nextKey() override {
        side_.endIfClosed();
        ++side_.waitsBegun;
        side_.waitingForKey = true;
        wakeEventLoop();  // the screen as it stands now is the one to show
        const std::optional<Key> k = inner_.nextKey();
        side_.waitingForKey = false;
        wakeEventLoop();  // the game goes on: frames again
        side_.endIfClosed();
        return k;
    }

private:
    GameSide& side_;
    KeySource& inner_;
};

// The game's clock. With a keyboard attached the Console sleeps in
// hundredths (for Break), so a closed window is seen within one.
class WindowTime final : public TimeSource {
public:
    WindowTime(GameSide& side, TimeSource& inner) : side_(side), inner_(inner) {}
    // The game asks the time first for its first sound, its first picture
    // drawn: the window shows it at once.
    Ticks now() override {
        if (!side_.firstPictureDrawn.load(std::memory_order_relaxed) && !side_.firstPictureDrawn.exchange(true))
            wakeEventLoop();
        return inner_.now();
    }
    void sleepUntil(Ticks t) override {
        side_.endIfClosed();
        inner_.sleepUntil(t);
        side_.endIfClosed();
    }
    std::int32_t timeOfDayHundredths() override { return inner_.timeOfDayHundredths(); }

private:
    GameSide& side_;
    TimeSource& inner_;
};

class WindowDisplay final : public Display {
public:
    explicit WindowDisplay(GameSide& side) : side_(side) {}
    void beforeScroll() override {
        side_.pacing.beforeScroll();
        side_.endIfClosed();
    }
    void bell() override { side_.ringBell(); }

private:
    GameSide& side_;
};

}  // namespace

bool haveDisplay() {
    if (desktopAlwaysThere()) return true;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

std::string displaysTried() {
    std::string tried;
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) tried += std::string(tried.empty() ? "" : ", ") + name + "=" + v;
    return tried.empty() ? "no DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER" : tried;
}

// SDL's drivers that show nothing: they stand in when no display answers,
// and are a display only when asked for by name.
bool showsNothing(const std::string& driver) { return driver == "offscreen" || driver == "dummy"; }

struct GameWindow::Impl {
    Impl(const Options& o, const VgaFont& f) : options(o), font(f), picture(f), side(o) {}
    ~Impl() {
        if (canvas) SDL_FreeSurface(canvas);
        // With the window destroyed from outside or the server gone, SDL's
        // teardown would only fail on them (and Xlib's own handler, which
        // SDL puts back, would print it): the program is ending anyway.
        if (x11Trouble() != XTrouble::Fine) {
            closeFirstWindow(false);
            return;
        }
        if (window) SDL_DestroyWindow(window);
        syncX11();
        closeFirstWindow(true);
        if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool create(std::string& error);
    bool startVideo(std::string& error);
    void showSdlWindow();
    bool takeOverFirstWindow();
    int play(SoundOutput* sound, RealTime& time, std::function<void(const SoundSetting&)> soundChanged, RealRun* run);
    void eventLoop();
    int nextEvent(SDL_Event& e, int timeoutMs);
    void hearFirstWindow(bool readable);
    void handle(const SDL_Event& e);
    void frame(std::uint64_t number);
    void drawLines(int first, int last, bool whole);
    void saveScreenshot();
    void toggleClip();
    void setTitleNotice(const std::string& text);
    void endFromOutside(const char* how);

    Options options;
    VgaFont font;
    ScreenPicture picture;
    GameSide side;
    WindowKeyboard keyboard;
    // Read by figures() from any thread.
    std::atomic<std::uint64_t> framesDrawn{0}, framesLate{0}, wakeUps{0};
    std::atomic<const char*> endedBy{nullptr};
    FrameClock clock;
    FrameSpacing spacing;

    SDL_Window* window = nullptr;
    // The window opened through Xlib, shown with the first picture before
    // SDL's video starts (x11_first_window.h), and the size it was given.
    bool quickStart = false;
    WindowSize firstSize{};
    RgbaImage icon;
    std::optional<FullScreen> fullScreen;
    RestingPointer pointer;
    std::function<void(const WindowView&)> viewChanged;
    int shownVolume = 0;  // the volume the title last told of
    // For a window whose pixels are not 32-bit: the scaled picture, from
    // which what changed is copied.
    SDL_Surface* canvas = nullptr;
    SharpScaler scaler;
    bool videoStarted = false;

    bool presentNeeded = true;
    bool blinking = false, cursorShown = false;
    std::optional<std::uint64_t> lastFrame;
    // The screen's changes the last frame looked at.
    std::uint64_t changesSeen = ~std::uint64_t(0);
    std::uint64_t seenWaits = ~std::uint64_t(0);
    std::string title;  // Gourdfray, or Gourdfray (muted)
    std::optional<Clock::time_point> titleNoticeUntil;
    Clock::time_point lastNudge{};
    std::vector<Key> keys;
    // Ctrl+Alt+F5: clips made from the game's recording.
    std::optional<ClipRecorder> clip;
    RealRun* run = nullptr;
    RealTime* steady = nullptr;
};

bool GameWindow::Impl::create(std::string& error) {
    if (!haveDisplay()) {
        error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
        return false;
    }
    prepareWindowEnvironment();
    // Made before the game runs: the bean is drawn with the game's own screen.
    icon = beanIcon(font, 64);
    title = soundTitle({options.volume, options.mute});
    // On X11 the first picture goes up before SDL's video starts; full
    // screen is left to SDL from the start.
    if (!options.fullScreen &&
        openFirstWindow({title, options.squarePixels, options.windowWidth, options.windowHeight}, firstSize)) {
        quickStart = true;
        return true;
    }
    return startVideo(error);
}

// SDL's video, and the window as SDL's: the first window taken over, or one
// of SDL's own making (hidden until the game plays).
bool GameWindow::Impl::startVideo(std::string& error) {
    {
        std::lock_guard start(sdlStartMutex());
        // Signals are the window's own business (outside_ending.h).
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The picture is scaled here and only changed rows go out: the
        // window's own pixels (XShm on X11), not a GPU texture redrawn whole
        // each frame.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // The first window is on X11, and SDL takes it over there.
        if (firstWindowOpen()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        // What the display libraries say of a display they cannot reach is
        // in SDL's reason or in ours.
        StandardErrorHushed hushed(!options.verbose);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = "cannot open a window (" + displaysTried() + "): " + SDL_GetError();
            return false;
        }
    }
    videoStarted = true;
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (showsNothing(driver) && !(asked && driver == asked)) {
        error = "no display to open a window on (" + displaysTried() + "): none answered, and SDL's " + driver +
                " driver shows nothing";
        return false;
    }
    wakeEventType = SDL_RegisterEvents(1);
    SDL_Rect desktop{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &desktop);
    const WindowSize size = options.windowWidth > 0
                                ? rememberedWindowSize(options.windowWidth, options.windowHeight, desktop.w, desktop.h)
                                : startingWindowSize(desktop.w, desktop.h, options.squarePixels);
    if (firstWindowOpen()) {
        window = SDL_CreateWindowFrom(firstWindowHandle());
        if (window) {
            handFirstWindowTo(window);
            // SDL moves the window as it makes it resizable: to where it
            // is, once it has heard where that is.
            SDL_PumpEvents();
            SDL_SetWindowResizable(window, SDL_TRUE);
            // SDL knows the screens: on a desktop of several the first
            // window's guess (the whole of them) is put right.
            if (!(size == firstSize)) {
                SDL_SetWindowSize(window, size.w, size.h);
                SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            }
        }
    } else {
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    }
    if (!window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    fullScreen.emplace(window);
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32,
                                                            icon.width * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window, s);
        SDL_FreeSurface(s);
    }
    watchX11(window, wakeEventLoop);
    waitOnX11.store(openX11Wait());
    return true;
}

void GameWindow::Impl::setTitleNotice(const std::string& text) {
    SDL_SetWindowTitle(window, (title + " - " + text).c_str());
    titleNoticeUntil = Clock::now() + titleNoticeTime;
}

void GameWindow::Impl::saveScreenshot() {
    const std::string path = screenshotPath(picturesFolder([](const char* n) -> const char* { return std::getenv(n); }),
                                            std::time(nullptr));
    std::string error;
    const ScreenshotImage shot = screenshotImage(picture.pixels(), options.squarePixels);
    if (writePng(path, shot.width, shot.height, shot.pixels.data(), error)) setTitleNotice("saved " + path);
    else setTitleNotice("no screenshot: " + error);
}

// The one way the game is ended from outside, as QUIT ends it: the window
// closed, destroyed by another client or gone with its server, or a signal
// (TERM, HUP, ...). The game ends on its own thread at its next key, sleep or
// scroll, and every output is closed as at QUIT.
void GameWindow::Impl::endFromOutside(const char* how) {
    if (side.closing) return;
    endedBy = how;
    if (x11Trouble() == XTrouble::Fine) SDL_HideWindow(window);
    side.close();
    lastNudge = Clock::now();
}

void GameWindow::Impl::toggleClip() {
    if (!clip || !steady) return;
    setTitleNotice(clip->toggle(steady->now(), run ? run->recordedSoFar() : std::string()));
    // The title says so for as long as it records.
    if (clip->recording()) titleNoticeUntil = Clock::now() + std::chrono::hours(24);
}

void GameWindow::Impl::handle(const SDL_Event& e) {
    if (e.type == SDL_QUIT) return endFromOutside("the window was closed");
    if (e.type == SDL_SYSWMEVENT) {
        if (x11SaysDestroyed(e)) endFromOutside("the window was destroyed");
        return;
    }
    if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                if (viewChanged && !fullScreen->on()) viewChanged({true, false, e.window.data1, e.window.data2});
                presentNeeded = true;
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED: presentNeeded = true; break;
            default: break;
        }
        return;
    }
    pointer.event(e, Clock::now());
    keys.clear();
    switch (keyboard.event(e, keys)) {
        case WindowAction::ToggleFullScreen:
            fullScreen->toggle();
            if (viewChanged) viewChanged({false, fullScreen->on()});
            presentNeeded = true;
            break;
        case WindowAction::Screenshot: saveScreenshot(); break;
        case WindowAction::Clip: toggleClip(); break;
        case WindowAction::None: break;
    }
    if (!keys.empty() && !side.closing) side.queue.push(keys);
}

namespace {

// The window's pixels when the scaler can write them as they are: 32 bits,
// each colour a byte.
std::optional<PixelFormat32> directFormat(const SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    if (f->BytesPerPixel != 4 || f->Rloss || f->Gloss || f->Bloss || f->Rshift % 8 || f->Gshift % 8 || f->Bshift % 8)
        return std::nullopt;
    return PixelFormat32{f->Rshift, f->Gshift, f->Bshift, f->Amask};
}

}  // namespace

// Draws picture lines first to last (all of them, and black around, when
// `whole`), into the window's pixels or, for an unusual pixel format, through
// a canvas of our own; then hands the rows that changed to the screen.
void GameWindow::Impl::drawLines(int first, int last, bool whole) {
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    if (!shown) return;
    const PictureLayout layout = layoutPicture(shown->w, shown->h, options.squarePixels);
    if (!(layout == scaler.layout())) whole = true;
    const std::optional<PixelFormat32> direct = directFormat(shown);
    SDL_Surface* into = shown;
    if (!direct) {
        if (!canvas || canvas->w != shown->w || canvas->h != shown->h) {
            if (canvas) SDL_FreeSurface(canvas);
            canvas = SDL_CreateRGBSurfaceWithFormat(0, shown->w, shown->h, 32, SDL_PIXELFORMAT_XRGB8888);
            if (!canvas) return;
            whole = true;
        }
        into = canvas;
    }
    if (whole) {
        scaler.setLayout(layout);
        first = 0;
        last = pictureHeight - 1;
        // Black around the picture, which covers the rest.
        const PixelRect& t = layout.target;
        const Uint32 black = SDL_MapRGB(into->format, 0, 0, 0);
        const SDL_Rect margins[] = {{0, 0, shown->w, t.y},
                                    {0, t.y + t.h, shown->w, shown->h - t.y - t.h},
                                    {0, t.y, t.x, t.h},
                                    {t.x + t.w, t.y, shown->w - t.x - t.w, t.h}};
        for (const SDL_Rect& m : margins)
            if (m.w > 0 && m.h > 0) SDL_FillRect(into, &m, black);
    }
    if (SDL_MUSTLOCK(into)) SDL_LockSurface(into);
    const auto [begin, end] = scaler.draw(picture.pixels(), first, last, static_cast<std::uint32_t*>(into->pixels),
                                          into->pitch / 4, direct.value_or(PixelFormat32{}));
    if (SDL_MUSTLOCK(into)) SDL_UnlockSurface(into);
    const PixelRect& t = scaler.layout().target;
    SDL_Rect rows = whole ? SDL_Rect{0, 0, shown->w, shown->h} : SDL_Rect{t.x, begin, t.w, end - begin};
    if (rows.h <= 0) return;
    if (into == canvas) {
        SDL_Rect to = rows;
        SDL_BlitSurface(canvas, &rows, shown, &to);
    }
    SDL_UpdateWindowSurfaceRects(window, &rows, 1);
}

void GameWindow::Impl::frame(std::uint64_t number) {
    // Read before the snapshot: the frame holds everything printed before
    // the scroll that asked for it, and before the wait that began.
    const std::uint64_t waits = side.waitsBegun;
    const std::uint64_t request = side.pacing.requested();
    const std::uint64_t changesBefore = changesSeen;
    changesSeen = screenChanges();
    const ConsoleState screen = snapshotConsole();
    const bool changed = picture.update(screen, blinkOnInFrame(number), cursorOnInFrame(number));
    if (presentNeeded || changed) {
        const bool gameChanged = presentNeeded || changesSeen != changesBefore;
        if (presentNeeded) drawLines(0, pictureHeight - 1, true);
        else drawLines((picture.firstChangedRow() - 1) * cellHeight, picture.lastChangedRow() * cellHeight - 1, false);
        presentNeeded = false;
        ++framesDrawn;
        const auto drawnAt = Clock::now();
        spacing.drawn(drawnAt, gameChanged ? FrameSpacing::Shown::Change : FrameSpacing::Shown::PhaseOnly);
        if (drawnAt - clock.startOf(number) > lateAfter) ++framesLate;
    }
    side.pacing.shown(request);
    seenWaits = waits;
    lastFrame = number;
    blinking = anyBlinking(screen);
    cursorShown = screen.cursorShown;
}

// The next event, waiting for one at most `timeoutMs` (-1: as long as it
// takes; 0: not at all); 0 when none came.
int GameWindow::Impl::nextEvent(SDL_Event& e, int timeoutMs) {
    if (!waitOnX11.load()) {
        if (timeoutMs == 0) return SDL_PollEvent(&e);
        ++wakeUps;
        return timeoutMs < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeoutMs);
    }
    // What SDL holds, or Xlib has read already, first: poll sees only what
    // is still to be read.
    if (SDL_PollEvent(&e)) return 1;
    if (timeoutMs == 0) return 0;
    hearFirstWindow(waitX11(timeoutMs, firstWindowFd()));
    ++wakeUps;
    return SDL_PollEvent(&e);
}

// A window manager's close comes to the first window's connection: SDL's
// quit, as for a window of SDL's own.
void GameWindow::Impl::hearFirstWindow(bool readable) {
    if (!firstWindowAskedToClose(readable)) return;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

void GameWindow::Impl::eventLoop() {
    while (!side.ended) {
        const auto now = Clock::now();
        const std::uint64_t current = clock.frameAt(now);
        // The first frame waits for the game's first picture (a millisecond
        // or so), for 50 ms at most.
        const bool firstFrameWaits = !lastFrame && !side.firstPictureReady() && now < clock.startOf(0) + firstPictureWait;
        // A change after a quiet spell (a key's echo, a roll) is shown at
        // once, even right after the cursor's blink, and there are never
        // more than 70 frames a second (frame_spacing.h). Besides changes,
        // the loop looks at every frame of the clock while the game runs.
        wakeForAChange = true;
        const bool changePending = screenChanges() != changesSeen || presentNeeded || side.pacing.waitedFor();
        const Clock::time_point drawable = spacing.earliest(changePending);
        const bool frameDue = (!lastFrame && !firstFrameWaits) ||
                              (lastFrame && now >= drawable && (changePending || current > *lastFrame));
        // Nothing can change until a key comes: the game waits for one and
        // the picture shows what it printed before.
        const bool stillScreen = side.waitingForKey && seenWaits == side.waitsBegun && !side.pacing.waitedFor() &&
                                 !presentNeeded && lastFrame;
        std::optional<Clock::time_point> deadline;
        if (firstFrameWaits) {
            deadline = clock.startOf(0) + firstPictureWait;
        } else if (!stillScreen) {
            deadline = frameDue ? now : changePending ? drawable : std::max(drawable, clock.startOf(*lastFrame + 1));
        } else if (blinking || cursorShown) {
            const std::uint64_t step = cursorShown ? 8 : 16;  // the next change of a phase
            deadline = clock.startOf((*lastFrame / step + 1) * step);
        }
        if (titleNoticeUntil && (!deadline || *titleNoticeUntil < *deadline)) deadline = titleNoticeUntil;
        if (const auto rest = pointer.deadline(); rest && (!deadline || *rest < *deadline)) deadline = rest;
        if (side.closing && (!deadline || lastNudge + closingNudge < *deadline)) deadline = lastNudge + closingNudge;
        // A clip being made is looked in on four times a second.
        if (clip && clip->making() && (!deadline || now + clipLook < *deadline)) deadline = now + clipLook;

        // A change wakes the loop only when it is not awake for one already.
        if (changePending || frameDue) wakeForAChange = false;
        SDL_Event e;
        int got = nextEvent(e, !deadline           ? -1
                               : *deadline <= now ? 0
                                                  : int(std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count()));
        while (got) {
            handle(e);
            got = SDL_PollEvent(&e);
        }
        if (const XTrouble t = x11Trouble(); t != XTrouble::Fine)
            endFromOutside(t == XTrouble::ServerGone ? "the display went away" : "the window was destroyed");
        if (side.endAsked) endFromOutside("a signal ended it");
        if (side.ended) break;

        if (clip)
            if (const std::optional<std::string> made = clip->finished()) setTitleNotice(*made);
        const auto after = Clock::now();
        pointer.update(after);
        if (titleNoticeUntil && after >= *titleNoticeUntil && !side.closing) {
            SDL_SetWindowTitle(window, title.c_str());
            titleNoticeUntil.reset();
        }
        if (side.closing) {
            if (after >= lastNudge + closingNudge) {
                side.close();
                lastNudge = after;
            }
            continue;
        }
        wakeForAChange = false;
        const std::uint64_t number = clock.frameAt(after);
        const bool changeNow = screenChanges() != changesSeen || presentNeeded || side.pacing.waitedFor();
        const bool mayDraw = after >= spacing.earliest(changeNow);
        if (lastFrame ? mayDraw && (number > *lastFrame || changeNow) : !firstFrameWaits || side.firstPictureDrawn)
            frame(number);
    }
}

int GameWindow::Impl::play(SoundOutput* sound, RealTime& time,
                           std::function<void(const SoundSetting&)> soundChanged, RealRun* run) {
    side.soundChanged = [this, changed = std::move(soundChanged)](const SoundSetting& s) {
        if (changed) changed(s);
        title = soundTitle(s);
        // Alt+- and Alt+= are seen: the title says the volume for a moment.
        if (!s.muted && s.volume != shownVolume) setTitleNotice(volumeNotice(s));
        else if (!titleNoticeUntil) SDL_SetWindowTitle(window, title.c_str());
        shownVolume = s.volume;
    };
    shownVolume = options.volume;
    WindowDisplay display(side);
    side.run = run;
    this->run = run;
    steady = &time;
    clip.emplace(options, programPath(), videosFolder([](const char* n) -> const char* { return std::getenv(n); }));
    const Host inner = run ? run->host(side.queue, display, sound) : Host{&side.queue, &time, &display, sound};
    WindowKeys windowKeys(side, *inner.keys);
    WindowTime windowTime(side, *inner.time);
    side.sound = inner.sound;
    side.time = inner.time;
    installHost({&windowKeys, &windowTime, inner.display, inner.sound});
    // INT is Break; the others end the game as closing the window does.
    routeSignals([this](int signal) {
        if (signal != SIGINT && !endsLikeClosing(signal)) endBySignalLater(signal);
        if (signal == SIGINT) {
            side.queue.push({Key::special(KeyName::Break)});
        } else {
            side.endAsked = true;
            wakeEventLoop();
        }
    });
    if (!quickStart) showSdlWindow();
    clock = FrameClock{};
    watchScreenChanges([] {
        if (wakeForAChange.exchange(false)) wakeEventLoop();
    });
    if (!quickStart) loopReady = true;

    int status = 0;
    std::exception_ptr fault;
    std::thread game([&] {
        RealTime::sharpenSleepsOfThisThread();
        try {
            gameLoop();
        } catch (const ProgramEnd& end) {
            status = end.status;
        } catch (...) {
            fault = std::current_exception();
        }
        side.ended = true;
        side.pacing.stop();
        wakeEventLoop();
    });
    const bool started = !quickStart || takeOverFirstWindow();
    if (!started) {
        // SDL could not take the window: the game ends as at a closed one.
        side.close();
        while (!side.ended) {
            std::unique_lock lock(startMutex);
            startWait.wait_for(lock, closingNudge, [this] { return side.ended.load(); });
            if (!side.ended) side.close();
        }
    }
    if (started) eventLoop();
    game.join();
    loopReady = false;
    watchScreenChanges({});
    routeSignals({});
    if (x11Trouble() == XTrouble::Fine && window) SDL_HideWindow(window);
    installHost({});
    if (fault) std::rethrow_exception(fault);
    return started ? status : exitStatusBadInput;
}

// The window's pixels made before it is shown: the first frame only draws.
// The first window is shown already, and never in full screen.
void GameWindow::Impl::showSdlWindow() {
    SDL_GetWindowSurface(window);
    if (!quickStart) {
        showWindow(window);
        if (options.fullScreen) fullScreen->set(true);
    }
    SDL_StartTextInput();
}

// The game's first picture in the first window, then SDL's video, which
// takes the window over; false, with the reason said, when it cannot.
bool GameWindow::Impl::takeOverFirstWindow() {
    {
        // The game has drawn its first picture when it asks the time for its
        // first sound, or waits: a millisecond or so, 50 ms at most.
        std::unique_lock lock(startMutex);
        startWait.wait_until(lock, clock.startOf(0) + firstPictureWait,
                             [this] { return side.firstPictureReady() || side.ended; });
    }
    picture.update(snapshotConsole(), blinkOnInFrame(0), cursorOnInFrame(0));
    showFirstPicture([this](std::uint32_t* pixels, int pitch, int width, int height, const PixelFormat32& format) {
        SharpScaler first;
        first.setLayout(layoutPicture(width, height, options.squarePixels));
        first.draw(picture.pixels(), 0, pictureHeight - 1, pixels, pitch, format);
    });
    std::string error;
    if (!startVideo(error)) {
        std::cerr << "gourdfray: " << error << "\n";
        endedBy = "the window could not be taken over";
        return false;
    }
    showSdlWindow();
    // A close asked for while SDL started was read with its replies.
    hearFirstWindow(false);
    loopReady = true;
    return true;
}

GameWindow::GameWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GameWindow::~GameWindow() = default;

std::unique_ptr<GameWindow> GameWindow::open(const Options& options, const VgaFont& font, std::string& error) {
    auto impl = std::make_unique<Impl>(options, font);
    if (!impl->create(error)) return nullptr;
    return std::unique_ptr<GameWindow>(new GameWindow(std::move(impl)));
}

int GameWindow::play(SoundOutput* sound, RealTime& time, std::function<void(const SoundSetting&)> soundChanged,
                     RealRun* run) {
    return impl_->play(sound, time, std::move(soundChanged), run);
}

void GameWindow::whenViewChanges(std::function<void(const WindowView&)> changed) {
    impl_->viewChanged = std::move(changed);
}

WindowFigures GameWindow::figures() const {
    return {impl_->framesDrawn.load(), impl_->framesLate.load(), impl_->wakeUps.load(), impl_->endedBy.load()};
}

}  // namespace gourdfray
