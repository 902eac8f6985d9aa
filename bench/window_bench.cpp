// The window's costs on a real X server (Xvfb): frames and CPU while the
// game waits for a key with nothing blinking and with the cursor blinking,
// the time from an XTest key press to the changed pixels in the window, and
// the showcase (VIXOR, RED) played in the window. Each runs the window in
// this process, on the main thread, as the program does.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "platform/window/window.h"
#include "support/x_server.h"
#include "window_programs.h"

namespace gourdfray {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double seconds(const timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; }

// The CPU of the whole process but the thread that asks: the window's
// thread, the game's and SDL's, without the benchmark's own looking and typing.
double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    timespec own{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6 -
           seconds(own);
}

// XTest's one call, from the library xdotool itself uses.
using FakeKey = int (*)(::Display*, unsigned, int, unsigned long);

struct Session {
    testing::XServer x;
    ::Display* display = nullptr;
    ::Window window = 0;
    FakeKey fakeKey = nullptr;

    void press(unsigned long keysym) {
        const unsigned code = XKeysymToKeycode(display, keysym);
        fakeKey(display, code, 1, 0);
        fakeKey(display, code, 0, 0);
        XFlush(display);
    }
    void typeLine(const std::string& text) {
        for (char c : text) {
            press(c == '\n' ? 0xFF0D : (c >= 'A' && c <= 'Z') ? (unsigned long)(c - 'A' + 'a') : (unsigned long)c);
            std::this_thread::sleep_for(20ms);
        }
    }
    // The window's pixels in a rectangle, as the X server holds them.
    std::vector<unsigned long> pixels(int x0, int y0, int w, int h) {
        std::vector<unsigned long> out;
        if (XImage* image = XGetImage(display, window, x0, y0, unsigned(w), unsigned(h), AllPlanes, ZPixmap)) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) out.push_back(XGetPixel(image, x, y));
            XDestroyImage(image);
        }
        return out;
    }
};

// Runs the window with these options, `drive` on a thread of its own once
// the name prompt waits, then closes the window.
using Drive = std::function<void(Session&, GameWindow&, benchmark::State&)>;

void runWindow(benchmark::State& state, bool squarePixels, const Drive& drive) {
    Session session;
    if (!session.x.running()) return state.SkipWithError(("no Xvfb: " + session.x.error()).c_str());
    ::setenv("DISPLAY", session.x.display().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    const std::optional<VgaFont> font = loadChosenFont("", error);
    if (!font) return state.SkipWithError(error.c_str());
    Options options;
    options.window = true;
    options.squarePixels = squarePixels;
    std::unique_ptr<GameWindow> window = GameWindow::open(options, *font, error);
    if (!window) return state.SkipWithError(error.c_str());
    void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW);
    session.fakeKey = xtst ? reinterpret_cast<FakeKey>(::dlsym(xtst, "XTestFakeKeyEvent")) : nullptr;
    session.display = XOpenDisplay(session.x.display().c_str());
    if (!session.fakeKey || !session.display) return state.SkipWithError("no XTest (libxtst6)");

    RealTime time;
    for (auto _ : state) {
        std::thread driver([&] {
            const auto id = session.x.findWindow("Gourdfray");
            if (!id) {
                state.SkipWithError("no window appeared");
                return;
            }
            session.window = ::Window(std::stoul(*id));
            std::this_thread::sleep_for(3s);  // the title's tune is over; the name prompt waits
            drive(session, *window, state);
            session.x.askToClose(*id);
        });
        window->play(nullptr, time);
        driver.join();
    }
    XCloseDisplay(session.display);
}

struct Taken {
    WindowFigures figures;
    double cpu;
    Clock::time_point at;
};
Taken take(GameWindow& w) { return {w.figures(), cpuSeconds(), Clock::now()}; }

// Frames and CPU over some seconds of waiting for a key.
void reportWait(benchmark::State& state, GameWindow& window, std::chrono::seconds seconds) {
    const Taken a = take(window);
    std::this_thread::sleep_for(seconds);
    const Taken b = take(window);
    const double wall = std::chrono::duration<double>(b.at - a.at).count();
    state.counters["framesDrawn"] = double(b.figures.framesDrawn - a.figures.framesDrawn);
    state.counters["wakeUps"] = double(b.figures.wakeUps - a.figures.wakeUps);
    state.counters["cpuPercentOfOneCore"] = 100.0 * (b.cpu - a.cpu) / wall;
    state.counters["seconds"] = wall;
}

// At the first fight's key wait (the cursor hidden, nothing blinking).
void BM_WindowWaitsWithNothingBlinking(benchmark::State& state) {
    runWindow(state, false, [](Session& s, GameWindow& w, benchmark::State& st) {
        s.typeLine("BOB\n");
        std::this_thread::sleep_for(500ms);
        s.typeLine("RED\n");
        std::this_thread::sleep_for(3s);  // the hit points are shown and their tones played
        reportWait(st, w, 5s);
    });
}
BENCHMARK(BM_WindowWaitsWithNothingBlinking)->Iterations(1)->Unit(benchmark::kSecond);

// At the name prompt: the cursor blinks, 8 frames on and 8 off; 4:3 (0) and
// square pixels (1).
void BM_WindowWaitsWithTheCursorBlinking(benchmark::State& state) {
    runWindow(state, state.range(0) != 0, [](Session&, GameWindow& w, benchmark::State& st) { reportWait(st, w, 5s); });
}
BENCHMARK(BM_WindowWaitsWithTheCursorBlinking)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// From the XTest press to the first changed pixel of the typed cell in the
// window, 100 keys at the name prompt ('a' and Backspace by turns). The
// cursor's lines (13 and 14) are left out of the cell watched: they blink.
void BM_WindowKeyToScreen(benchmark::State& state) {
    runWindow(state, true, [](Session& s, GameWindow&, benchmark::State& st) {
        constexpr int x0 = (31 - 1) * 9, y0 = (10 - 1) * 16;  // row 10, column 31: after "name? "
        std::vector<double> ms;
        for (int i = 0; i < 100; ++i) {
            const std::vector<unsigned long> before = s.pixels(x0, y0, 9, 12);
            const auto start = Clock::now();
            s.press(i % 2 == 0 ? 'a' : 0xFF08);
            while (s.pixels(x0, y0, 9, 12) == before && Clock::now() - start < 1s) {
            }
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            std::this_thread::sleep_for(30ms);
        }
        std::sort(ms.begin(), ms.end());
        st.counters["p50ms"] = ms[49];
        st.counters["p95ms"] = ms[94];
        st.counters["maxms"] = ms[99];
    });
}
BENCHMARK(BM_WindowKeyToScreen)->Iterations(1)->Unit(benchmark::kSecond);

// The showcase from its Enter until the name prompt is back.
void BM_WindowShowcase(benchmark::State& state) {
    runWindow(state, false, [](Session& s, GameWindow& w, benchmark::State& st) {
        // The top of the title screen at the name prompt, to know when it is back.
        const std::vector<unsigned long> title = s.pixels(0, 0, 720, 150);
        s.typeLine("VIXOR\n");
        std::this_thread::sleep_for(500ms);
        const auto lastKey = Clock::now();
        s.typeLine("RED");
        const Taken a = take(w);
        s.press(0xFF0D);
        std::this_thread::sleep_for(5s);
        while (s.pixels(0, 0, 720, 150) != title && Clock::now() - lastKey < 180s) std::this_thread::sleep_for(100ms);
        const Taken b = take(w);
        const double wall = std::chrono::duration<double>(b.at - a.at).count();
        st.counters["seconds"] = wall;
        st.counters["framesDrawn"] = double(b.figures.framesDrawn - a.figures.framesDrawn);
        st.counters["framesLate"] = double(b.figures.framesLate - a.figures.framesLate);
        st.counters["cpuPercentOfOneCore"] = 100.0 * (b.cpu - a.cpu) / wall;
    });
}
BENCHMARK(BM_WindowShowcase)->Iterations(1)->Unit(benchmark::kSecond);

// From starting the program to the first lit pixel of its window, on Xvfb
// with no window manager: this build (GOURDFRAY_BINARY), another build when
// GOURDFRAY_BASELINE names one, and DOSBox at its prompt when it is
// installed, started by turns. Arg 0: SDL's dummy audio driver; 1: SDL's own
// choice of driver on a machine with no audio device (the probing the
// players' machines do).
int ignoreXErrors(::Display*, XErrorEvent*) { return 0; }

struct FirstFrame {
    double mappedMs = 0;  // the window mapped: the program, its libraries, the font, SDL's video, the window
    double litMs = 0;     // its first lit pixel
};

std::optional<FirstFrame> firstLitPixel(testing::XServer& x, ::Display* d, const testing::WindowProgram& program,
                                        bool probeAudio) {
    const std::optional<testing::StartedWindow> started = testing::startWindowProgram(
        x, d, program,
        probeAudio ? std::map<std::string, std::string>{{"SDL_AUDIODRIVER", ""}} : std::map<std::string, std::string>{});
    if (!started) return std::nullopt;
    std::optional<FirstFrame> ms;
    const auto until = started->start + 5s;
    // The top 64 lines, as wide as the window is (DOSBox's is 640 pixels).
    XWindowAttributes a{};
    XGetWindowAttributes(d, started->window, &a);
    const int width = std::min(720, a.width);
    while (!ms && Clock::now() < until) {
        if (XImage* image = XGetImage(d, started->window, 0, 0, unsigned(width), 64, AllPlanes, ZPixmap)) {
            for (int y = 0; y < 64 && !ms; ++y)
                for (int px = 0; px < width; ++px)
                    if (XGetPixel(image, px, y) & 0xFFFFFF) {
                        ms = FirstFrame{started->mappedMs,
                                        std::chrono::duration<double, std::milli>(Clock::now() - started->start).count()};
                        break;
                    }
            XDestroyImage(image);
        }
    }
    testing::stopWindowProgram(started->pid);
    return ms;
}

void BM_WindowFirstFrame(benchmark::State& state) {
    testing::XServer x;
    if (!x.running()) return state.SkipWithError(("no Xvfb: " + x.error()).c_str());
    ::Display* d = XOpenDisplay(x.display().c_str());
    if (!d) return state.SkipWithError("cannot open the display");
    XSetErrorHandler(ignoreXErrors);
    const testing::PrivateHome home;
    const std::vector<testing::WindowProgram> programs = testing::windowPrograms(home.path);
    std::vector<std::vector<double>> times(programs.size()), mapped(programs.size()), ratios(programs.size());
    for (auto _ : state) {
        for (int run = 0; run < 15; ++run) {
            std::vector<double> lit(programs.size(), 0.0);
            for (std::size_t p = 0; p < programs.size(); ++p)
                if (const std::optional<FirstFrame> ms = firstLitPixel(x, d, programs[p], state.range(0) != 0)) {
                    times[p].push_back(ms->litMs);
                    mapped[p].push_back(ms->mappedMs);
                    lit[p] = ms->litMs;
                }
            // Each program against this build in the same turn.
            for (std::size_t p = 1; p < programs.size(); ++p)
                if (lit[0] > 0 && lit[p] > 0) ratios[p].push_back(lit[0] / lit[p]);
        }
    }
    XCloseDisplay(d);
    const auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["medianMs"] = median(times[0]);
    state.counters["mappedMedianMs"] = median(mapped[0]);
    state.counters["runs"] = double(times[0].size());
    // A ratio only against a program run here: none when it is not installed.
    for (std::size_t p = 1; p < programs.size(); ++p) {
        const std::string& name = programs[p].name;
        state.counters[testing::counterName(name, "%sMedianMs")] = median(times[p]);
        state.counters[testing::counterName(name, "%sMappedMedianMs")] = median(mapped[p]);
        if (median(times[p]) > 0) state.counters[testing::counterName(name, "against_%s")] = median(times[0]) / median(times[p]);
        if (!ratios[p].empty()) state.counters[testing::counterName(name, "pairRatio_%s")] = median(ratios[p]);
    }
}
BENCHMARK(BM_WindowFirstFrame)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace gourdfray
