#include "platform/audio/speaker.h"

#include <SDL.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "platform/audio/audio.h"
#include "platform/quiet_stderr.h"
#include "platform/sdl/sdl_start.h"

namespace gourdfray {

Speaker::Speaker(RealTime& c, int volume, bool quiet, bool muted, std::chrono::milliseconds closeWhenQuiet)
    : clock(c), quiet_(quiet), anchored(100), ring(std::make_unique<Message[]>(ringSize)), volume_(volume),
      muted_(muted), closeWhenQuiet_(closeWhenQuiet.count() * ticksPerSecond / 1000), soundEnd_(c.now()) {
    // The front end handles Ctrl+C and friends itself.
    {
        std::lock_guard start(sdlStartMutex());
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    }
    if (!muted) {
        std::lock_guard lock(deviceMutex_);
        open();
    }
    keeper_ = std::thread([this] { keepWatch(); });
    ::pthread_setname_np(keeper_.native_handle(), "speaker-rest");
}

void Speaker::keepWatch() {
    std::unique_lock lock(keeperMutex_);
    while (!stopping_) {
        // Nothing to watch while the device is closed: asleep until it opens.
        if (!open_.load()) {
            keeperWoken_.wait(lock);
            continue;
        }
        const Ticks quietUntil = soundEnd_.load() + closeWhenQuiet_;
        const Ticks now = clock.now();
        if (now < quietUntil) {
            // Woken once the silence would have lasted (a little after, so
            // that one wait is enough); later sound only moves the end on.
            keeperWoken_.wait_for(lock, std::chrono::microseconds((quietUntil - now) * 1'000'000 / ticksPerSecond + 1'000));
            continue;
        }
        lock.unlock();
        {
            std::lock_guard device(deviceMutex_);
            resting_.store(true);
            if (open_.load() && !muted_.load() && clock.now() >= soundEnd_.load() + closeWhenQuiet_) {
                close();
                quietClosings_.fetch_add(1, std::memory_order_relaxed);
            } else {
                resting_.store(false);
            }
        }
        lock.lock();
    }
}

void Speaker::soundComing(Ticks end) {
    if (end > soundEnd_.load()) soundEnd_.store(end);
    if (!resting_.load()) return;
    // The device was closed for the silence: open again, the clock stopped
    // until it runs, so that this sound is queued at the instant the game
    // meant and heard whole.
    const bool stopClock = !clock.paused();
    if (stopClock) clock.pause();
    {
        std::lock_guard lock(deviceMutex_);
        if (resting_.load()) {
            if (!muted_.load()) open();
            resting_.store(false);
        }
    }
    if (stopClock) clock.resume();
}

void Speaker::open() {
    // The window's video may be starting on the window's thread.
    std::lock_guard start(sdlStartMutex());
    failure.clear();
    StandardErrorHushed hushed(quiet_);
    if (!subsystemStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            failure = std::string("no audio driver could be started: ") + SDL_GetError();
            return;
        }
        subsystemStarted = true;
    }
    driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";

    SDL_AudioSpec want{};
    want.freq = outputRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = speakerBufferSamples;
    want.callback = &Speaker::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        failure = "the " + driver + " audio driver could not open a device: " + SDL_GetError();
        return;
    }
    rateHz = have.freq;
    bufferSamples = have.samples;
    // Asked once: SDL 2.26 leaves some of its memory behind at each asking.
    char* name = nullptr;
    SDL_AudioSpec deviceSpec{};
    if (!deviceLabel.empty()) {
    } else if (SDL_GetDefaultAudioInfo(&name, &deviceSpec, 0) == 0 && name) {
        deviceLabel = name;
        SDL_free(name);
    } else {
        deviceLabel = "the default device";
    }
    // The device's thread waits, paused, until this is done. Whatever the
    // ring still holds was queued before the sound went off: skipped (the
    // ring's reading side is ours while no callback runs).
    ringRead.store(ringWritten.load(std::memory_order_acquire), std::memory_order_release);
    anchored.restart(sampleAt(clock.now()) - speakerLatencySamples);
    open_.store(true);
    SDL_PauseAudioDevice(device, 0);
    waitForTheDevice();
    // The keeper times the silence from now on.
    { std::lock_guard lock(keeperMutex_); }
    keeperWoken_.notify_one();
}

// The driver stays started until the end: SDL 2.26 leaves some of its own
// memory behind each time its audio is started again.
void Speaker::close() {
    open_.store(false);
    if (device != 0) SDL_CloseAudioDevice(device);  // waits for a callback under way
    device = 0;
}

std::string Speaker::why() const {
    std::lock_guard lock(deviceMutex_);
    return failure;
}

void Speaker::waitForTheDevice() {
    // A device can take tens of milliseconds to start; a melody queued
    // before then would begin late and be caught up by cutting into it.
    const std::uint64_t before = tally.callbacks.load(std::memory_order_relaxed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (tally.callbacks.load(std::memory_order_relaxed) == before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

Speaker::~Speaker() {
    {
        std::lock_guard lock(keeperMutex_);
        stopping_ = true;
    }
    keeperWoken_.notify_one();
    if (keeper_.joinable()) keeper_.join();
    std::lock_guard lock(deviceMutex_);
    close();
    if (subsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Speaker::send(const Message& m) {
    // No device: the records of a muted game go nowhere.
    if (!open_.load(std::memory_order_acquire)) return;
    const std::size_t w = ringWritten.load(std::memory_order_relaxed);
    // A few places are kept for silence, so that endProgram is heard even
    // when the records have filled the ring.
    const std::size_t room = m.silence ? ringSize : ringSize - silenceReserve;
    if (w - ringRead.load(std::memory_order_acquire) >= room) {
        // The device has stopped taking sound (gone, or stalled): the game
        // goes on, silent, rather than wait for it.
        if (!m.silence) tally.recordsDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ring[w % ringSize] = m;
    ringWritten.store(w + 1, std::memory_order_release);
}

void Speaker::play(const SoundRecord& r) {
    soundComing(r.end());
    send({false, false, r, 0});
}

// Nothing sounds on a device closed for the silence.
void Speaker::silence(Ticks at) {
    if (!resting_.load()) send({true, false, {}, at});
}

// Rung at once: the audio thread adds it to its next buffer.
void Speaker::bell(Ticks at) {
    soundComing(at + bellTicks);
    send({false, true, {}, at});
}

void SpeakerBell::addTo(std::int16_t* out, std::size_t n) {
    constexpr int cycle = outputRateHz / bellHz;
    static_assert(cycle * bellHz == outputRateHz);
    // A third of the loudest tone.
    const int height = static_cast<int>(amplitudeForVolume(100) / 3);
    for (std::size_t i = 0; i < n && samplesLeft > 0; ++i, --samplesLeft) {
        const int v = out[i] + (phase < cycle / 2 ? height : -height);
        out[i] = static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
        phase = (phase + 1) % cycle;
    }
}

void Speaker::callback(void* self, std::uint8_t* stream, int bytes) {
    static_cast<Speaker*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                      static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
}

namespace {

// The control on the latency: the full 0.5% at 2 ms off, critically damped
// (it settles in about half a second without overshooting), on an error
// smoothed over 40 ms so that a device that takes its buffers unevenly does
// not shake the time line.
constexpr double proportionalGain = speakerMostCorrection / 96.0;                // per sample off
constexpr double integralGain = proportionalGain * proportionalGain / 4.0;       // per sample off, per sample
constexpr double smoothingSamples = 1'920.0;
// Played at most twice as fast to catch up: every tone keeps half its length.
constexpr double fastestCatchUp = 2.0;

}  // namespace

void AnchoredRenderer::restart(std::int64_t sample) {
    renderer.silence(0);
    renderer.moveTo(sample);
    smoothedError = 0.0;
    started = false;
}

void AnchoredRenderer::fill(std::int16_t* out, std::size_t n, Ticks now) {
    const std::int64_t present = sampleAt(now);
    const std::int64_t target = present - speakerLatencySamples;
    const double samples = double(n);

    // While no record is queued to play (every key wait, and the moments
    // the game is slower than its tones), follow the clock at once, so that
    // the device's own clock never drifts away from the game's: that
    // silence grows or shrinks, and no tone is cut into. The rests and gaps
    // the game asked for are played as long as they are, as tones are; a
    // device that drifts is followed in them by the rate below. The first
    // buffer starts where the first record does, if that is sooner: the
    // silence before it is the device's start, not the game's.
    bool anchored = false;
    const std::int64_t next = renderer.nextSample();
    const std::int64_t quietEnd = renderer.quietUntil();
    const std::int64_t freeUntil = started ? std::min(quietEnd, renderer.unscheduledUntil()) : quietEnd;
    if (quietEnd > next && freeUntil > next) {
        const std::int64_t to = std::clamp(target, std::min(renderer.quietSince(), next), freeUntil);
        if (to != next || !started) {
            renderer.moveTo(to);
            anchored = true;
        }
    }

    // How far behind the set latency the buffer starts (ahead if negative).
    const double error = double(target) - renderer.position();
    smoothedError = anchored || !started
                        ? error
                        : smoothedError + (error - smoothedError) * samples / (samples + smoothingSamples);
    started = true;
    double advance = 1.0;
    bool beyond = false;
    if (error > speakerCatchUpSamples) {
        advance = std::min(fastestCatchUp, 1.0 + speakerMostCorrection + (error - speakerCatchUpSamples) / samples);
        beyond = true;
    } else {
        const double wanted = proportionalGain * smoothedError + drift;
        advance = 1.0 + std::clamp(wanted, -speakerMostCorrection, speakerMostCorrection);
        // The integral stops at the limit, so that it is not wound up past
        // what can be played.
        drift = std::clamp(drift + integralGain * smoothedError * samples, -speakerMostCorrection,
                           speakerMostCorrection);
    }
    // Never work out a sample the game could still queue a record for: a
    // device that runs ahead has the sound drawn out instead. The rests and
    // gaps go at the same rate as the tones: a melody keeps its rhythm.
    const double room = std::max(0.0, (double(present - 1) - renderer.synthesisPosition()) / samples);
    if (advance > room) {
        advance = room;
        beyond = advance < 1.0 - speakerMostCorrection;
    }
    renderer.setAdvance(advance, advance, beyond);

    lastBufferStart = renderer.nextSample();
    counts.latestLagSamples = present - lastBufferStart;
    const auto lagError = static_cast<std::int64_t>(std::llround(error));
    if (std::abs(lagError) > std::abs(counts.worstLagErrorSamples)) counts.worstLagErrorSamples = lagError;
    renderer.render(out, n);

    ++counts.callbacks;
    counts.samplesRendered += n;
    counts.soundingSamples += static_cast<std::uint64_t>(
        std::count_if(out, out + n, [](std::int16_t v) { return v != 0; }));
    counts.lateRecords = renderer.lateRecords;
    counts.tonesCut = renderer.tonesShortened;
    counts.tonesLengthened = renderer.tonesLengthened;
    counts.skippedSamples = static_cast<std::uint64_t>(std::llround(renderer.samplesShortened()));
    counts.shortSamples = static_cast<std::uint64_t>(std::llround(renderer.samplesLengthened()));
    counts.rateCorrection = drift;
}

void Speaker::fill(std::int16_t* out, std::size_t n) {
    std::size_t r = ringRead.load(std::memory_order_relaxed);
    const std::size_t w = ringWritten.load(std::memory_order_acquire);
    for (; r != w; ++r) {
        const Message& m = ring[r % ringSize];
        if (m.bell) {
            bell_.ring();
        } else if (m.silence) {
            anchored.renderer.silence(m.at);
        } else {
            anchored.renderer.add(m.record);
            ++anchored.counts.recordsTaken;
        }
    }
    ringRead.store(r, std::memory_order_release);
    anchored.fill(out, n, clock.now());
    bell_.addTo(out, n);
    scaleToLevel(out, n, level());
    publish();
}

void scaleToLevel(std::int16_t* samples, std::size_t n, int level) {
    if (level >= 100) return;
    for (std::size_t i = 0; i < n; ++i) samples[i] = static_cast<std::int16_t>(samples[i] * level / 100);
}

void Speaker::setVolume(int volume) { volume_.store(std::clamp(volume, 0, 100)); }
void Speaker::setMuted(bool muted) {
    std::lock_guard lock(deviceMutex_);
    if (muted_.exchange(muted) == muted) return;
    resting_.store(false);
    if (muted) close();
    else open();
}

void Speaker::publish() {
    const SpeakerCounts& c = anchored.counts;
    tally.callbacks.store(c.callbacks, std::memory_order_relaxed);
    tally.samplesRendered.store(c.samplesRendered, std::memory_order_relaxed);
    tally.soundingSamples.store(c.soundingSamples, std::memory_order_relaxed);
    tally.recordsTaken.store(c.recordsTaken, std::memory_order_relaxed);
    tally.lateRecords.store(c.lateRecords, std::memory_order_relaxed);
    tally.shortSamples.store(c.shortSamples, std::memory_order_relaxed);
    tally.skippedSamples.store(c.skippedSamples, std::memory_order_relaxed);
    tally.tonesCut.store(c.tonesCut, std::memory_order_relaxed);
    tally.tonesLengthened.store(c.tonesLengthened, std::memory_order_relaxed);
    tally.latestLagSamples.store(c.latestLagSamples, std::memory_order_relaxed);
    tally.worstLagErrorSamples.store(c.worstLagErrorSamples, std::memory_order_relaxed);
    tally.rateCorrection.store(c.rateCorrection, std::memory_order_relaxed);
}

SpeakerCounts Speaker::counts() const {
    SpeakerCounts c;
    c.callbacks = tally.callbacks.load(std::memory_order_relaxed);
    c.samplesRendered = tally.samplesRendered.load(std::memory_order_relaxed);
    c.soundingSamples = tally.soundingSamples.load(std::memory_order_relaxed);
    c.recordsTaken = tally.recordsTaken.load(std::memory_order_relaxed);
    c.recordsDropped = tally.recordsDropped.load(std::memory_order_relaxed);
    c.lateRecords = tally.lateRecords.load(std::memory_order_relaxed);
    c.shortSamples = tally.shortSamples.load(std::memory_order_relaxed);
    c.skippedSamples = tally.skippedSamples.load(std::memory_order_relaxed);
    c.tonesCut = tally.tonesCut.load(std::memory_order_relaxed);
    c.tonesLengthened = tally.tonesLengthened.load(std::memory_order_relaxed);
    c.latestLagSamples = tally.latestLagSamples.load(std::memory_order_relaxed);
    c.worstLagErrorSamples = tally.worstLagErrorSamples.load(std::memory_order_relaxed);
    c.rateCorrection = tally.rateCorrection.load(std::memory_order_relaxed);
    c.quietClosings = quietClosings_.load(std::memory_order_relaxed);
    return c;
}

std::string Speaker::figures() const {
    const SpeakerCounts c = counts();
    const auto ms = [](double samples) { return 1000.0 * samples / outputRateHz; };
    char line[400];
    std::snprintf(line, sizeof line,
                  "Speaker: %llu records played, %llu late, %llu dropped; %llu tones cut (%.1f ms left out), "
                  "%llu drawn out (%.1f ms); latency %.1f ms, at worst %.1f ms off; correction %+.2f%% "
                  "(+: the device runs slow); closed %llu times in a silence",
                  static_cast<unsigned long long>(c.recordsTaken), static_cast<unsigned long long>(c.lateRecords),
                  static_cast<unsigned long long>(c.recordsDropped), static_cast<unsigned long long>(c.tonesCut),
                  ms(double(c.skippedSamples)), static_cast<unsigned long long>(c.tonesLengthened),
                  ms(double(c.shortSamples)), ms(double(speakerLatencySamples)),
                  ms(double(std::abs(c.worstLagErrorSamples))), 100.0 * c.rateCorrection,
                  static_cast<unsigned long long>(c.quietClosings));
    return line;
}

std::unique_ptr<SoundOutput> openSpeaker(const Options& options, RealTime& clock, std::string* why) {
    if (options.mute) {
        if (why) *why = "muted (--mute)";
        return nullptr;
    }
    auto speaker = std::make_unique<Speaker>(clock, options.volume, !options.verbose);
    if (!speaker->opened()) {
        if (why) *why = speaker->why();
        return nullptr;
    }
    return speaker;
}

std::string speakerFigures(const SoundOutput* output) {
    const auto* speaker = dynamic_cast<const Speaker*>(output);
    return speaker ? speaker->figures() : std::string();
}

}  // namespace gourdfray
