// The schedule rendered to a WAV on virtual time and measured from the
// samples: record boundaries, frequencies, silence, and the file itself.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/audio/audio.h"
#include "platform/exit_status.h"
#include "platform/headless/headless.h"
#include "platform/recording/script_parser.h"
#include "platform/audio/square_renderer.h"
#include "support/fixture.h"
#include "support/wav.h"

namespace gourdfray::testing {
namespace {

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

TEST_F(RenderTest, TheSamplesFollowTheScheduleToTheSample) {
    startRecording();
    playTheScript(time);
    const Wav wav = finish();
    ASSERT_GE(played.size(), 16u);
    expectSamplesFollow(wav.samples, played, 10, 10);
}

TEST_F(RenderTest, AHeadlessRunRecordsTheTitleMelodyNoteForNote) {
    ScriptError error;
    // A second's pause at the name prompt lets the melody's last note play out.
    const auto script = parseKeyScript("{Wait 1}QUIT\n", error);
    ASSERT_TRUE(script) << error.what;
    startRecording();
    std::ostringstream dump;
    EXPECT_EQ(playHeadless(*script, time, dump, output.get(), gameLoop), exitStatusEnded);
    const Wav wav = finish();
    ASSERT_EQ(played.size(), 66u);
    EXPECT_EQ(wav.field(40, 4), wav.bytes.size() - 44);
    // 33 notes with their gaps: every note measured, both ends of each.
    expectSamplesFollow(wav.samples, played, 33, 66);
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

namespace gourdfray {
namespace {

// A time's sample, exact however late: floor(ticks x 48,000 / 1,193,180)
// worked out in 128 bits, for times near the latest a script may give and
// beyond it, where a 64-bit product would overflow.
TEST(SampleAtTest, IsExactForEveryTime) {
    constexpr Ticks latest = 999'999'999 * ticksPerSecond;
    const Ticks times[] = {0, 1, 24, 25, ticksPerSecond - 1, ticksPerSecond, -1, -ticksPerSecond - 1,
                           161'100'000 * ticksPerSecond + 12'345, latest, latest + ticksPerSecond - 1,
                           std::numeric_limits<Ticks>::max(), std::numeric_limits<Ticks>::min() + ticksPerSecond};
    __extension__ using Wide = __int128;
    for (const Ticks t : times) {
        const Wide scaled = Wide(t) * outputRateHz;
        Wide floor = scaled / ticksPerSecond;
        if (scaled % ticksPerSecond < 0) --floor;
        EXPECT_EQ(sampleAt(t), std::int64_t(floor)) << t;
    }
    EXPECT_EQ(sampleAt(161'100'000 * ticksPerSecond), 161'100'000ll * outputRateHz);
    EXPECT_EQ(sampleAt(-1), -1);
}

}  // namespace
}  // namespace gourdfray
