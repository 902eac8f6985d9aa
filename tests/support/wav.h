// A recorded WAV read back and measured against the schedule it was
// rendered from: record boundaries to the sample, frequencies, silence.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/host.h"
#include "platform/audio/square_renderer.h"

namespace gourdfray::testing {

struct Wav {
    std::vector<std::uint8_t> bytes;
    std::vector<std::int16_t> samples;  // everything after the 44-byte header

    std::uint32_t field(std::size_t at, int size) const {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i) v = (v << 8) | bytes.at(at + i);
        return v;
    }
    std::string tag(std::size_t at) const { return std::string(bytes.begin() + at, bytes.begin() + at + 4); }
};

// The runs of sound, each ended by at least 1 ms of silence (or by the end
// of the recording), and the silence after each but the last: a note and
// its gap.
struct SoundRuns {
    std::vector<std::size_t> sounding, quiet;
};

inline SoundRuns runsOf(const std::vector<std::int16_t>& s) {
    SoundRuns runs;
    std::size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    while (i < s.size()) {
        const std::size_t from = i;
        std::size_t lastSound = i;
        for (std::size_t quiet = 0; i < s.size() && quiet < 48; ++i) {
            quiet = s[i] == 0 ? quiet + 1 : 0;
            if (s[i] != 0) lastSound = i;
        }
        runs.sounding.push_back(lastSound + 1 - from);
        while (i < s.size() && s[i] == 0) ++i;
        if (i < s.size()) runs.quiet.push_back(i - lastSound - 1);
    }
    return runs;
}

// The lengths of the runs of sound alone.
inline std::vector<std::size_t> soundingRuns(const std::vector<std::int16_t>& s) { return runsOf(s).sounding; }

inline Wav readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Wav w;
    w.bytes.assign(std::istreambuf_iterator<char>(in), {});
    for (std::size_t i = 44; i + 1 < w.bytes.size(); i += 2)
        w.samples.push_back(static_cast<std::int16_t>(w.bytes[i] | (w.bytes[i + 1] << 8)));
    return w;
}

// Where edges cross zero, to a fraction of a sample.
inline std::vector<double> crossings(const std::vector<std::int16_t>& s, std::int64_t from, std::int64_t to) {
    std::vector<double> at;
    for (std::int64_t i = from; i + 1 < to; ++i) {
        const double a = s[i], b = s[i + 1];
        if ((a > 0 && b <= 0) || (a < 0 && b >= 0)) at.push_back(double(i) + a / (a - b));
    }
    return at;
}

// Measures the samples against the records: silence where the schedule is
// silent, each boundary next to silence within one sample of its place,
// tones that follow each other with no silence between, every tone of 20 ms
// or more at the timer chip's frequency within 0.1%.
inline void expectSamplesFollow(const std::vector<std::int16_t>& s, const std::vector<SoundRecord>& played,
                                int wantFrequencies, int wantBoundaries) {
    ASSERT_FALSE(played.empty());
    ASSERT_GE(std::int64_t(s.size()), sampleAt(played.back().end()));
    const auto size = std::int64_t(s.size());
    auto silent = [](SoundKind k) { return k != SoundKind::Tone; };
    auto firstSounding = [&](std::int64_t from) {
        from = std::max<std::int64_t>(from, 0);
        while (from < size && s[from] == 0) ++from;
        return from;
    };
    auto firstSilent = [&](std::int64_t from) {
        from = std::max<std::int64_t>(from, 0);
        while (from < size && s[from] != 0) ++from;
        return from;
    };

    int measuredFrequencies = 0, measuredBoundaries = 0;
    for (std::size_t i = 0; i < played.size(); ++i) {
        const SoundRecord& r = played[i];
        SCOPED_TRACE(::testing::Message() << "record " << i << ": " << r.frequencyHz << " Hz at tick "
                                          << r.start);
        const std::int64_t b0 = sampleAt(r.start), b1 = sampleAt(r.end());
        const bool silentBefore = i == 0 || silent(played[i - 1].kind) || played[i - 1].end() != r.start;
        const bool silentAfter =
            i + 1 == played.size() || silent(played[i + 1].kind) || played[i + 1].start != r.end();
        if (silent(r.kind)) {
            for (std::int64_t k = b0 + 1; k < b1 - 1; ++k) ASSERT_EQ(s[k], 0) << "sample " << k;
            continue;
        }
        if (silentBefore) {
            EXPECT_NEAR(double(firstSounding(b0 - 3)), double(b0), 1.0);
            ++measuredBoundaries;
        }
        if (silentAfter) {
            EXPECT_NEAR(double(firstSilent(b1 - 3)), double(b1), 1.0);
            ++measuredBoundaries;
        } else {
            // A join: no silence between the two tones.
            for (std::int64_t k = std::max<std::int64_t>(b1 - 40, 0); k + 1 < std::min(b1 + 40, size); ++k)
                EXPECT_FALSE(s[k] == 0 && s[k + 1] == 0) << "sample " << k;
        }
        if (r.end() - r.start >= ticksPerSecond / 50) {
            const auto at = crossings(s, b0 + 20, b1 - 20);
            ASSERT_GE(at.size(), 3u);
            const double hz = (at.size() - 1) / (2.0 * (at.back() - at.front())) * outputRateHz;
            const double exact = double(ticksPerSecond) / double(ticksPerSecond / r.frequencyHz);
            EXPECT_NEAR(hz / exact, 1.0, 0.001) << hz << " Hz measured";
            ++measuredFrequencies;
        }
    }
    // No sample jumps out of the wave's own overshoot.
    const double ceiling = 1.5 * amplitudeForVolume(40);  // joins ring a little more
    for (std::size_t k = 0; k < s.size(); ++k) ASSERT_LE(std::abs(double(s[k])), ceiling) << k;
    // The schedule must really have exercised the checks.
    EXPECT_GE(measuredFrequencies, wantFrequencies);
    EXPECT_GE(measuredBoundaries, wantBoundaries);
    // Before the first record and after the last, silence.
    for (std::int64_t k = 0; k < sampleAt(played.front().start); ++k) ASSERT_EQ(s[k], 0);
    for (std::size_t k = sampleAt(played.back().end()) + 1; k < s.size(); ++k) ASSERT_EQ(s[k], 0);
}

}  // namespace gourdfray::testing
