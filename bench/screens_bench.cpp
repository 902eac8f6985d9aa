// The game's full screens: drawing them into the screen model (no display,
// no sound device), and the terminal frames that show them.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/console.h"
#include "console/sound.h"
#include "game/game.h"
#include "game/game_state.h"
#include "platform/terminal/renderer.h"
#include "screens/screens.h"

namespace gourdfray {
namespace {

// A fresh run with a bean named, standing at its title screen.
void titleOfAGame() {
    installHost({});
    resetConsole();
    resetSound();
    gameState.beanName = "Abcdefgh";
    gameState.colourWord = "yellow";
    gameState.beanHp = 15;
    gameState.harryHp = 18;
    drawTitleScreen();
}

// Once per turn in a fight; it starts with its own clear, so the title
// screen under it costs nothing extra.
void battleScreen(benchmark::State& state) {
    titleOfAGame();
    for (auto _ : state) {
        drawBattleScreen();
        benchmark::DoNotOptimize(console().cells);
    }
}
BENCHMARK(battleScreen)->Unit(benchmark::kMicrosecond);

// 101 passes of one row and a tone; with no time source the tones' waits
// take no time, so this is the drawing and the scheduling alone.
void victoryFlash(benchmark::State& state) {
    installHost({});
    resetConsole();
    resetSound();
    for (auto _ : state) {
        showVictory();
        benchmark::DoNotOptimize(console().cells);
    }
    state.SetItemsProcessed(state.iterations() * 101);
}
BENCHMARK(victoryFlash)->Unit(benchmark::kMicrosecond);

// The screen as it stands at every sound record queued.
class ScreensAtSound final : public SoundOutput {
public:
    void play(const SoundRecord&) override { screens.push_back(snapshotConsole()); }
    void silence(Ticks) override {}
    std::vector<ConsoleState> screens;
};

const TerminalKind xterm256{ColourMode::Colour256, false};

// The frame that turns the title screen (as bean creation leaves it) into
// the battle screen.
void battleOverTitleFrame(benchmark::State& state) {
    titleOfAGame();
    Renderer showingTitle(xterm256, 25, 80);
    std::string out;
    showingTitle.frame(console(), true, out);
    drawBattleScreen();
    const ConsoleState battle = console();

    std::size_t bytes = 0;
    for (auto _ : state) {
        Renderer r = showingTitle;
        out.clear();
        r.frame(battle, true, out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(battleOverTitleFrame)->Unit(benchmark::kMicrosecond);

// The victory flash on the terminal: one frame at each of its 101 tones,
// each changing row 12 alone.
void victoryFlashFrames(benchmark::State& state) {
    ScreensAtSound sound;
    installHost({nullptr, nullptr, nullptr, &sound});
    resetConsole();
    resetSound();
    clearScreen();
    const ConsoleState cleared = console();
    showVictory();
    installHost({});

    std::size_t bytes = 0;
    std::string out;
    for (auto _ : state) {
        Renderer r(xterm256, 25, 80);
        out.clear();
        r.frame(cleared, true, out);
        const std::size_t before = out.size();
        for (const ConsoleState& s : sound.screens) r.frame(s, true, out);
        bytes = out.size() - before;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["frames"] = static_cast<double>(sound.screens.size());
}
BENCHMARK(victoryFlashFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gourdfray
