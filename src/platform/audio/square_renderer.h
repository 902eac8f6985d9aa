// The schedule turned into samples: band-limited square waves at the
// speaker's own frequencies, records joined on the exact sample. The same
// renderer feeds the audio device and the WAV writer, so a recording sounds
// like the game did.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>

#include "console/host.h"

namespace gourdfray {

inline constexpr int outputRateHz = 48'000;

// Tones played above this are silent: their edges could not be carried
// without folding back into the audible band.
inline constexpr double highestCarriedHz = 20'000.0;

// The sample a time falls in: floor(ticks x 48,000 / 1,193,180), in
// integers, so consecutive records meet on the same sample and nothing
// drifts over a long game. Whole seconds and the ticks left over are
// scaled apart (a second is exactly 48,000 samples), so that the product
// stays inside 64 bits for every time there is.
constexpr std::int64_t sampleAt(Ticks t) {
    std::int64_t seconds = t / ticksPerSecond;
    std::int64_t rest = t % ticksPerSecond;
    if (rest < 0) {
        --seconds;
        rest += ticksPerSecond;
    }
    return seconds * outputRateHz + rest * outputRateHz / ticksPerSecond;
}

// The frequency the speaker really plays for f hertz: the timer chip divides
// its clock by a whole number.
constexpr double speakerHz(int frequencyHz) {
    return double(ticksPerSecond) / double(ticksPerSecond / frequencyHz);
}

// 0 to 100. At 100 the wave still stays below full scale: a band-limited
// square overshoots its edges by 18%, and one whose harmonics are all cut
// off (above 8 kHz) is a sine 4/pi as high.
constexpr double amplitudeForVolume(int volume) { return 0.75 * 32'767.0 * volume / 100.0; }

struct SquareRenderer {
    // Each edge of the square is a band-limited step spread over this many
    // samples either side of it; the renderer reads the schedule this far
    // ahead of the samples it hands out.
    static constexpr int lookaheadSamples = 16;

    // Works out the band-limited step once for all renderers, if no renderer
    // has yet: it takes tens of milliseconds, which must not fall on the
    // audio thread when the first tone comes.
    explicit SquareRenderer(int volume = 40);

    // Records come in time order. One that starts before the samples already
    // worked out is played from there on and counted in lateRecords.
    void add(const SoundRecord& record);
    // Everything from `at` on falls silent.
    void silence(Ticks at);
    // The next n samples, from position() on.
    void render(std::int16_t* out, std::size_t n);
    // Jumps to `sample`, dropping what lies before it (re-anchoring).
    void moveTo(std::int64_t sample);

    // How much of the schedule each sample worked out from now on plays,
    // while a tone sounds and while it is silent: 1 (the default) is the
    // schedule as it is; a little more or less follows an audio device whose
    // clock runs slow or fast. Only the time line moves faster or slower:
    // tones keep their pitch and their phase, so a tone comes out a little
    // shorter or longer and nothing clicks. With `beyondCorrection` the
    // tones so played are counted in tonesShortened or tonesLengthened, and
    // the time taken off or added in sampleUnitsShortened or ...Lengthened.
    void setAdvance(double whileSounding, double whileSilent, bool beyondCorrection = false);

    // The schedule's sample the next sample handed out plays, and the same
    // with its fraction.
    std::int64_t nextSample() const { return nextPosition() >> positionBits; }
    double position() const { return double(nextPosition()) / double(positionOne); }
    // Where the samples worked out ahead of the output have got to.
    double synthesisPosition() const { return double(synthesisPos) / double(positionOne); }
    // The first sample from nextSample() on that will sound: where the
    // output may be moved to without cutting into a tone. The largest
    // sample there is when nothing is queued to sound.
    std::int64_t quietUntil() const;
    // Just after the last sample that sounded.
    std::int64_t quietSince() const { return lastSoundingSample + 1; }
    // The first sample from nextSample() on that a record covers, sounding
    // or not: up to there the silence is no record's (nextSample() itself
    // inside a record, the largest sample there is when none is queued).
    std::int64_t unscheduledUntil() const;
    // Where the last record ends (nextSample() if nothing is queued).
    std::int64_t scheduleEnd() const;

    std::uint64_t lateRecords = 0;
    std::uint64_t tonesShortened = 0;
    std::uint64_t tonesLengthened = 0;
    double samplesShortened() const { return double(shortenedBy) / double(positionOne); }
    double samplesLengthened() const { return double(lengthenedBy) / double(positionOne); }

private:
    // Schedule positions in 1/2^20 of a sample: with an advance of exactly 1
    // they stay whole samples, so the WAV writer renders as before.
    using Position = std::int64_t;
    static constexpr int positionBits = 20;
    static constexpr Position positionOne = Position{1} << positionBits;

    struct Part {
        std::int64_t startSample;
        std::int64_t endSample;
        double cyclesPerSample;  // 0 for silence
        bool altered = false;    // counted in tonesShortened or tonesLengthened
    };
    static constexpr std::size_t ringSize = 64;
    static_assert(ringSize >= 2 * lookaheadSamples + 2 && (ringSize & (ringSize - 1)) == 0);

    Position nextPosition() const { return outputAt < synthesisAt ? positions[slot(outputAt)] : synthesisPos; }
    void jumpTo(Position p);
    void synthesizeOne();
    void addStep(double samplesBefore, double height);
    static std::size_t slot(std::int64_t index) { return static_cast<std::size_t>(index) & (ringSize - 1); }

    double amplitude;
    std::deque<Part> records;
    std::array<float, ringSize> level{};
    std::array<bool, ringSize> sounding{};
    std::array<Position, ringSize> positions{};  // of each sample worked out ahead
    // Samples are counted as they are handed out; the ring is indexed by that.
    std::int64_t outputAt = 0;     // next sample handed out
    std::int64_t synthesisAt = 0;  // next sample worked out, up to lookaheadSamples ahead
    Position synthesisPos = 0;     // the schedule's position of sample synthesisAt
    std::int64_t synthesizedUntil = 0;  // just after the schedule's last sample worked out
    Position soundingAdvance = positionOne;
    Position silentAdvance = positionOne;
    bool countAltered = false;
    Position shortenedBy = 0, lengthenedBy = 0;
    std::int64_t lastSoundingSample = std::numeric_limits<std::int64_t>::min();
    bool wasSounding = false;
    double phase = 0.0;  // in cycles; the first half of a cycle is high
};

}  // namespace gourdfray
