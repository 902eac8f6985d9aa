#include "platform/audio/speaker.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/audio/audio.h"

namespace gourdfray {

namespace {

// Sound libraries (ALSA above all) print to standard error while SDL tries
// them one after another; on the game's screen that is only clutter, and the
// reason SDL gives is kept anyway.
struct StandardErrorHushed {
    int saved = -1;
    explicit StandardErrorHushed(bool on) {
        if (!on) return;
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (saved < 0 || null < 0) {
            if (null >= 0) close(null);
            return;
        }
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~StandardErrorHushed() {
        if (saved < 0) return;
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
};

}  // namespace

Speaker::Speaker(RealTime& c, int volume, bool quiet)
    : clock(c), anchored(100), ring(std::make_unique<Message[]>(ringSize)), volume_(volume) {
    StandardErrorHushed hushed(quiet);
    // The front end handles Ctrl+C and friends itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        failure = std::string("no audio driver could be started: ") + SDL_GetError();
        return;
    }
    subsystemStarted = true;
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
    char* name = nullptr;
    SDL_AudioSpec deviceSpec{};
    if (SDL_GetDefaultAudioInfo(&name, &deviceSpec, 0) == 0 && name) {
        deviceLabel = name;
        SDL_free(name);
    } else {
        deviceLabel = "the default device";
    }
    SDL_PauseAudioDevice(device, 0);
}

Speaker::~Speaker() {
    if (device != 0) SDL_CloseAudioDevice(device);  // waits for a callback under way
    if (subsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Speaker::send(const Message& m) {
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

void Speaker::play(const SoundRecord& r) { send({false, r, 0}); }

void Speaker::silence(Ticks at) { send({true, {}, at}); }

void Speaker::callback(void* self, std::uint8_t* stream, int bytes) {
    static_cast<Speaker*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                      static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
}

void AnchoredRenderer::fill(std::int16_t* out, std::size_t n, Ticks now) {
    const std::int64_t present = sampleAt(now);
    const std::int64_t target = present - speakerLatencySamples;
    // While nothing sounds, follow the clock, so that the device's own clock
    // never drifts away from the game's: the silence grows or shrinks a
    // little, and no tone is cut into. And catch up after a stall.
    const std::int64_t quietEnd = renderer.quietUntil();
    if (quietEnd > renderer.nextSample())
        renderer.moveTo(std::clamp(target, std::min(renderer.quietSince(), renderer.nextSample()), quietEnd));
    else if (renderer.nextSample() < target - speakerLatencySamples) {
        counts.skippedSamples += static_cast<std::uint64_t>(target - renderer.nextSample());
        renderer.moveTo(target);
    }

    // Never work out a sample the game could still queue a record for.
    const std::int64_t room = present - SquareRenderer::lookaheadSamples - 1 - renderer.nextSample();
    const auto ready = static_cast<std::size_t>(std::clamp<std::int64_t>(room, 0, std::int64_t(n)));
    const bool quiet = renderer.quietUntil() >= renderer.nextSample() + std::int64_t(n);
    lastBufferStart = renderer.nextSample();
    counts.latestLagSamples = present - lastBufferStart;
    renderer.render(out, ready);
    std::fill(out + ready, out + n, std::int16_t{0});

    ++counts.callbacks;
    counts.samplesRendered += ready;
    counts.soundingSamples += static_cast<std::uint64_t>(
        std::count_if(out, out + ready, [](std::int16_t v) { return v != 0; }));
    if (!quiet) counts.shortSamples += n - ready;
    counts.lateRecords = renderer.lateRecords;
}

void Speaker::fill(std::int16_t* out, std::size_t n) {
    std::size_t r = ringRead.load(std::memory_order_relaxed);
    const std::size_t w = ringWritten.load(std::memory_order_acquire);
    for (; r != w; ++r) {
        const Message& m = ring[r % ringSize];
        if (m.silence) {
            anchored.renderer.silence(m.at);
        } else {
            anchored.renderer.add(m.record);
            ++anchored.counts.recordsTaken;
        }
    }
    ringRead.store(r, std::memory_order_release);
    anchored.fill(out, n, clock.now());
    scaleToLevel(out, n, level());
    publish();
}

void scaleToLevel(std::int16_t* samples, std::size_t n, int level) {
    if (level >= 100) return;
    for (std::size_t i = 0; i < n; ++i) samples[i] = static_cast<std::int16_t>(samples[i] * level / 100);
}

void Speaker::setVolume(int volume) { volume_.store(std::clamp(volume, 0, 100)); }
void Speaker::setMuted(bool muted) { muted_.store(muted); }

void Speaker::publish() {
    const SpeakerCounts& c = anchored.counts;
    tally.callbacks.store(c.callbacks, std::memory_order_relaxed);
    tally.samplesRendered.store(c.samplesRendered, std::memory_order_relaxed);
    tally.soundingSamples.store(c.soundingSamples, std::memory_order_relaxed);
    tally.recordsTaken.store(c.recordsTaken, std::memory_order_relaxed);
    tally.lateRecords.store(c.lateRecords, std::memory_order_relaxed);
    tally.shortSamples.store(c.shortSamples, std::memory_order_relaxed);
    tally.skippedSamples.store(c.skippedSamples, std::memory_order_relaxed);
    tally.latestLagSamples.store(c.latestLagSamples, std::memory_order_relaxed);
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
    c.latestLagSamples = tally.latestLagSamples.load(std::memory_order_relaxed);
    return c;
}

std::unique_ptr<SoundOutput> openSpeaker(const Options& options, RealTime& clock, std::string* why) {
    if (options.mute) {
        if (why) *why = "muted (--mute)";
        return nullptr;
    }
    auto speaker = std::make_unique<Speaker>(clock, options.volume);
    if (!speaker->opened()) {
        if (why) *why = speaker->why();
        return nullptr;
    }
    return speaker;
}

}  // namespace gourdfray
