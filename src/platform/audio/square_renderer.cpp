#include "platform/audio/square_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace gourdfray {

namespace {

constexpr int H = SquareRenderer::lookaheadSamples;
constexpr int stepsPerSample = 512;  // resolution of the step table
constexpr double cutoff = 0.44;      // cycles a sample: 21.1 kHz at 48 kHz
constexpr double kaiserBeta = 7.0;   // about 70 dB down in the stop band

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// What a band-limited unit step at 0 differs from the plain one by, at x
// samples from it: zero beyond H samples either side. The table holds the
// smooth band-limited step; the plain step's jump is taken off at lookup.
// A plain array, with nothing to free at exit: an audio thread that still
// renders while the program ends reads it to the last.
struct StepResidual {
    static constexpr int n = 2 * H * stepsPerSample + 1;
    std::array<float, n> table;  // x = -H ... H in 1/stepsPerSample

    StepResidual() {
        constexpr int fine = 8;  // integrate finer than the table
        const double dx = 1.0 / (stepsPerSample * fine);
        auto kernel = [](double x) {
            const double t = x / H;
            if (t <= -1.0 || t >= 1.0) return 0.0;
            const double w = besselI0(kaiserBeta * std::sqrt(1.0 - t * t)) / besselI0(kaiserBeta);
            const double a = 2.0 * std::numbers::pi * cutoff * x;
            return 2.0 * cutoff * (x == 0.0 ? 1.0 : std::sin(a) / a) * w;
        };
        std::vector<double> integral(n, 0.0);
        double sum = 0.0, previous = kernel(-H);
        for (int i = 1; i < n; ++i) {
            for (int f = 1; f <= fine; ++f) {
                const double x = -H + ((i - 1) * fine + f) * dx;
                const double k = kernel(x);
                sum += 0.5 * (previous + k) * dx;
                previous = k;
            }
            integral[i] = sum;
        }
        for (int i = 0; i < n; ++i) table[i] = static_cast<float>(integral[i] / sum);
        table.front() = 0.0f;
        table.back() = 1.0f;
    }

    // x >= 0 is after the step: the plain signal has already jumped there.
    float at(double x) const {
        const double p = (x + H) * stepsPerSample;
        if (p <= 0.0 || p >= double(table.size() - 1)) return 0.0f;
        const auto i = static_cast<std::size_t>(p);
        const float f = static_cast<float>(p - double(i));
        return table[i] + (table[i + 1] - table[i]) * f - (x >= 0.0 ? 1.0f : 0.0f);
    }
};

const StepResidual& stepResidual() {
    static const StepResidual residual;
    return residual;
}

}  // namespace

SquareRenderer::SquareRenderer(int volume) : amplitude(amplitudeForVolume(volume)) { stepResidual(); }

void SquareRenderer::add(const SoundRecord& record) {
    Part part{sampleAt(record.start), sampleAt(record.end()), 0.0};
    if (part.endSample <= part.startSample) return;  // shorter than a sample
    if (record.kind == SoundKind::Tone && record.frequencyHz > 0) {
        const double hz = speakerHz(record.frequencyHz);
        if (hz <= highestCarriedHz) part.cyclesPerSample = hz / outputRateHz;
    }
    if (part.startSample < synthesizedUntil) {
        ++lateRecords;
        if (part.endSample <= synthesizedUntil) return;
    }
    records.push_back(part);
}

void SquareRenderer::silence(Ticks at) {
    const std::int64_t cut = sampleAt(at);
    while (!records.empty() && records.back().startSample >= cut) records.pop_back();
    if (!records.empty() && records.back().endSample > cut) records.back().endSample = cut;
    // Samples already worked out ahead of the output fall silent too.
    for (std::int64_t k = outputAt; k < synthesisAt; ++k)
        if ((positions[slot(k)] >> positionBits) >= cut) sounding[slot(k)] = false;
    if (lastSoundingSample >= cut) lastSoundingSample = cut - 1;
}

std::int64_t SquareRenderer::scheduleEnd() const {
    const std::int64_t next = nextSample();
    return records.empty() ? next : std::max(next, records.back().endSample);
}

std::int64_t SquareRenderer::quietUntil() const {
    const std::int64_t next = nextSample();
    if (lastSoundingSample >= next) return next;
    for (const Part& p : records)
        if (p.cyclesPerSample > 0.0) return std::max(next, p.startSample);
    return std::numeric_limits<std::int64_t>::max();
}

std::int64_t SquareRenderer::unscheduledUntil() const {
    const std::int64_t next = nextSample();
    for (const Part& p : records)
        if (p.endSample > next) return std::max(next, p.startSample);
    return std::numeric_limits<std::int64_t>::max();
}

void SquareRenderer::setAdvance(double whileSounding, double whileSilent, bool beyondCorrection) {
    soundingAdvance = std::max<Position>(0, std::llround(whileSounding * double(positionOne)));
    silentAdvance = std::max<Position>(0, std::llround(whileSilent * double(positionOne)));
    countAltered = beyondCorrection && soundingAdvance != positionOne;
}

void SquareRenderer::moveTo(std::int64_t sample) { jumpTo(sample * positionOne); }

void SquareRenderer::jumpTo(Position p) {
    level.fill(0.0f);
    sounding.fill(false);
    synthesisAt = outputAt;
    synthesisPos = p;
    const std::int64_t sample = p >> positionBits;
    synthesizedUntil = sample;
    while (!records.empty() && records.front().endSample <= sample) records.pop_front();
    wasSounding = false;
    if (lastSoundingSample >= sample) lastSoundingSample = sample - 1;
}

void SquareRenderer::addStep(double samplesBefore, double height) {
    // Rounding can put an edge that was due at the sample before on this one.
    samplesBefore = std::clamp(samplesBefore, 0.0, 1.0 - 1e-9);
    const StepResidual& residual = stepResidual();
    const std::int64_t m = synthesisAt;
    for (std::int64_t k = std::max(outputAt, m - H); k <= m + H; ++k)
        level[slot(k)] += static_cast<float>(height * residual.at(double(k - m) + samplesBefore));
}

void SquareRenderer::synthesizeOne() {
    const std::int64_t m = synthesisAt;
    const std::int64_t at = synthesisPos >> positionBits;  // the schedule's sample
    while (!records.empty() && records.front().endSample <= at) records.pop_front();
    const bool on = !records.empty() && records.front().startSample <= at &&
                    records.front().cyclesPerSample > 0.0;
    sounding[slot(m)] = on;
    positions[slot(m)] = synthesisPos;
    if (on) {
        Part& part = records.front();
        // The pitch is the tone's own whatever the advance: the phase moves
        // by the tone's cycles per sample handed out.
        const double step = part.cyclesPerSample;
        if (!wasSounding) {
            phase = 0.0;  // a tone after silence starts on a rising edge
        } else {
            // At most one edge a sample: every carried tone is below half the rate.
            const double before = phase;
            phase += step;
            if (before < 0.5 && phase >= 0.5) {
                addStep((phase - 0.5) / step, -2.0);
            } else if (phase >= 1.0) {
                phase -= 1.0;
                addStep(phase / step, 2.0);
            }
        }
        level[slot(m)] += phase < 0.5 ? 1.0f : -1.0f;
        lastSoundingSample = at;
        if (countAltered) {
            const bool shorter = soundingAdvance > positionOne;
            if (!part.altered) {
                part.altered = true;
                ++(shorter ? tonesShortened : tonesLengthened);
            }
            (shorter ? shortenedBy : lengthenedBy) += std::abs(soundingAdvance - positionOne);
        }
    }
    wasSounding = on;
    synthesizedUntil = std::max(synthesizedUntil, at + 1);
    synthesisPos += on ? soundingAdvance : silentAdvance;
    ++synthesisAt;
}

void SquareRenderer::render(std::int16_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (records.empty() && lastSoundingSample < nextSample()) {
            // Nothing to come: silence, quickly.
            const auto quiet = static_cast<std::int64_t>(n - i);
            std::fill(out + i, out + n, std::int16_t{0});
            const Position to = nextPosition() + quiet * silentAdvance;
            outputAt += quiet;
            jumpTo(to);
            return;
        }
        while (synthesisAt <= outputAt + H) synthesizeOne();
        const std::size_t s = slot(outputAt);
        double v = sounding[s] ? amplitude * level[s] : 0.0;
        v = std::clamp(v, -32'768.0, 32'767.0);
        out[i] = static_cast<std::int16_t>(std::lround(v));
        level[s] = 0.0f;
        sounding[s] = false;
        ++outputAt;
    }
}

}  // namespace gourdfray
