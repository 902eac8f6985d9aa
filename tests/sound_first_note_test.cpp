// The title melody as a real terminal run sends it to an audio device: the
// game in a tmux pane of its own, SDL's disk driver writing what the device
// was given to a file, measured against the headless --wav of the same keys.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/disk_audio.h"
#include "support/program.h"
#include "support/wav.h"
#include "support/needs_tool.h"
#include "support/shell.h"

namespace gourdfray {
namespace {

using gourdfray::testing::shell;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// How many notes begin within the first `samples` from the first one's start.
std::size_t notesWithin(const testing::SoundRuns& runs, std::size_t samples) {
    std::size_t at = 0, notes = 0;
    for (std::size_t k = 0; k < runs.sounding.size() && at < samples; ++k) {
        ++notes;
        at += runs.sounding[k] + (k < runs.quiet.size() ? runs.quiet[k] : 0);
    }
    return notes;
}

class DiskDriverTest : public testing::ProgramTest {};

// A device that keeps its own clock (the disk driver's runs 2.6% slow): the
// melody's rhythm reaches it as the game plays it.
TEST_F(DiskDriverTest, TheTitleMelodyReachesTheDeviceWholeNoteByNoteAndGapByGap) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The disk driver's clock is its own thread sleeping 5 ms a buffer and
    // then running our instrumented callback: under the sanitizers it runs
    // 3 to 4% slow, beyond the 0.5% the speaker follows, and the melody's
    // end comes 100 ms behind, where tones are cut by design.
    GTEST_SKIP() << "the disk driver is no steady device under the sanitizers";
#endif
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");

    // The same keys headless: the melody, a second for its last note, QUIT.
    const std::string keys = file("keys", "{Wait 1}QUIT\n");
    const std::string headlessWav = (dir / "headless.wav").string();
    ASSERT_EQ(run({"--headless", "--keys", keys, "--dump", "/dev/null", "--wav", headlessWav}).status, 0);
    const testing::SoundRuns expected = testing::runsOf(gourdfray::testing::readWav(headlessWav).samples);
    ASSERT_EQ(expected.sounding.size(), 33u);  // 33 notes, each followed by its gap

    // A terminal run with the disk driver as the device.
    const std::string socket = "gourdfray-disk-" + std::to_string(::getpid());
    const fs::path disk = dir / "device.raw";
    const std::string command = "cd '" + dir.string() + "' && env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" +
                                disk.string() + "' LC_ALL=C.UTF-8 '" + GOURDFRAY_BINARY +
                                "' --verbose 2>stderr; echo \\$? >status; exec sleep 600";
    auto tmux = [&](const std::string& args) {
        return shell("LC_ALL=C.UTF-8 tmux -u -L " + socket + " " + args + " 2>/dev/null");
    };
    tmux("-f /dev/null new-session -d -s game -x 80 -y 25 \"" + command + "\"");
    const auto until = std::chrono::steady_clock::now() + 60s;
    bool prompted = false;
    while (!prompted && std::chrono::steady_clock::now() < until) {
        prompted = tmux("capture-pane -p -t game").find("What is your bean's name") != std::string::npos;
        std::this_thread::sleep_for(50ms);
    }
    if (prompted) {
        std::this_thread::sleep_for(1s);  // the last note plays on after the prompt
        tmux("send-keys -t game -l QUIT");
        tmux("send-keys -t game Enter");
        while (!fs::exists(dir / "status") && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(50ms);
    }
    tmux("kill-server");
    ASSERT_TRUE(prompted) << "the title screen never asked for a name";
    ASSERT_EQ(contents(dir / "status"), "0\n") << contents(dir / "stderr");

    // What the device was given, in the format it was opened with.
    const testing::DiskAudioFormat format = testing::diskAudioFormatIn(contents(dir / "stderr"));
    const std::vector<std::int16_t> given = testing::diskAudioSamples(contents(disk), format);
    ASSERT_FALSE(given.empty()) << "nothing read from the device's " << format.format << " file";
    const testing::SoundRuns heard = testing::runsOf(given);
    const std::string figures = contents(dir / "stderr");
    // Every note and every gap: 66 records.
    ASSERT_EQ(heard.sounding.size(), expected.sounding.size()) << figures;
    // The first note whole, within 1 ms, from its first edge; and so every
    // note after it and every gap between (the last note's end is the
    // program's, not the melody's).
    EXPECT_NEAR(double(heard.sounding.front()), double(expected.sounding.front()), 48.0) << figures;
    for (std::size_t k = 0; k + 1 < expected.sounding.size(); ++k) {
        EXPECT_NEAR(double(heard.sounding[k]), double(expected.sounding[k]), 48.0) << "note " << k + 1 << "\n" << figures;
        EXPECT_NEAR(double(heard.quiet[k]), double(expected.quiet[k]), 48.0) << "gap " << k + 1 << "\n" << figures;
    }
    EXPECT_EQ(notesWithin(heard, 2 * 48'000), notesWithin(expected, 2 * 48'000)) << "notes in the first 2 s";
    RecordProperty("speaker", contents(dir / "stderr"));
}

// The device's file read back whatever format SDL opened it in: the same
// tone from each, the first channel of a stereo one, a 96 kHz one at 48.
TEST(DiskDriverFormat, EveryFormatReadsBackAsTheGamesOwnSamples) {
    const std::vector<std::int16_t> tone = {0, 16384, 16384, -16384, -16384, 0};
    auto bytes = [](const std::vector<std::uint32_t>& words, int size) {
        std::string raw;
        for (std::uint32_t w : words)
            for (int b = 0; b < size; ++b) raw += char((w >> (8 * b)) & 0xff);
        return raw;
    };
    std::vector<std::uint32_t> s16, stereo, s32, f32, at96;
    for (std::int16_t v : tone) {
        s16.push_back(std::uint16_t(v));
        stereo.insert(stereo.end(), {std::uint16_t(v), std::uint16_t(-v)});  // a second channel unlike the first
        s32.push_back(std::uint32_t(std::int32_t(v) * 65536));
        const float x = v / 32767.0f;
        std::uint32_t w;
        std::memcpy(&w, &x, sizeof w);
        f32.push_back(w);
        at96.insert(at96.end(), {std::uint16_t(v), std::uint16_t(v)});
    }
    struct Case {
        const char* log;
        std::string raw;
    };
    const std::vector<Case> cases = {
        {"", bytes(s16, 2)},  // SDL 2's driver: what the game asked for
        {"Writing to file [device.raw], format=S16LE channels=2 freq=48000.", bytes(stereo, 2)},
        {"format=F32LE channels=1 freq=44100.\nformat=S32LE channels=1 freq=48000.", bytes(s32, 4)},  // the last opening
        {"format=F32LE channels=1 freq=48000.", bytes(f32, 4)},
        {"format=S16LE channels=1 freq=96000.", bytes(at96, 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testing::diskAudioSamples(c.raw, testing::diskAudioFormatIn(c.log)), tone) << c.log;
    EXPECT_TRUE(testing::diskAudioSamples(bytes(s16, 2), testing::diskAudioFormatIn("format=U8 channels=1 freq=48000"))
                    .empty())
        << "a format not read here reads as nothing";
}

}  // namespace
}  // namespace gourdfray
