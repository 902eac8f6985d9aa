// The speaker on an SDL2 audio device. The game thread hands records over
// through a single-producer, single-consumer ring; SDL's audio thread takes
// them and renders the schedule a fixed latency behind the real clock. The
// callback never waits for the game, and the game never waits for the
// callback: a full ring drops records rather than block.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "console/host.h"
#include "platform/audio/audio.h"
#include "platform/audio/square_renderer.h"
#include "platform/realtime/real_time.h"
#include "platform/realtime/sound_keys.h"

namespace gourdfray {

inline constexpr int speakerBufferSamples = 240;  // 5 ms a callback
inline constexpr int speakerLatencySamples = 960; // 20 ms behind the clock

// How far the speaker bends the time line to follow a device's clock: 0.5%
// is under 9 cents, which nobody hears.
inline constexpr double speakerMostCorrection = 0.005;
// Only a device this far behind has sound left out (tones shortened) to
// catch up.
inline constexpr int speakerCatchUpSamples = 4'800;  // 100 ms
// After this long with nothing to play (a key wait, a prompt) the device is
// closed, and SDL's audio thread with it; the next sound opens it again.
inline constexpr auto speakerQuietBeforeClosing = std::chrono::milliseconds(1'500);

// What the audio thread has done, for the audio check, tests and benchmarks.
struct SpeakerCounts {
    std::uint64_t callbacks = 0;
    std::uint64_t samplesRendered = 0;
    std::uint64_t soundingSamples = 0;   // samples that were not silent
    std::uint64_t recordsTaken = 0;
    std::uint64_t recordsDropped = 0;    // the ring was full
    std::uint64_t lateRecords = 0;       // arrived after their first sample was rendered
    std::uint64_t shortSamples = 0;      // sound drawn out because the device ran ahead of the game
    std::uint64_t skippedSamples = 0;    // sound left out to catch up with a device far behind
    std::uint64_t tonesCut = 0;          // tones played shorter for that
    std::uint64_t tonesLengthened = 0;   // tones played longer for the device ahead
    std::int64_t latestLagSamples = 0;   // how far behind the clock the last buffer began
    std::int64_t worstLagErrorSamples = 0;  // the farthest that was from the set latency, either way
    double rateCorrection = 0.0;         // the device's drift as learnt: schedule per sample, less 1 (+: slow)
    std::uint64_t quietClosings = 0;     // the device closed for a silence, to be opened at the next sound
};

// The renderer as the device sees it: each buffer is rendered a fixed
// latency behind the clock. Plain code, on the audio thread only.
//
// A device's clock is never quite the steady clock, so the latency would
// wander. While no record is queued (every key wait) the output jumps back
// to the set latency at once. Through the game's sound, its rests and gaps
// included, the time line is played up to 0.5% faster or slower until the
// latency is back (a proportional-integral control on the latency measured
// at each buffer, smoothed over a few buffers, whose integral learns the
// device's own drift), so every note and every silence keeps its length
// within 0.5%; a steady device off its rate by more (SDL's disk driver runs
// 2.6% slow) lags more and more through a melody, and is put back in the
// key wait after it. Sound is drawn out (never silence put in) when the
// device runs ahead of the game, and played faster, tones and silences
// shorter but at their own pitch, once it lags more than 100 ms.
struct AnchoredRenderer {
    explicit AnchoredRenderer(int volume) : renderer(volume) {}
    // The next n samples for the device, at clock time `now`.
    void fill(std::int16_t* out, std::size_t n, Ticks now);

    // A device opened again: what was queued before is dropped, and the
    // first buffer starts at `sample` or at the first record queued after.
    void restart(std::int64_t sample);

    SquareRenderer renderer;
    SpeakerCounts counts;  // recordsTaken and recordsDropped are the Speaker's
    std::int64_t lastBufferStart = 0;  // the schedule's sample at the start of the last buffer

private:
    double smoothedError = 0.0;  // samples behind the set latency (+) or ahead (-)
    double drift = 0.0;          // the integral part: the device's drift as learnt
    bool started = false;
};

// The keyboard's bell on the speaker (bellHz for bellTicks, audio.h), added
// to what the schedule plays (saturating) before the level is applied, so
// that it is as loud as the volume says and silent while muted. At 48 kHz
// one cycle is exactly 60 samples: a plain square wave, with nothing to
// fold back but its own harmonics.
inline constexpr int bellSamples = static_cast<int>(sampleAt(bellTicks));
struct SpeakerBell {
    int samplesLeft = 0;
    int phase = 0;  // in samples, into the cycle
    void ring() {
        samplesLeft = bellSamples;
        phase = 0;
    }
    void addTo(std::int16_t* out, std::size_t n);
};

// The speaker's loudness as it is turned while the game plays: each sample
// rendered at full volume times level / 100.
void scaleToLevel(std::int16_t* samples, std::size_t n, int level);

class Speaker final : public SoundOutput {
public:
    // Opens the default device, unless `muted`; check opened() and why().
    // Quiet: the audio libraries' own complaints on standard error are kept
    // off the screen. Returns once the device has asked for its first sound
    // (200 ms at most), so that the game's first tone is not queued before
    // the device runs and is heard whole.
    //
    // Once nothing has been handed over to play for `closeWhenQuiet` the
    // device is closed, so that a key wait costs no wake-ups; the next
    // record or bell opens it again and waits for it to run, with the clock
    // stopped meanwhile, so that the sound is heard whole and the game's
    // time line does not move.
    Speaker(RealTime& clock, int volume, bool quiet = true, bool muted = false,
            std::chrono::milliseconds closeWhenQuiet = speakerQuietBeforeClosing);
    ~Speaker() override;
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // A device is open now (never while muted); or closed for a silence
    // and opened again at the next sound.
    bool opened() const { return open_.load() || resting_.load(); }
    // The device itself is open now (not closed for a silence).
    bool running() const { return open_.load(); }
    // Why the last opening failed; empty when it did not.
    std::string why() const;
    const std::string& driverName() const { return driver; }
    const std::string& deviceName() const { return deviceLabel; }
    int deviceRateHz() const { return rateHz; }
    int deviceBufferSamples() const { return bufferSamples; }

    void play(const SoundRecord& r) override;
    void silence(Ticks at) override;
    void bell(Ticks at) override;

    SpeakerCounts counts() const;
    // The figures above, for --verbose: late, dropped and cut, the latency
    // and the device's drift, on one line.
    std::string figures() const;

    // Turned while the game plays (the sound keys): the audio thread applies
    // the new level from its next buffer on. level() is 0 while muted.
    // Muting closes the device (SDL's audio thread and driver stop; the
    // records meanwhile are dropped); turning the sound on opens it again
    // and returns once it runs, so the next tone is heard whole. Either may
    // come from any one thread besides the game's.
    void setVolume(int volume);
    void setMuted(bool muted);
    int level() const { return muted_.load() ? 0 : volume_.load(); }
    // What the sound keys set (SoundKeys' callback).
    void apply(const SoundSetting& s) {
        setVolume(s.volume);
        setMuted(s.muted);
    }

private:
    struct Message {
        bool silence = false;
        bool bell = false;
        SoundRecord record;
        Ticks at = 0;
    };
    static constexpr std::size_t ringSize = 1024;
    static constexpr std::size_t silenceReserve = 8;

    static void callback(void* self, std::uint8_t* stream, int bytes);
    void open();
    void close();
    void waitForTheDevice();
    void fill(std::int16_t* out, std::size_t n);
    void publish();
    void send(const Message& m);
    // The game's thread: sound until `end` is coming; a device closed for
    // the silence is opened first.
    void soundComing(Ticks end);
    // The keeper's thread: closes the device once the silence has lasted.
    void keepWatch();

    RealTime& clock;
    const bool quiet_;
    AnchoredRenderer anchored;  // the audio thread's alone while the device runs
    SpeakerBell bell_;          // the audio thread's too
    std::unique_ptr<Message[]> ring;
    std::atomic<std::size_t> ringWritten{0};
    std::atomic<std::size_t> ringRead{0};

    mutable std::mutex deviceMutex_;  // over opening and closing, and what follows
    std::uint32_t device = 0;
    bool subsystemStarted = false;
    std::string failure;
    std::atomic<bool> open_{false};   // records are handed over only while it is
    std::string driver, deviceLabel;
    int rateHz = 0;
    int bufferSamples = 0;
    std::atomic<int> volume_;
    std::atomic<bool> muted_{false};

    // Closing the device in a silence: the keeper's thread waits for the
    // end of the last sound handed over, plus the quiet time, then closes
    // it. `resting_` is set before the keeper looks at `soundEnd_` and
    // `soundEnd_` before the game looks at `resting_`, so a record is
    // either seen by the keeper (no closing) or finds the device resting
    // (and opens it): none is put into a ring that is about to close.
    const Ticks closeWhenQuiet_;
    std::atomic<Ticks> soundEnd_{0};
    std::atomic<bool> resting_{false};  // closed for a silence (under deviceMutex_ when set)
    std::atomic<std::uint64_t> quietClosings_{0};
    std::mutex keeperMutex_;
    std::condition_variable keeperWoken_;
    bool stopping_ = false;  // under keeperMutex_
    std::thread keeper_;

    struct AtomicCounts {
        std::atomic<std::uint64_t> callbacks{0}, samplesRendered{0}, soundingSamples{0},
            recordsTaken{0}, recordsDropped{0}, lateRecords{0}, shortSamples{0}, skippedSamples{0},
            tonesCut{0}, tonesLengthened{0};
        std::atomic<std::int64_t> latestLagSamples{0}, worstLagErrorSamples{0};
        std::atomic<double> rateCorrection{0.0};
    } tally;
};

}  // namespace gourdfray
