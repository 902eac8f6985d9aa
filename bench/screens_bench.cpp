// Drawing the game's full screens into the screen model, with no display
// and no sound device: what the game thread spends on the picture itself.
#include <benchmark/benchmark.h>

#include "console/console.h"
#include "console/sound.h"
#include "game/game.h"
#include "game/game_state.h"
#include "screens/screens.h"

namespace gourdfray {
namespace {

// Once per turn in a fight; it starts with its own clear, so the title
// screen under it costs nothing extra.
void battleScreen(benchmark::State& state) {
    installHost({});
    resetConsole();
    resetSound();
    gameState.beanName = "Abcdefgh";
    gameState.colourWord = "yellow";
    gameState.beanHp = 15;
    gameState.harryHp = 18;
    drawTitleScreen();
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

}  // namespace
}  // namespace gourdfray
