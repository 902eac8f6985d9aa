// The power showcase (VIXOR, RED) on the terminal: every frame the presenter
// would write at 70 Hz over the showcase's time line, its bytes and the time
// the renderer takes for it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/sound.h"
#include "game/game.h"
#include "game/game_state.h"
#include "platform/headless/headless.h"
#include "platform/recording/script_parser.h"
#include "platform/recording/virtual_time.h"
#include "platform/terminal/presenter.h"
#include "platform/terminal/renderer.h"
#include "screens/screens.h"

namespace gourdfray {
namespace {

constexpr Ticks frameStart(std::uint64_t frame) {
    return Ticks((frame * ticksPerSecond + framesPerSecond - 1) / framesPerSecond);
}

// Virtual time that keeps the screen as it stands at every frame of the
// presenter's clock the game's waits pass over.
class FrameClock final : public TimeSource {
public:
    Ticks now() override { return time_.now(); }
    void sleepUntil(Ticks t) override {
        for (; frameStart(next_) <= t; ++next_) frames.push_back(snapshotConsole());
        time_.sleepUntil(t);
    }
    std::int32_t timeOfDayHundredths() override { return time_.timeOfDayHundredths(); }
    void untilNextFrame() { sleepUntil(frameStart(next_)); }

    std::vector<ConsoleState> frames;

private:
    VirtualTime time_;
    std::uint64_t next_ = 1;
};

// As the presenter paces the banner: each scroll waits for the next frame.
class PacedScrolls final : public Display {
public:
    explicit PacedScrolls(FrameClock& c) : clock(c) {}
    void beforeScroll() override { clock.untilNextFrame(); }
    FrameClock& clock;
};

struct Showcase {
    ConsoleState before;  // the title screen, already on the terminal
    std::vector<ConsoleState> frames;
};

// Bean creation over the title screen with the answers that open the
// showcase (typed at once); the frames run from there to the showcase's end.
Showcase recordShowcase() {
    FrameClock clock;
    PacedScrolls display(clock);
    ListedKeys keys;
    for (char c : std::string("VIXOR\rRED\r")) keys.push(Key::character(static_cast<std::uint8_t>(c)));
    installHost({&keys, &clock, &display, nullptr});
    resetConsole();
    resetSound();
    gameState = GameState{};
    drawTitleScreen();
    Showcase s;
    s.before = snapshotConsole();
    clock.frames.clear();
    createBean();
    installHost({});
    s.frames = std::move(clock.frames);
    return s;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

const TerminalKind xterm256{ColourMode::Colour256, false};

void showcaseFrames(benchmark::State& state) {
    const Showcase show = recordShowcase();
    std::vector<double> bytes, nanoseconds;
    std::string out;
    out.reserve(1 << 16);
    for (auto _ : state) {
        Renderer r(xterm256, 25, 80);
        out.clear();
        r.frame(show.before, true, out);
        bytes.clear();
        for (std::size_t k = 0; k < show.frames.size(); ++k) {
            out.clear();
            const auto t0 = std::chrono::steady_clock::now();
            r.frame(show.frames[k], blinkOnInFrame(k), out);
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(out.data());
            nanoseconds.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
            bytes.push_back(double(out.size()));
        }
    }
    double total = 0;
    std::vector<double> written;  // the frames that change something
    for (double b : bytes) {
        total += b;
        if (b > 0) written.push_back(b);
    }
    state.counters["frames"] = double(show.frames.size());
    state.counters["seconds"] = double(show.frames.size()) / framesPerSecond;
    state.counters["framesWritten"] = double(written.size());
    state.counters["bytesMedian"] = percentile(bytes, 0.5);
    state.counters["bytesMedianWritten"] = percentile(written, 0.5);
    state.counters["bytesP99"] = percentile(bytes, 0.99);
    state.counters["bytesMax"] = *std::max_element(bytes.begin(), bytes.end());
    state.counters["bytesTotal"] = total;
    state.counters["nsMedian"] = percentile(nanoseconds, 0.5);
    state.counters["nsP99"] = percentile(nanoseconds, 0.99);
}
BENCHMARK(showcaseFrames)->Unit(benchmark::kMillisecond);

// The whole showcase played headless from its key script, every wait dumped.
void headlessShowcase(benchmark::State& state) {
    ScriptError error;
    const KeyScript script = *parseKeyScript("VIXOR\nRED\nquit\n", error);
    for (auto _ : state) {
        std::ostringstream dump;
        if (playHeadless(script, 0, dump, nullptr, gameLoop) != 0) state.SkipWithError("not quit");
    }
}
BENCHMARK(headlessShowcase)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gourdfray
