#include "platform/window/window.h"

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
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
#include "platform/realtime/frame_clock.h"
#include "platform/realtime/key_queue.h"
#include "platform/realtime/sound_keys.h"
#include "platform/replay/real_run.h"
#include "platform/window/scaling.h"
#include "platform/window/screenshot.h"
#include "platform/window/window_keys.h"

namespace gourdfray {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto titleNoticeTime = std::chrono::seconds(2);
// While the game winds down after the window was closed, it is nudged again
// this often, in case a nudge came between its looks.
constexpr auto closingNudge = std::chrono::milliseconds(50);
constexpr auto lateAfter = FrameClock::period + std::chrono::milliseconds(5);

std::uint32_t wakeEventType = 0;

void wakeEventLoop() {
    SDL_Event e{};
    e.type = wakeEventType;
    SDL_PushEvent(&e);
}

// What the game's thread shares with the window's: the keys, whether the
// game waits for one, the banner's pacing, and whether the window closed.
struct GameSide {
    explicit GameSide(const Options& o)
        : soundKeys({o.volume, o.mute}, [this](const SoundSetting& setting) { soundChanged(setting); }),
          queue(!o.noTypeAhead, {[this](const Key& k) { return soundKeys.take(k); }, {}}),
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

    void close() {
        closing = true;
        pacing.stop();
        queue.push({Key::special(KeyName::Other)});
    }
    // On the game's thread: once the window is closed the game ends here, as at QUIT.
    void endIfClosed() {
        if (closing) endProgram();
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
    Ticks now() override { return inner_.now(); }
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

private:
    GameSide& side_;
};

}  // namespace

bool haveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

struct GameWindow::Impl {
    Impl(const Options& o, const VgaFont& f) : options(o), font(f), picture(f), side(o) {}
    ~Impl() {
        if (canvas) SDL_FreeSurface(canvas);
        if (window) SDL_DestroyWindow(window);
        if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool create(std::string& error);
    int play(SoundOutput* sound, RealTime& time, std::function<void(const SoundSetting&)> soundChanged, RealRun* run);
    void eventLoop();
    void handle(const SDL_Event& e);
    void frame(std::uint64_t number);
    void drawLines(int first, int last, bool whole);
    void saveScreenshot();
    void setTitleNotice(const std::string& text);

    Options options;
    VgaFont font;
    ScreenPicture picture;
    GameSide side;
    WindowKeyboard keyboard;
    // Read by figures() from any thread.
    std::atomic<std::uint64_t> framesDrawn{0}, framesLate{0}, wakeUps{0};
    FrameClock clock;

    SDL_Window* window = nullptr;
    // For a window whose pixels are not 32-bit: the scaled picture, from
    // which what changed is copied.
    SDL_Surface* canvas = nullptr;
    SharpScaler scaler;
    bool videoStarted = false;

    bool presentNeeded = true;
    bool blinking = false, cursorShown = false;
    std::optional<std::uint64_t> lastFrame;
    std::uint64_t seenWaits = ~std::uint64_t(0);
    std::string title;  // Gourdfray, or Gourdfray (muted)
    std::optional<Clock::time_point> titleNoticeUntil;
    Clock::time_point lastNudge{};
    std::vector<Key> keys;
};

bool GameWindow::Impl::create(std::string& error) {
    if (!haveDisplay()) {
        error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
        return false;
    }
    // The picture is scaled here and only changed rows go out: the window's
    // own pixels (XShm on X11), not a GPU texture redrawn whole each frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    videoStarted = true;
    wakeEventType = SDL_RegisterEvents(1);
    SDL_Rect desktop{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &desktop);
    const WindowSize size = startingWindowSize(desktop.w, desktop.h, options.squarePixels);
    title = soundTitle({options.volume, options.mute});
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    RgbaImage icon = beanIcon(font, 64);
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32,
                                                            icon.width * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window, s);
        SDL_FreeSurface(s);
    }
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
    if (writePng(path, pictureWidth, pictureHeight, picture.pixels(), error)) {
        const auto slash = path.rfind('/');
        setTitleNotice("saved " + (slash == std::string::npos ? path : path.substr(slash + 1)));
    } else {
        setTitleNotice("no screenshot: " + error);
    }
}

void GameWindow::Impl::handle(const SDL_Event& e) {
    if (e.type == SDL_QUIT) {
        if (!side.closing) {
            SDL_HideWindow(window);
            side.close();
            lastNudge = Clock::now();
        }
        return;
    }
    if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED: presentNeeded = true; break;
            default: break;
        }
        return;
    }
    keys.clear();
    switch (keyboard.event(e, keys)) {
        case WindowAction::ToggleFullScreen: {
            const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            presentNeeded = true;
            break;
        }
        case WindowAction::Screenshot: saveScreenshot(); break;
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
        SDL_FillRect(into, nullptr, SDL_MapRGB(into->format, 0, 0, 0));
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
    const ConsoleState screen = snapshotConsole();
    const bool changed = picture.update(screen, blinkOnInFrame(number), cursorOnInFrame(number));
    if (presentNeeded || changed) {
        if (presentNeeded) drawLines(0, pictureHeight - 1, true);
        else drawLines((picture.firstChangedRow() - 1) * cellHeight, picture.lastChangedRow() * cellHeight - 1, false);
        presentNeeded = false;
        ++framesDrawn;
        if (Clock::now() - clock.startOf(number) > lateAfter) ++framesLate;
    }
    side.pacing.shown(request);
    seenWaits = waits;
    lastFrame = number;
    blinking = anyBlinking(screen);
    cursorShown = screen.cursorShown;
}

void GameWindow::Impl::eventLoop() {
    while (!side.ended) {
        const auto now = Clock::now();
        const std::uint64_t current = clock.frameAt(now);
        const bool frameDue = !lastFrame || current > *lastFrame;
        // Nothing can change until a key comes: the game waits for one and
        // the picture shows what it printed before.
        const bool stillScreen = side.waitingForKey && seenWaits == side.waitsBegun && !side.pacing.waitedFor() &&
                                 !presentNeeded && lastFrame;
        std::optional<Clock::time_point> deadline;
        if (!stillScreen) {
            deadline = frameDue ? now : clock.startOf(*lastFrame + 1);
        } else if (blinking || cursorShown) {
            const std::uint64_t step = cursorShown ? 8 : 16;  // the next change of a phase
            deadline = clock.startOf((*lastFrame / step + 1) * step);
        }
        if (titleNoticeUntil && (!deadline || *titleNoticeUntil < *deadline)) deadline = titleNoticeUntil;
        if (side.closing && (!deadline || lastNudge + closingNudge < *deadline)) deadline = lastNudge + closingNudge;

        SDL_Event e;
        int got;
        if (!deadline) {
            got = SDL_WaitEvent(&e);
            ++wakeUps;
        } else if (*deadline <= now) {
            got = SDL_PollEvent(&e);
        } else {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
            got = SDL_WaitEventTimeout(&e, int(ms));
            ++wakeUps;
        }
        while (got) {
            handle(e);
            got = SDL_PollEvent(&e);
        }
        if (side.ended) break;

        const auto after = Clock::now();
        if (titleNoticeUntil && after >= *titleNoticeUntil) {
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
        const std::uint64_t number = clock.frameAt(after);
        if (!lastFrame || number > *lastFrame) frame(number);
    }
}

int GameWindow::Impl::play(SoundOutput* sound, RealTime& time,
                           std::function<void(const SoundSetting&)> soundChanged, RealRun* run) {
    side.soundChanged = [this, changed = std::move(soundChanged)](const SoundSetting& s) {
        if (changed) changed(s);
        title = soundTitle(s);
        if (!titleNoticeUntil) SDL_SetWindowTitle(window, title.c_str());
    };
    WindowDisplay display(side);
    const Host inner = run ? run->host(side.queue, display, sound) : Host{&side.queue, &time, &display, sound};
    WindowKeys windowKeys(side, *inner.keys);
    WindowTime windowTime(side, *inner.time);
    installHost({&windowKeys, &windowTime, inner.display, inner.sound});
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_StartTextInput();
    clock = FrameClock{};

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
    eventLoop();
    game.join();
    SDL_HideWindow(window);
    installHost({});
    if (fault) std::rethrow_exception(fault);
    return status;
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

WindowFigures GameWindow::figures() const {
    return {impl_->framesDrawn.load(), impl_->framesLate.load(), impl_->wakeUps.load()};
}

}  // namespace gourdfray
