// Printing speed of the screen model, with no display installed.
#include <benchmark/benchmark.h>

#include "console/console.h"

namespace gourdfray {
namespace {

// The superpower banner's load: 1,000 words, each in a colour of its own,
// wrapping and scrolling the window about 140 times.
void bannerWords(benchmark::State& state) {
    installHost({});
    resetConsole();
    for (auto _ : state) {
        for (int word = 0; word < 1000; ++word) {
            setColour(roundToInt(randomUnit() * 10 + 5));
            printText("SUGARLIPS! ");
        }
        benchmark::DoNotOptimize(console().cells);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(bannerWords)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gourdfray
