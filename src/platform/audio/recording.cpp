// The two file outputs: the WAV recording and the sound log, and the fan-out
// that feeds several outputs at once. Both write through small buffers of
// their own straight to the file, so that a failed write is seen at once and
// what the file holds is known to the byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/square_renderer.h"
#include "platform/file_clash.h"
#include "platform/system/system.h"

namespace gourdfray {

void RecordingFaults::tell(const std::string& line, bool failure) {
    if (failure) failed = true;
    if (report) report(line);
    else lines.push_back(line);
}

namespace {

// Without a RecordingFaults of the caller's, a failure is said on standard error.
void tell(RecordingFaults* faults, const std::string& line, bool failure) {
    if (faults) faults->tell(line, failure);
    else std::cerr << line << "\n";
}

std::string writeFailed(const std::string& path, int error) {
    return "gourdfray: writing " + path + " failed: " + std::strerror(error) +
           "; the recording stops here";
}

int openForWriting(const std::string& path, std::string& error) {
    const int fd = gourdfray::openForWriting(path);
    if (fd < 0) error = "cannot write " + path + ": " + std::strerror(errno);
    return fd;
}

bool isRegularFile(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Writes `size` bytes at `offset` (where the file stands when negative).
// Returns how many landed; fewer than `size` means a failure, told in errno.
std::size_t writeOut(int fd, const std::uint8_t* data, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = offset < 0 ? ::write(fd, data + done, size - done)
                                     : writeAt(fd, data + done, size - done, offset + std::int64_t(done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0) errno = EIO;
            break;
        }
    }
    return done;
}

void putLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::size_t headerBytes = 44;
// The RIFF size (36 + the samples' bytes) must fit in 32 bits: a little
// under 4 GiB of samples, 12 hours 25 minutes at 48 kHz.
constexpr std::uint64_t largestDataBytes = (0xFFFFFFFFull - 36) & ~std::uint64_t{1};
// A stream's sizes say "unknown length", as tools that read from pipes expect.
constexpr std::uint32_t unknownSize = 0xFFFFFFFFu;

// The 44-byte header of a 16-bit 48 kHz mono PCM WAV.
std::array<std::uint8_t, headerBytes> wavHeader(std::uint32_t riffBytes, std::uint32_t dataBytes) {
    std::array<std::uint8_t, headerBytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    putLittleEndian(&h[4], riffBytes, 4);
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

// At most this many samples wait in memory, however long a pause: a second.
constexpr std::size_t chunkSamples = outputRateHz;

// Silence into a stream goes out straight from here, a block at a time.
constexpr std::size_t zeroBlockBytes = 1 << 20;
const std::uint8_t zeroBlock[zeroBlockBytes] = {};

class WavOutput final : public SoundOutput {
public:
    WavOutput(std::string p, int f, TimeSource& t, int v, RecordingFaults* rf)
        : path(std::move(p)), fd(f), seekable(isRegularFile(f)), discarded(isNullDevice(f)), time(t),
          volume(v), renderer(v), faults(rf) {
        pending.reserve(chunkSamples);
        bytes.resize(chunkSamples * 2);
    }
    ~WavOutput() override {
        if (!stopped && !discarded) {
            renderUpTo(baseSample() + renderer.scheduleEnd() + SquareRenderer::lookaheadSamples + 1);
            flush();
        }
        ::close(fd);
    }

    // The first header. When not even that can be written the recording
    // stops there, as at any failed write: the game goes on without it.
    void start() {
        if (!writeHeader()) fail(errno);
    }

    // Into /dev/null nothing is rendered at all: nobody hears it.
    void play(const SoundRecord& r) override {
        if (stopped || discarded) return;
        // Records are handed over at the game clock's present; nothing
        // queued later can start before it.
        renderUpTo(sampleAt(time.now()));
        SoundRecord shifted = r;
        shifted.start -= baseTicks();
        renderer.add(shifted);
    }
    void silence(Ticks at) override {
        if (stopped || discarded) return;
        renderUpTo(sampleAt(at));
        renderer.silence(at - baseTicks());
        renderUpTo(sampleAt(at) + SquareRenderer::lookaheadSamples + 1);
        flush();
    }

private:
    // The renderer counts from a whole second of the time line, moved on
    // at every silence that nothing is queued after: a second is exactly
    // 48,000 samples, so every record still lands on its own sample, and
    // the renderer's own positions stay small however late the game is.
    Ticks baseTicks() const { return baseSeconds * ticksPerSecond; }
    std::int64_t baseSample() const { return baseSeconds * outputRateHz; }

    // Samples before `frontier` (of the whole time line) are final: nothing
    // queued from now on can start earlier. The renderer reads
    // lookaheadSamples ahead. Silence is skipped over and counted, not
    // rendered, so a long pause costs nothing.
    void renderUpTo(std::int64_t frontier) {
        while (!stopped) {
            const std::int64_t target = frontier - baseSample() - SquareRenderer::lookaheadSamples - 1;
            const std::int64_t next = renderer.nextSample();
            if (next >= target) break;
            const std::int64_t quietEnd = renderer.quietUntil();
            const std::int64_t quiet = std::min(target, quietEnd);
            if (quiet > next) {
                if (quietEnd == std::numeric_limits<std::int64_t>::max()) {
                    // Nothing more to sound: a renderer of its own from here on.
                    const std::int64_t at = baseSample() + quiet;
                    baseSeconds = at / outputRateHz;
                    renderer = SquareRenderer(volume);
                    renderer.moveTo(at - baseSample());
                } else {
                    renderer.moveTo(quiet);
                }
                addSilence(static_cast<std::uint64_t>(quiet - next));
                continue;
            }
            const auto n = static_cast<std::size_t>(
                std::min<std::int64_t>(target - next, std::int64_t(chunkSamples - pending.size())));
            const std::size_t old = pending.size();
            pending.resize(old + n);
            renderer.render(pending.data() + old, n);
            if (pending.size() == chunkSamples) flush();
        }
    }

    // In a file that can seek, silence is a hole that the next samples or
    // the file's new end make; in a stream it is written as zeros, a large
    // block at a time, so that it costs only the writing; into /dev/null
    // it is not written at all.
    void addSilence(std::uint64_t samples) {
        if (!writePending()) return;
        if (seekable) {
            const std::uint64_t room = (largestDataBytes - dataBytes) / 2;
            dataBytes += 2 * std::min(samples, room);
            holeAtEnd = true;
            if (samples > room) reachLimit();
            return;
        }
        if (discarded) return;
        for (std::uint64_t left = 2 * samples; left > 0;) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeroBlockBytes));
            const std::size_t landed = writeOut(fd, zeroBlock, n, -1);
            dataBytes += landed;
            if (landed < n) return fail(errno);
            left -= n;
        }
    }

    bool writeHeader() {
        const auto h = seekable ? wavHeader(static_cast<std::uint32_t>(36 + dataBytes),
                                            static_cast<std::uint32_t>(dataBytes))
                                : wavHeader(unknownSize, unknownSize);
        return writeOut(fd, h.data(), h.size(), seekable ? 0 : -1) == h.size();
    }

    // The samples in memory appended to the file.
    bool writePending() {
        if (pending.empty()) return true;
        std::size_t size = pending.size() * 2;
        bool full = false;
        if (seekable && size > largestDataBytes - dataBytes) {
            size = static_cast<std::size_t>(largestDataBytes - dataBytes);
            full = true;
        }
        for (std::size_t i = 0; i < size / 2; ++i)
            putLittleEndian(&bytes[2 * i], static_cast<std::uint16_t>(pending[i]), 2);
        pending.clear();
        const std::size_t landed =
            writeOut(fd, bytes.data(), size, seekable ? std::int64_t(headerBytes + dataBytes) : -1);
        dataBytes += landed & ~std::size_t{1};
        if (landed < size) {
            fail(errno);
            return false;
        }
        if (landed > 0) holeAtEnd = false;
        if (full) reachLimit();
        return !stopped;
    }

    // Appends the samples and rewrites the sizes, so that the file is a
    // whole WAV after every flush, also when the program ends at once.
    void flush() {
        if (stopped || !writePending() || !seekable) return;
        if (holeAtEnd && ::ftruncate(fd, off_t(headerBytes + dataBytes)) != 0) return fail(errno);
        holeAtEnd = false;
        if (!writeHeader()) fail(errno);
    }

    // The file is cut to what surely landed, and the header says so.
    void closeAtSize() {
        if (!seekable) return;
        [[maybe_unused]] const int cut = ::ftruncate(fd, off_t(headerBytes + dataBytes));
        // Not even a header fits: an empty file, not 44 bytes of nothing.
        if (!writeHeader() && dataBytes == 0) [[maybe_unused]] const int none = ::ftruncate(fd, 0);
    }

    void fail(int error) {
        stopped = true;
        closeAtSize();
        tell(faults, writeFailed(path, error), true);
    }

    void reachLimit() {
        stopped = true;
        closeAtSize();
        tell(faults,
             "gourdfray: " + path + " has reached 4 GiB, the most a WAV can hold; the recording stops here",
             false);
    }

    std::string path;
    int fd;
    bool seekable;
    bool discarded;  // the stream is /dev/null
    TimeSource& time;
    int volume;
    SquareRenderer renderer;
    std::int64_t baseSeconds = 0;  // where the renderer's time line starts
    RecordingFaults* faults;
    std::vector<std::int16_t> pending;
    std::vector<std::uint8_t> bytes;
    std::uint64_t dataBytes = 0;   // the samples in the file (holes included), in bytes
    bool holeAtEnd = false;        // the file is yet to be lengthened to its silence
    bool stopped = false;
};

// Counts of 2,048 ticks: whole on a count, with three decimals when the time
// line put a record between two counts (a real clock, or a {Wait} that is no
// whole number of counts).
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
    SoundLogOutput(std::string p, int f, RecordingFaults* rf)
        : path(std::move(p)), fd(f), regular(isRegularFile(f)), faults(rf) {}
    ~SoundLogOutput() override {
        flush();
        ::close(fd);
    }

    void play(const SoundRecord& r) override {
        if (stopped) return;
        static constexpr const char* kindNames[] = {"tone", "rest", "gap"};
        char line[96];
        const int n = std::snprintf(line, sizeof line, "%s %u %s %d\n", countsText(r.start).c_str(),
                                    r.lengthCounts, kindNames[static_cast<int>(r.kind)], r.frequencyHz);
        buffer.append(line, static_cast<std::size_t>(n));
        if (buffer.size() >= bufferBytes) flush();
    }
    void silence(Ticks) override { flush(); }
    // As a line of its own kind, "<at> <length> bell 800", so that a beep
    // heard is a beep seen; at once on the disk, as it is rare.
    void bell(Ticks at) override {
        if (stopped) return;
        char line[96];
        const int n = std::snprintf(line, sizeof line, "%s %s bell %d\n", countsText(at).c_str(),
                                    countsText(bellTicks).c_str(), bellHz);
        buffer.append(line, static_cast<std::size_t>(n));
        flush();
    }

private:
    static constexpr std::size_t bufferBytes = 64 * 1024;

    void flush() {
        if (stopped || buffer.empty()) return;
        const auto* data = reinterpret_cast<const std::uint8_t*>(buffer.data());
        const std::size_t landed = writeOut(fd, data, buffer.size(), -1);
        if (landed < buffer.size()) {
            const int error = errno;
            // Only whole lines stay: the file ends after the last one that landed.
            const std::size_t lastLineEnd = buffer.rfind('\n', landed == 0 ? 0 : landed - 1);
            const std::size_t whole = landed == 0 || lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1;
            if (regular) {
                [[maybe_unused]] const int cut = ::ftruncate(fd, off_t(fileBytes + whole));
            }
            stopped = true;
            buffer.clear();
            tell(faults, writeFailed(path, error), true);
            return;
        }
        fileBytes += landed;
        buffer.clear();
    }

    std::string path;
    int fd;
    bool regular;
    RecordingFaults* faults;
    std::string buffer;
    std::uint64_t fileBytes = 0;
    bool stopped = false;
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
    void bell(Ticks at) override {
        for (auto& o : outputs) o->bell(at);
    }

private:
    std::vector<std::unique_ptr<SoundOutput>> outputs;
};

}  // namespace

std::unique_ptr<SoundOutput> openWav(const std::string& path, TimeSource& time, int volume,
                                     std::string& error, RecordingFaults* faults) {
    const int fd = openForWriting(path, error);
    if (fd < 0) return nullptr;
    auto wav = std::make_unique<WavOutput>(path, fd, time, volume, faults);
    wav->start();
    return wav;
}

std::unique_ptr<SoundOutput> openSoundLog(const std::string& path, std::string& error,
                                          RecordingFaults* faults) {
    const int fd = openForWriting(path, error);
    if (fd < 0) return nullptr;
    return std::make_unique<SoundLogOutput>(path, fd, faults);
}

std::unique_ptr<SoundOutput> fanOut(std::vector<std::unique_ptr<SoundOutput>> outputs) {
    std::erase(outputs, nullptr);
    if (outputs.empty()) return nullptr;
    if (outputs.size() == 1) return std::move(outputs.front());
    return std::make_unique<FanOut>(std::move(outputs));
}

std::unique_ptr<SoundOutput> openRecordings(const Options& options, TimeSource& time,
                                            std::string& error, RecordingFaults* faults) {
    std::vector<std::unique_ptr<SoundOutput>> outputs;
    if (!options.wavFile.empty()) {
        outputs.push_back(openWav(options.wavFile, time, options.volume, error, faults));
        if (!outputs.back()) return nullptr;
    }
    if (!options.soundLogFile.empty()) {
        outputs.push_back(openSoundLog(options.soundLogFile, error, faults));
        if (!outputs.back()) return nullptr;
    }
    return fanOut(std::move(outputs));
}

}  // namespace gourdfray
