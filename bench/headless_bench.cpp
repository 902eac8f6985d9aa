// Headless runs per second: bean creations (the name, the colour, the rolls
// and the announcement) and whole games, played from a key script on
// virtual time, every wait dumped.
#include <benchmark/benchmark.h>

#include <sstream>
#include <streambuf>
#include <string>

#include "console/console.h"
#include "game/game.h"
#include "game/game_state.h"
#include "platform/headless/headless.h"
#include "platform/recording/script_parser.h"
#include "screens/screens.h"

namespace gourdfray {
namespace {

constexpr int beansPerRun = 100;

// Takes the dump and keeps nothing, so that only making it is measured.
class Discard final : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

KeyScript beanScript() {
    std::string text;
    for (int i = 0; i < beansPerRun; ++i) text += "Bob\nblue\n ";
    text += "quit\n";
    ScriptError error;
    return *parseKeyScript(text, error);
}

[[noreturn]] void beansOnly() {
    for (;;) {
        clearScreen();
        createBean();
    }
}

[[noreturn]] void beansOnTheTitle() {
    for (;;) {
        drawTitleScreen();
        createBean();
    }
}

KeyScript wholeGameScript() {
    ScriptError error;
    return *parseKeyScript("Bob\nblue\n" + std::string(240, ' ') + "quit\n", error);
}

void run(benchmark::State& state, void (*game)(), const KeyScript& script, int items) {
    Discard sink;
    std::ostream dump(&sink);
    for (auto _ : state) {
        if (playHeadless(script, 4'320'055, dump, nullptr, game) != 0) state.SkipWithError("not quit");
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void headlessBeanCreations(benchmark::State& state) { run(state, beansOnly, beanScript(), beansPerRun); }
BENCHMARK(headlessBeanCreations)->Unit(benchmark::kMillisecond);

// With the title screen and its melody before each bean, as gameLoop does.
void headlessBeansOnTheTitle(benchmark::State& state) {
    run(state, beansOnTheTitle, beanScript(), beansPerRun);
}
BENCHMARK(headlessBeansOnTheTitle)->Unit(benchmark::kMillisecond);

// One whole game from the title to the next name prompt: the fight with its
// superpower shows and flashes, every wait dumped.
void headlessWholeGames(benchmark::State& state) { run(state, gameLoop, wholeGameScript(), 1); }
BENCHMARK(headlessWholeGames)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gourdfray
