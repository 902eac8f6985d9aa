// The two file outputs: the WAV recording and the sound log, and the fan-out
// that feeds several outputs at once.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/square_renderer.h"

namespace gourdfray {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openForWriting(const std::string& path, std::string& error) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) error = "cannot write " + path + ": " + std::strerror(errno);
    return f;
}

void putLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The 44-byte header of a PCM WAV holding `dataBytes` of samples.
std::array<std::uint8_t, 44> wavHeader(std::uint32_t dataBytes) {
    std::array<std::uint8_t, 44> h{};
    std::memcpy(&h[0], "RIFF", 4);
    putLittleEndian(&h[4], 36 + dataBytes, 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    putLittleEndian(&h[16], 16, 4);                 // size of the format chunk
    putLittleEndian(&h[20], 1, 2);                  // PCM
    putLittleEndian(&h[22], 1, 2);                  // mono
    putLittleEndian(&h[24], outputRateHz, 4);
    putLittleEndian(&h[28], outputRateHz * 2, 4);   // bytes a second
    putLittleEndian(&h[32], 2, 2);                  // bytes a sample
    putLittleEndian(&h[34], 16, 2);                 // bits a sample
    std::memcpy(&h[36], "data", 4);
    putLittleEndian(&h[40], dataBytes, 4);
    return h;
}

class WavOutput final : public SoundOutput {
public:
    WavOutput(File f, TimeSource& t, int volume) : file(std::move(f)), time(t), renderer(volume) {
        writeHeader();
    }
    ~WavOutput() override {
        renderUpTo(renderer.scheduleEnd() + SquareRenderer::lookaheadSamples + 1);
        flush();
    }

    void play(const SoundRecord& r) override {
        // Records are handed over at the game clock's present; nothing
        // queued later can start before it.
        renderUpTo(sampleAt(time.now()));
        renderer.add(r);
        if (pending.size() >= outputRateHz) flush();
    }
    void silence(Ticks at) override {
        renderUpTo(sampleAt(at));
        renderer.silence(at);
        renderUpTo(sampleAt(at) + SquareRenderer::lookaheadSamples + 1);
        flush();
    }

private:
    // Samples before `frontier` are final: nothing queued from now on can
    // start earlier. The renderer reads lookaheadSamples ahead.
    void renderUpTo(std::int64_t frontier) {
        const std::int64_t n = frontier - SquareRenderer::lookaheadSamples - 1 - renderer.nextSample();
        if (n <= 0) return;
        const std::size_t old = pending.size();
        pending.resize(old + static_cast<std::size_t>(n));
        renderer.render(pending.data() + old, static_cast<std::size_t>(n));
    }
    void writeHeader() {
        // A WAV cannot say more than 4 GiB; past that (twelve hours) the
        // header stays at its largest.
        const auto h = wavHeader(static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes, 0xFFFFFFFFu - 36)));
        std::fwrite(h.data(), 1, h.size(), file.get());
    }
    // Appends the samples and rewrites the sizes, so the file is whole after
    // every flush, also when the program ends at once.
    void flush() {
        if (!pending.empty()) {
            std::vector<std::uint8_t> bytes(pending.size() * 2);
            for (std::size_t i = 0; i < pending.size(); ++i)
                putLittleEndian(&bytes[2 * i], static_cast<std::uint16_t>(pending[i]), 2);
            std::fwrite(bytes.data(), 1, bytes.size(), file.get());
            dataBytes += bytes.size();
            pending.clear();
        }
        std::fseek(file.get(), 0, SEEK_SET);
        writeHeader();
        std::fseek(file.get(), 0, SEEK_END);
        std::fflush(file.get());
    }

    File file;
    TimeSource& time;
    SquareRenderer renderer;
    std::vector<std::int16_t> pending;
    std::uint64_t dataBytes = 0;
};

// Counts of 2,048 ticks: whole in headless runs, with three decimals when
// the real clock put a record between two counts.
std::string countsText(Ticks t) {
    char text[32];
    if (t % ticksPerCount == 0)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(t / ticksPerCount));
    else
        std::snprintf(text, sizeof text, "%.3f", double(t) / ticksPerCount);
    return text;
}

class SoundLogOutput final : public SoundOutput {
public:
    explicit SoundLogOutput(File f) : file(std::move(f)) {}
    void play(const SoundRecord& r) override {
        static constexpr const char* kindNames[] = {"tone", "rest", "gap"};
        std::fprintf(file.get(), "%s %u %s %d\n", countsText(r.start).c_str(), r.lengthCounts,
                     kindNames[static_cast<int>(r.kind)], r.frequencyHz);
    }
    void silence(Ticks) override { std::fflush(file.get()); }

private:
    File file;
};

class FanOut final : public SoundOutput {
public:
    explicit FanOut(std::vector<std::unique_ptr<SoundOutput>> o) : outputs(std::move(o)) {}
    void play(const SoundRecord& r) override {
        for (auto& o : outputs) o->play(r);
    }
    void silence(Ticks at) override {
        for (auto& o : outputs) o->silence(at);
    }

private:
    std::vector<std::unique_ptr<SoundOutput>> outputs;
};

}  // namespace

std::unique_ptr<SoundOutput> openWav(const std::string& path, TimeSource& time, int volume,
                                     std::string& error) {
    File f = openForWriting(path, error);
    if (!f) return nullptr;
    return std::make_unique<WavOutput>(std::move(f), time, volume);
}

std::unique_ptr<SoundOutput> openSoundLog(const std::string& path, std::string& error) {
    File f = openForWriting(path, error);
    if (!f) return nullptr;
    return std::make_unique<SoundLogOutput>(std::move(f));
}

std::unique_ptr<SoundOutput> fanOut(std::vector<std::unique_ptr<SoundOutput>> outputs) {
    std::erase(outputs, nullptr);
    if (outputs.empty()) return nullptr;
    if (outputs.size() == 1) return std::move(outputs.front());
    return std::make_unique<FanOut>(std::move(outputs));
}

std::unique_ptr<SoundOutput> openRecordings(const Options& options, TimeSource& time,
                                            std::string& error) {
    std::vector<std::unique_ptr<SoundOutput>> outputs;
    if (!options.wavFile.empty()) {
        outputs.push_back(openWav(options.wavFile, time, options.volume, error));
        if (!outputs.back()) return nullptr;
    }
    if (!options.soundLogFile.empty()) {
        outputs.push_back(openSoundLog(options.soundLogFile, error));
        if (!outputs.back()) return nullptr;
    }
    return fanOut(std::move(outputs));
}

}  // namespace gourdfray
