// The window as a program, beside others on the same Xvfb, by the same
// method: this build (GOURDFRAY_BINARY), another build when
// GOURDFRAY_BASELINE names one, and DOSBox at its own prompt (no program in
// it) when `dosbox` is installed, started by turns. From an XTest key press
// to the typed letter's first changed pixels, at the name prompt and at
// DOSBox's Z:\> alike ('a' and Backspace by turns).
// g++ 12 warns falsely on a string concatenation of the X server's, inlined here.
#pragma GCC diagnostic ignored "-Wrestrict"
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "window_programs.h"

namespace gourdfray {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::WindowProgram;

using FakeKey = int (*)(::Display*, unsigned, int, unsigned long);

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

std::vector<unsigned long> pixels(::Display* d, ::Window w, const Box& b) {
    std::vector<unsigned long> out;
    if (XImage* image = XGetImage(d, w, b.x, b.y, unsigned(b.w), unsigned(b.h), AllPlanes, ZPixmap)) {
        out.reserve(std::size_t(b.w) * std::size_t(b.h));
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x) out.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
    }
    return out;
}

// Key press to pixel for one program, `keys` times; empty when it could not
// be measured.
std::vector<double> keyToPixel(testing::XServer& x, ::Display* d, FakeKey fakeKey, const WindowProgram& program,
                               int keys) {
    const std::optional<testing::StartedWindow> started = testing::startWindowProgram(x, d, program);
    if (!started) return {};
    std::vector<double> ms;
    const ::Window w = started->window;
    // The title's tune over and the name prompt waiting; DOSBox at Z:\>.
    std::this_thread::sleep_for(program.settle);
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    XWarpPointer(d, 0, w, 0, 0, 0, 0, a.width / 2, a.height / 2);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    const auto press = [&](unsigned long keysym) {
        const unsigned code = XKeysymToKeycode(d, keysym);
        fakeKey(d, code, 1, 0);
        fakeKey(d, code, 0, 0);
        XFlush(d);
    };
    // Where the letter shows: what typing one changes, less its lower part,
    // where a blinking cursor is.
    const Box whole{0, 0, a.width, a.height};
    const std::vector<unsigned long> before = pixels(d, w, whole);
    press('a');
    std::this_thread::sleep_for(300ms);
    const std::vector<unsigned long> after = pixels(d, w, whole);
    int x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
    for (int y = 0; y < a.height && !before.empty() && before.size() == after.size(); ++y)
        for (int px = 0; px < a.width; ++px)
            if (before[std::size_t(y) * a.width + px] != after[std::size_t(y) * a.width + px]) {
                x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    press(0xFF08);
    std::this_thread::sleep_for(300ms);
    if (x1 >= 0) {
        const Box letter{x0, y0, x1 - x0 + 1, std::max(1, (y1 - y0 + 1) * 6 / 10)};
        for (int i = 0; i < keys; ++i) {
            const std::vector<unsigned long> was = pixels(d, w, letter);
            const auto start = Clock::now();
            press(i % 2 == 0 ? 'a' : 0xFF08);
            while (pixels(d, w, letter) == was && Clock::now() - start < 1s) {
            }
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // Off the frame clock's beat, so that every phase of it is met.
            std::this_thread::sleep_for(30ms + std::chrono::microseconds(1'370 * (i % 11)));
        }
    }
    testing::stopWindowProgram(started->pid);
    return ms;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

void BM_KeyToPixelBesideOthers(benchmark::State& state) {
    testing::XServer x;
    if (!x.running()) return state.SkipWithError(("no Xvfb: " + x.error()).c_str());
    ::Display* d = XOpenDisplay(x.display().c_str());
    if (!d) return state.SkipWithError("cannot open the display");
    void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW);
    const auto fakeKey = xtst ? reinterpret_cast<FakeKey>(::dlsym(xtst, "XTestFakeKeyEvent")) : nullptr;
    if (!fakeKey) return state.SkipWithError("no XTest (libxtst6)");
    const testing::PrivateHome home;
    const std::vector<WindowProgram> programs = testing::windowPrograms(home.path);
    std::vector<std::vector<double>> ms(programs.size());
    for (auto _ : state)
        for (int round = 0; round < 3; ++round)
            for (std::size_t p = 0; p < programs.size(); ++p) {
                const std::vector<double> got = keyToPixel(x, d, fakeKey, programs[p], 40);
                ms[p].insert(ms[p].end(), got.begin(), got.end());
            }
    XCloseDisplay(d);
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const std::string& name = programs[p].name;
        state.counters[testing::counterName(name, "%sP50ms")] = percentile(ms[p], 0.5);
        state.counters[testing::counterName(name, "%sP95ms")] = percentile(ms[p], 0.95);
        state.counters[testing::counterName(name, "%sKeys")] = double(ms[p].size());
    }
}
BENCHMARK(BM_KeyToPixelBesideOthers)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace gourdfray
