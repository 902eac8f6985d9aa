// A recorded WAV read back for measuring: its bytes, its samples, and where
// the wave crosses zero.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

inline Wav readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Wav w;
    w.bytes.assign(std::istreambuf_iterator<char>(in), {});
    for (std::size_t i = 44; i + 1 < w.bytes.size(); i += 2)
        w.samples.push_back(static_cast<std::int16_t>(w.bytes[i] | (w.bytes[i + 1] << 8)));
    return w;
}

// The first sample from `from` on that sounds, or that is silent (the end
// of the samples if there is none).
inline std::int64_t firstSounding(const std::vector<std::int16_t>& s, std::int64_t from) {
    while (from < std::int64_t(s.size()) && s[from] == 0) ++from;
    return from;
}
inline std::int64_t firstSilent(const std::vector<std::int16_t>& s, std::int64_t from) {
    while (from < std::int64_t(s.size()) && s[from] != 0) ++from;
    return from;
}

// Where edges cross zero between samples `from` and `to`, to a fraction of a
// sample.
inline std::vector<double> crossings(const std::vector<std::int16_t>& s, std::int64_t from, std::int64_t to) {
    std::vector<double> at;
    for (std::int64_t i = from; i + 1 < to; ++i) {
        const double a = s[i], b = s[i + 1];
        if ((a > 0 && b <= 0) || (a < 0 && b >= 0)) at.push_back(double(i) + a / (a - b));
    }
    return at;
}

// The frequency of a square wave from its zero crossings: two a cycle.
inline double crossingHz(const std::vector<double>& at, int rateHz) {
    return (double(at.size()) - 1) / (2.0 * (at.back() - at.front())) * rateHz;
}

}  // namespace gourdfray::testing
