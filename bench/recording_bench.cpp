// What a long pause costs the WAV writer: an hour of silence between two
// tones, into a stream (/dev/null: the zeros are written) and into a file
// (the silence is a hole). Memory stays at a second of samples either way;
// this is the time it takes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/audio/audio.h"
#include "platform/recording/virtual_time.h"

namespace gourdfray {
namespace {

void recordAnHourOfSilence(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        VirtualTime time;
        std::string error;
        std::unique_ptr<SoundOutput> wav = openWav(path, time, 40, error);
        if (!wav) {
            state.SkipWithError(error.c_str());
            return;
        }
        wav->play({SoundKind::Tone, 440, 33, time.now()});
        time.advance(3600 * ticksPerSecond);
        wav->play({SoundKind::Tone, 440, 33, time.now()});
        wav->silence(time.now() + 33 * ticksPerCount);
        wav.reset();
    }
}

void BM_WavPauseIntoAStream(benchmark::State& state) { recordAnHourOfSilence(state, "/dev/null"); }
BENCHMARK(BM_WavPauseIntoAStream)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_WavPauseIntoAFile(benchmark::State& state) {
    const std::string path = "/tmp/gourdfray-bench-pause-" + std::to_string(::getpid()) + ".wav";
    recordAnHourOfSilence(state, path);
    std::remove(path.c_str());
}
BENCHMARK(BM_WavPauseIntoAFile)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace gourdfray
