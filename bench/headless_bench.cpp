// Headless bean creations per second: the name, the colour, the rolls and
// the announcement, played from a key script on virtual time, every wait
// dumped.
#include <benchmark/benchmark.h>

#include <sstream>
#include <streambuf>
#include <string>

#include "console/console.h"
#include "game/game.h"
#include "platform/headless/headless.h"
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

void run(benchmark::State& state, void (*game)()) {
    const KeyScript script = beanScript();
    Discard sink;
    std::ostream dump(&sink);
    for (auto _ : state) {
        if (playHeadless(script, 4'320'055, dump, nullptr, game) != 0) state.SkipWithError("not quit");
    }
    state.SetItemsProcessed(state.iterations() * beansPerRun);
}

void headlessBeanCreations(benchmark::State& state) { run(state, beansOnly); }
BENCHMARK(headlessBeanCreations)->Unit(benchmark::kMillisecond);

// With the title screen and its melody before each bean, as gameLoop does.
void headlessBeansOnTheTitle(benchmark::State& state) { run(state, beansOnTheTitle); }
BENCHMARK(headlessBeansOnTheTitle)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gourdfray
