// The sound as the clock and as sound: how exactly tone releases the game on
// the real clock, whether the speaker keeps up on SDL's dummy driver, and
// how clean a high tone comes out of the renderer.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/sound.h"
#include "game/game.h"
#include "game/game_state.h"
#include "platform/audio/speaker.h"
#include "platform/audio/square_renderer.h"
#include "platform/realtime/real_time.h"

namespace gourdfray {
namespace {

// Notes each release instant of tone() against the one the schedule gives.
struct ReleaseWatch final : SoundOutput {
    RealTime& clock;
    SoundOutput* also = nullptr;
    std::vector<SoundRecord> records;
    std::vector<Ticks> queuedAt;
    explicit ReleaseWatch(RealTime& c) : clock(c) {}
    void play(const SoundRecord& r) override {
        queuedAt.push_back(clock.now());
        records.push_back(r);
        if (also) also->play(r);
    }
    void silence(Ticks at) override {
        if (also) also->silence(at);
    }
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

// A step of drawing between two tones, as an animation does: a few rows.
void drawStep(int i) {
    for (int row = 5; row < 9; ++row) {
        locate(row, 1 + i % 40);
        setColour(i % 15 + 1);
        printText("\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB");
    }
}

// 1,000 calls of tone(1000, 0.1), 3 counts each, with drawing between.
void runPacing(benchmark::State& state, RealTime& clock, SoundOutput* speaker) {
    std::vector<double> errorsMs;
    int late = 0;
    double cpuShare = 0;
    for (auto _ : state) {
        ReleaseWatch watch(clock);
        watch.also = speaker;
        installHost({nullptr, &clock, nullptr, &watch});
        resetSound();
        resetConsole();
        const double cpu0 = cpuSeconds();
        const Ticks t0 = clock.now();
        std::vector<Ticks> calledAt;
        for (int i = 0; i < 1000; ++i) {
            drawStep(i);
            calledAt.push_back(clock.now());
            tone(1000, 0.1f);
        }
        const double wall = double(clock.now() - t0) / ticksPerSecond;
        cpuShare = (cpuSeconds() - cpu0) / wall;
        installHost({});
        // The caller runs one tone ahead of the speaker: call k may go once
        // tone k - 2 is within one count of its end (call 1 waits for tone 0).
        for (std::size_t k = 1; k < watch.records.size(); ++k) {
            const Ticks due = watch.records[k >= 2 ? k - 2 : 0].end() - ticksPerCount;
            const Ticks exact = std::max(due, calledAt[k]);
            errorsMs.push_back(1000.0 * double(watch.queuedAt[k] - exact) / ticksPerSecond);
            if (watch.records[k].start != watch.records[k - 1].end()) ++late;
        }
    }
    state.counters["release_error_median_ms"] = percentile(errorsMs, 0.5);
    state.counters["release_error_p99_ms"] = percentile(errorsMs, 0.99);
    state.counters["release_error_max_ms"] = *std::max_element(errorsMs.begin(), errorsMs.end());
    state.counters["records_started_late"] = late;
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpuShare;
}

void pacingOnTheRealClock(benchmark::State& state) {
    RealTime clock;
    runPacing(state, clock, nullptr);
}
BENCHMARK(pacingOnTheRealClock)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same, heard through SDL's dummy driver (no device needed).
void pacingThroughTheDummySpeaker(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    RealTime clock;
    Speaker speaker(clock, 40);
    if (!speaker.opened()) {
        state.SkipWithError(speaker.why().c_str());
        return;
    }
    runPacing(state, clock, &speaker);
    // Let the last tones play out before looking.
    clock.sleepUntil(clock.now() + ticksPerSecond / 10);
    const SpeakerCounts c = speaker.counts();
    state.counters["speaker_latency_ms"] = 1000.0 * speakerLatencySamples / outputRateHz;
    state.counters["speaker_buffer_ms"] = 1000.0 * speaker.deviceBufferSamples() / outputRateHz;
    state.counters["speaker_drawn_out_ms"] = 1000.0 * double(c.shortSamples) / outputRateHz;
    state.counters["speaker_cut_ms"] = 1000.0 * double(c.skippedSamples) / outputRateHz;
    state.counters["speaker_tones_cut"] = double(c.tonesCut);
    state.counters["speaker_worst_latency_error_ms"] = 1000.0 * double(std::abs(c.worstLagErrorSamples)) / outputRateHz;
    // How fast the device takes samples against the real clock.
    state.counters["device_rate_ratio"] =
        double(c.callbacks * std::uint64_t(speaker.deviceBufferSamples())) / outputRateHz /
        (double(clock.now()) / ticksPerSecond);
    state.counters["speaker_late_records"] = double(c.lateRecords);
    state.counters["speaker_dropped_records"] = double(c.recordsDropped);
    state.counters["speaker_records_taken"] = double(c.recordsTaken);
    state.counters["speaker_sounding_s"] = double(c.soundingSamples) / outputRateHz;
}
BENCHMARK(pacingThroughTheDummySpeaker)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tone after a key: from handing a tone over (at the clock's now, as a
// roll's is) to the first buffer with it rendered, on SDL's dummy driver
// (arg 0 = 0) or its disk driver, real-paced (1), with the device open all
// along as it used to be (arg 1 = 0) or closed for a silence and opened
// again by the tone (1). The buffer is rendered the speaker's latency
// (20 ms) behind the clock either way; what opening adds is on top.
void firstToneAfterAKey(benchmark::State& state) {
    const bool disk = state.range(0) == 1;
    const bool closed = state.range(1) == 1;
    char folder[] = "/tmp/gourdfray-tone-bench.XXXXXX";
    if (!::mkdtemp(folder)) return state.SkipWithError("no temporary folder");
    const std::string raw = std::string(folder) + "/device.raw";
    setenv("SDL_AUDIODRIVER", disk ? "disk" : "dummy", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    RealTime clock;
    Speaker speaker(clock, 40, true, false, closed ? std::chrono::milliseconds(50) : std::chrono::hours(1));
    if (!speaker.opened()) return state.SkipWithError(speaker.why().c_str());
    std::vector<double> toSound, inPlay;
    using Steady = std::chrono::steady_clock;
    for (auto _ : state) {
        for (int i = 0; i < 15; ++i) {
            // Closed for the silence, or (open) 200 ms of it.
            const auto until = Steady::now() + std::chrono::seconds(5);
            const std::uint64_t closings = speaker.counts().quietClosings;
            if (closed)
                while (speaker.counts().quietClosings == closings && Steady::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::uint64_t sounding = speaker.counts().soundingSamples;
            const auto start = Steady::now();
            const SoundRecord tone{SoundKind::Tone, 880, 20, clock.now()};
            speaker.play(tone);
            inPlay.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
            while (speaker.counts().soundingSamples == sounding && Steady::now() - start < std::chrono::seconds(2))
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            toSound.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
            clock.sleepUntil(tone.end() + ticksPerSecond / 20);
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["to_first_sound_median_ms"] = median(toSound);
    state.counters["in_play_median_ms"] = median(inPlay);
    state.counters["closings"] = double(speaker.counts().quietClosings);
    std::filesystem::remove_all(folder);
}
BENCHMARK(firstToneAfterAKey)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"disk", "closed"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The speaker while the game waits at a prompt: nothing queued, the device
// still asking for a buffer every 5 ms. The whole process's CPU over ten
// seconds, the main thread asleep.
void speakerSilentAtAPrompt(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    RealTime clock;
    Speaker speaker(clock, 40);
    if (!speaker.opened()) {
        state.SkipWithError(speaker.why().c_str());
        return;
    }
    double share = 0;
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const Ticks t0 = clock.now();
        clock.sleepUntil(t0 + 10 * ticksPerSecond);
        share = (cpuSeconds() - cpu0) / (double(clock.now() - t0) / ticksPerSecond);
    }
    state.counters["cpu_percent_of_one_core"] = 100.0 * share;
    state.counters["callbacks"] = double(speaker.counts().callbacks);
}
BENCHMARK(speakerSilentAtAPrompt)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The speaker's own share of that: one silent buffer as the callback fills
// it, nothing queued. 200 of them a second.
void silentBuffer(benchmark::State& state) {
    AnchoredRenderer device(40);
    std::vector<std::int16_t> out(speakerBufferSamples);
    Ticks now = 0;
    for (auto _ : state) {
        now += ticksPerSecond * speakerBufferSamples / outputRateHz;
        device.fill(out.data(), out.size(), now);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(silentBuffer);

// The power showcase (every animation and its tones) played over and over on
// the real clock through SDL's dummy driver, whose clock runs about 2% slow,
// for five minutes: how much the speaker had to cut or draw out, and how far
// its latency strayed. Long: leave it out with --benchmark_filter=-Loop.
void showcaseLoopOnTheDummySpeaker(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    RealTime clock;
    Speaker speaker(clock, 40);
    if (!speaker.opened()) {
        state.SkipWithError(speaker.why().c_str());
        return;
    }
    int loops = 0;
    double cpuShare = 0;
    for (auto _ : state) {
        installHost({nullptr, &clock, nullptr, &speaker});
        resetSound();
        resetConsole();
        const double cpu0 = cpuSeconds();
        const Ticks t0 = clock.now();
        while (clock.now() - t0 < 300 * ticksPerSecond) {
            gameState = GameState{};
            showPowerShowcase();
            ++loops;
        }
        tone(0, 3);  // lets the last tones play out
        tone(0, 0.1f);
        cpuShare = (cpuSeconds() - cpu0) / (double(clock.now() - t0) / ticksPerSecond);
        stopSound();
        installHost({});
    }
    const SpeakerCounts c = speaker.counts();
    const auto ms = [](double samples) { return 1000.0 * samples / outputRateHz; };
    state.counters["showcases"] = loops;
    state.counters["records_taken"] = double(c.recordsTaken);
    state.counters["records_late"] = double(c.lateRecords);
    state.counters["records_dropped"] = double(c.recordsDropped);
    state.counters["tones_cut"] = double(c.tonesCut);
    state.counters["cut_ms"] = ms(double(c.skippedSamples));
    state.counters["tones_drawn_out"] = double(c.tonesLengthened);
    state.counters["drawn_out_ms"] = ms(double(c.shortSamples));
    state.counters["worst_latency_error_ms"] = ms(double(std::abs(c.worstLagErrorSamples)));
    state.counters["rate_correction_percent"] = 100.0 * c.rateCorrection;
    state.counters["sounding_s"] = double(c.soundingSamples) / outputRateHz;
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpuShare;
}
BENCHMARK(showcaseLoopOnTheDummySpeaker)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> z = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * z;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                z *= w;
            }
        }
    }
}

// The strongest component below 24 kHz that is not a harmonic of the tone,
// in dB below the fundamental (Blackman-Harris window, 65,536 samples).
double spuriousFreeDb(const std::vector<double>& samples, double hz) {
    constexpr std::size_t n = 65'536;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = 2.0 * M_PI * double(i) / double(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        a[i] = samples[i] * w;
    }
    fft(a);
    const double binHz = double(outputRateHz) / n;
    auto isHarmonic = [&](std::size_t bin) {
        for (int h = 1; h * hz < outputRateHz / 2.0; h += 2)
            if (std::abs(double(bin) * binHz - h * hz) <= 8 * binHz) return true;
        return false;
    };
    double fundamental = 0, spurious = 0;
    for (std::size_t bin = 1; bin < n / 2; ++bin) {
        const double m = std::abs(a[bin]);
        if (std::abs(double(bin) * binHz - hz) <= 8 * binHz) fundamental = std::max(fundamental, m);
        else if (!isHarmonic(bin)) spurious = std::max(spurious, m);
    }
    return 20.0 * std::log10(fundamental / spurious);
}

void purityOfA9000HzTone(benchmark::State& state) {
    const double hz = speakerHz(9000);
    std::vector<double> rendered, naive;
    for (auto _ : state) {
        SquareRenderer r(40);
        r.add({SoundKind::Tone, 9000, 50'000, 0});
        std::vector<std::int16_t> out(100'000);
        r.render(out.data(), out.size());
        rendered.assign(out.begin() + 10'000, out.end());
    }
    // The same tone as a plain square: +1 or -1 by the phase at each sample.
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        const double phase = std::fmod(double(i + 10'000) * hz / outputRateHz, 1.0);
        naive.push_back(phase < 0.5 ? 1.0 : -1.0);
    }
    state.counters["band_limited_db_below_fundamental"] = spuriousFreeDb(rendered, hz);
    state.counters["plain_square_db_below_fundamental"] = spuriousFreeDb(naive, hz);
}
BENCHMARK(purityOfA9000HzTone)->Iterations(1)->Unit(benchmark::kMillisecond);

// How fast the renderer works: one second of a melody-like run of tones.
void renderOneSecond(benchmark::State& state) {
    std::vector<std::int16_t> out(outputRateHz);
    for (auto _ : state) {
        SquareRenderer r(40);
        Ticks t = 0;
        for (int i = 0; t < ticksPerSecond; ++i) {
            const SoundRecord rec{SoundKind::Tone, 200 + 977 * (i % 10), 10, t};
            r.add(rec);
            t = rec.end();
        }
        r.render(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * outputRateHz);
}
BENCHMARK(renderOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gourdfray
