// The schedule rendered to a WAV on virtual time and measured from the
// samples: record boundaries, frequencies, silence, and the file itself.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/audio/audio.h"
#include "platform/audio/square_renderer.h"
#include "support/fixture.h"

namespace gourdfray::testing {
namespace {

struct Wav {
    std::vector<std::uint8_t> bytes;
    std::vector<std::int16_t> samples;

    std::uint32_t field(std::size_t at, int size) const {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i) v = (v << 8) | bytes.at(at + i);
        return v;
    }
    std::string tag(std::size_t at) const { return std::string(bytes.begin() + at, bytes.begin() + at + 4); }
};

Wav readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Wav w;
    w.bytes.assign(std::istreambuf_iterator<char>(in), {});
    for (std::size_t i = 44; i + 1 < w.bytes.size(); i += 2)
        w.samples.push_back(static_cast<std::int16_t>(w.bytes[i] | (w.bytes[i + 1] << 8)));
    return w;
}

// Keeps the records while the WAV writer renders them.
struct Copying final : SoundOutput {
    std::vector<SoundRecord>* into;
    explicit Copying(std::vector<SoundRecord>* v) : into(v) {}
    void play(const SoundRecord& r) override { into->push_back(r); }
    void silence(Ticks) override {}
};

class RenderTest : public ConsoleTest {
protected:
    std::string path = ::testing::TempDir() + "gourdfray_render_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
    std::vector<SoundRecord> played;
    std::unique_ptr<SoundOutput> output;

    void startRecording() {
        std::string error;
        std::vector<std::unique_ptr<SoundOutput>> both;
        both.push_back(openWav(path, time, 40, error));
        ASSERT_TRUE(both[0]) << error;
        both.push_back(std::make_unique<Copying>(&played));
        output = fanOut(std::move(both));
        installHost({&keys, &time, &display, output.get()});
    }
    Wav finish() {
        installHost({&keys, &time, &display, &sound});
        output.reset();  // closes the file
        return readWav(path);
    }
    void TearDown() override {
        ConsoleTest::TearDown();
        std::remove(path.c_str());
    }
};

// A scripted run of tones, rests and a melody, on starts that fall between
// counts and between samples.
void playTheScript(VirtualTime& time) {
    time.advance(12'345);
    tone(440, 2);
    tone(1000, 1);      // joins the first
    tone(0, 1);         // a rest
    tone(9000, 0.4f);   // 22 ms
    tone(2960, 0.5f);
    time.advance(ticksPerSecond / 3 + 777);  // the player runs dry
    playMusic("t200 l16 o2 c e- g o0 b");
    tone(37, 7);
    tone(10'000, 0.4f);
    tone(4978, 0.5f);
    tone(131, 2);
}

bool silent(SoundKind k) { return k != SoundKind::Tone; }

// Where edges cross zero, to a fraction of a sample.
std::vector<double> crossings(const std::vector<std::int16_t>& s, std::int64_t from, std::int64_t to) {
    std::vector<double> at;
    for (std::int64_t i = from; i + 1 < to; ++i) {
        const double a = s[i], b = s[i + 1];
        if ((a > 0 && b <= 0) || (a < 0 && b >= 0)) at.push_back(double(i) + a / (a - b));
    }
    return at;
}

TEST_F(RenderTest, TheSamplesFollowTheScheduleToTheSample) {
    startRecording();
    playTheScript(time);
    const Wav wav = finish();
    ASSERT_GE(played.size(), 16u);
    const std::vector<std::int16_t>& s = wav.samples;
    ASSERT_GE(std::int64_t(s.size()), sampleAt(played.back().end()));

    auto firstSounding = [&](std::int64_t from) {
        while (from < std::int64_t(s.size()) && s[from] == 0) ++from;
        return from;
    };
    auto firstSilent = [&](std::int64_t from) {
        while (from < std::int64_t(s.size()) && s[from] != 0) ++from;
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
            for (std::int64_t k = b1 - 40; k < b1 + 40; ++k)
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
    // The script must really have exercised the checks.
    EXPECT_GE(measuredFrequencies, 10);
    EXPECT_GE(measuredBoundaries, 10);
    // Before the first record and after the last, silence.
    for (std::int64_t k = 0; k < sampleAt(played.front().start); ++k) ASSERT_EQ(s[k], 0);
    for (std::size_t k = sampleAt(played.back().end()) + 1; k < s.size(); ++k) ASSERT_EQ(s[k], 0);
}

TEST_F(RenderTest, TheFileIsAWholeWavAfterEveryStopAndTheSameOnEveryRun) {
    std::vector<std::uint8_t> first;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        resetSound();
        played.clear();
        time = VirtualTime{0};
        startRecording();
        playTheScript(time);
        // endProgram at this point: the file must be whole before it is closed.
        stopSound();
        Wav wav = readWav(path);
        ASSERT_GE(wav.bytes.size(), 44u);
        EXPECT_EQ(wav.tag(0), "RIFF");
        EXPECT_EQ(wav.field(4, 4), wav.bytes.size() - 8);
        EXPECT_EQ(wav.tag(8), "WAVE");
        EXPECT_EQ(wav.tag(12), "fmt ");
        EXPECT_EQ(wav.field(16, 4), 16u);
        EXPECT_EQ(wav.field(20, 2), 1u);  // PCM
        EXPECT_EQ(wav.field(22, 2), 1u);  // mono
        EXPECT_EQ(wav.field(24, 4), 48'000u);
        EXPECT_EQ(wav.field(28, 4), 96'000u);
        EXPECT_EQ(wav.field(32, 2), 2u);
        EXPECT_EQ(wav.field(34, 2), 16u);
        EXPECT_EQ(wav.tag(36), "data");
        EXPECT_EQ(wav.field(40, 4), wav.bytes.size() - 44);
        // Everything up to the stop is there; the last tone was cut short.
        EXPECT_EQ(std::int64_t(wav.samples.size()), sampleAt(time.now()));
        EXPECT_LT(time.now(), played.back().end());
        const Wav closed = finish();
        EXPECT_EQ(closed.bytes, wav.bytes);
        if (run == 0) first = closed.bytes;
        else EXPECT_EQ(closed.bytes, first);
    }
}

TEST_F(RenderTest, AFileThatCannotBeWrittenIsReportedBeforeAnythingPlays) {
    std::string error;
    EXPECT_EQ(openWav("/nonexistent-directory/x.wav", time, 40, error), nullptr);
    EXPECT_NE(error.find("/nonexistent-directory/x.wav"), std::string::npos) << error;
    error.clear();
    EXPECT_EQ(openSoundLog("/nonexistent-directory/x.log", error), nullptr);
    EXPECT_NE(error.find("/nonexistent-directory/x.log"), std::string::npos) << error;
}

TEST(SquareRendererTest, TonesTooHighToCarryAreSilentAndVolumeScales) {
    struct Row {
        int frequencyHz;
        int volume;
        bool heard;
    };
    const Row rows[] = {{19'000, 40, true}, {21'000, 40, false}, {32'767, 40, false}, {1000, 0, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frequencyHz);
        SquareRenderer r(row.volume);
        r.add({SoundKind::Tone, row.frequencyHz, 100, 0});
        std::vector<std::int16_t> out(9000);
        r.render(out.data(), out.size());
        const int peak = std::abs(*std::max_element(out.begin(), out.end(), [](int a, int b) {
            return std::abs(a) < std::abs(b);
        }));
        EXPECT_EQ(peak > 0, row.heard);
    }
    // As loud as the volume asks, and never clipped at the top: the edges
    // overshoot, and a high tone is nearly a sine 4/pi as high.
    for (int volume : {40, 100}) {
        for (int hz : {1000, 9000}) {
            SCOPED_TRACE(::testing::Message() << hz << " Hz at volume " << volume);
            SquareRenderer r(volume);
            r.add({SoundKind::Tone, hz, 100, 0});
            std::vector<std::int16_t> out(9000);
            r.render(out.data(), out.size());
            const auto [low, high] = std::minmax_element(out.begin(), out.end());
            EXPECT_GT(double(*high), amplitudeForVolume(volume));
            EXPECT_LT(double(*high), 1.3 * amplitudeForVolume(volume));
            EXPECT_GT(*low, -32'768);
            EXPECT_LT(*high, 32'767);
        }
    }
}

}  // namespace
}  // namespace gourdfray::testing
