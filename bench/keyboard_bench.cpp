// The shared keyboard: what a key costs through the queue, and whether the
// sleeps cut into hundredths for Break (a keyboard attached) release the
// game as exactly as whole sleeps do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "console/console.h"
#include "console/sound.h"
#include "platform/realtime/key_queue.h"
#include "platform/realtime/real_time.h"

namespace gourdfray {
namespace {

// One key pushed by the keyboard's side and taken by the game's, on one thread.
void keyThroughTheQueue(benchmark::State& state) {
    KeyQueue queue;
    const std::vector<Key> key = {Key::character('a')};
    for (auto _ : state) {
        queue.push(key);
        benchmark::DoNotOptimize(queue.nextKey());
    }
}
BENCHMARK(keyThroughTheQueue);

struct Queued final : SoundOutput {
    RealTime& clock;
    std::vector<SoundRecord> records;
    std::vector<Ticks> queuedAt;
    explicit Queued(RealTime& c) : clock(c) {}
    void play(const SoundRecord& r) override {
        queuedAt.push_back(clock.now());
        records.push_back(r);
    }
    void silence(Ticks) override {}
};

// 40 tones of two clock ticks (0.11 s each, eleven hundredths of sleep): how
// late each call is let go, with and without a keyboard attached.
void releaseOfLongTones(benchmark::State& state) {
    std::optional<KeyQueue> keyboard;
    if (state.range(0)) keyboard.emplace();
    RealTime clock;
    std::vector<double> errorsMs;
    for (auto _ : state) {
        Queued watch(clock);
        installHost({nullptr, &clock, nullptr, &watch});
        resetSound();
        resetConsole();
        for (int i = 0; i < 40; ++i) tone(1000, 2);
        installHost({});
        // Call k may go once tone k - 2 is within one count of its end.
        for (std::size_t k = 2; k < watch.records.size(); ++k) {
            const Ticks due = watch.records[k - 2].end() - ticksPerCount;
            errorsMs.push_back(1000.0 * double(watch.queuedAt[k] - due) / ticksPerSecond);
        }
    }
    std::sort(errorsMs.begin(), errorsMs.end());
    state.counters["release_error_median_ms"] = errorsMs[errorsMs.size() / 2];
    state.counters["release_error_p99_ms"] = errorsMs[errorsMs.size() * 99 / 100];
}
BENCHMARK(releaseOfLongTones)->Arg(0)->Arg(1)->ArgName("keyboard")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace gourdfray
