// What SDL's disk audio driver wrote, read back as the game's own 16-bit
// mono samples at 48 kHz. SDL 2's driver writes the format the game asked
// for; SDL 3's, under SDL 2's interface (sdl2-compat), opens its device in
// a format of its own (stereo, say), converts to it, and names it on
// stderr when it opens: "format=S16LE channels=2 freq=48000". The format
// SDL hands back to the game stays the one asked for, so only that line
// tells.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace gourdfray::testing {

struct DiskAudioFormat {
    std::string format = "S16LE";
    int channels = 1;
    int rateHz = 48'000;
};

// The last opening's format in `log` (the device is opened again after
// Alt+M), else the one the game asks for.
inline DiskAudioFormat diskAudioFormatIn(const std::string& log) {
    DiskAudioFormat f;
    static const std::regex opened(R"(format=([A-Z0-9]+) channels=([0-9]+) freq=([0-9]+))");
    for (auto m = std::sregex_iterator(log.begin(), log.end(), opened); m != std::sregex_iterator(); ++m) {
        f.format = (*m)[1];
        f.channels = std::stoi((*m)[2]);
        f.rateHz = std::stoi((*m)[3]);
    }
    return f;
}

inline std::size_t bytesPerSample(const std::string& format) {
    if (format == "S16LE") return 2;
    if (format == "S32LE" || format == "F32LE") return 4;
    return 0;
}

// The first channel, as 16-bit samples at 48 kHz (the nearest sample, for a
// device at another rate). Empty for a format not read here.
inline std::vector<std::int16_t> diskAudioSamples(const std::string& raw, const DiskAudioFormat& f) {
    const std::size_t size = bytesPerSample(f.format);
    if (size == 0 || f.channels < 1 || f.rateHz < 1) return {};
    const std::size_t frame = size * static_cast<std::size_t>(f.channels);
    const std::size_t frames = raw.size() / frame;
    const auto byte = [&](std::size_t at) { return std::uint32_t(std::uint8_t(raw[at])); };
    std::vector<std::int16_t> first(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t at = i * frame;
        if (f.format == "S16LE") {
            first[i] = static_cast<std::int16_t>(byte(at) | byte(at + 1) << 8);
            continue;
        }
        const std::uint32_t word = byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
        if (f.format == "S32LE") {
            first[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(word) >> 16);
        } else {
            float v;
            std::memcpy(&v, &word, sizeof v);
            first[i] = static_cast<std::int16_t>(v >= 1.0f ? 32767 : v <= -1.0f ? -32768 : std::lround(v * 32767.0f));
        }
    }
    if (f.rateHz == 48'000) return first;
    std::vector<std::int16_t> at48(static_cast<std::size_t>(std::uint64_t(frames) * 48'000 / f.rateHz));
    for (std::size_t i = 0; i < at48.size(); ++i) at48[i] = first[std::uint64_t(i) * f.rateHz / 48'000];
    return at48;
}

}  // namespace gourdfray::testing
