// A game in a real terminal (a tmux pane) ended by a signal, with every
// output the terminal can write: the WAV, the sound log and the recording
// are whole up to the instant the game ended, and the recording replays
// headless to the same end, with the same sound.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "support/needs_tool.h"
#include "support/shell.h"
#include "support/tmux_pane.h"
#include "support/wait.h"
#include "support/wav.h"

namespace {

using gourdfray::testing::readFile;
using gourdfray::testing::shell;
using gourdfray::testing::shellQuoted;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done) { return gourdfray::testing::waitUntil(done); }

// gourdfray in an 80 x 25 pane, with no audio device, its exit status
// written to `status` when it ends and its standard error to `err`.
class Pane : public gourdfray::testing::TmuxPane {
public:
    Pane(const std::string& name, const std::string& arguments)
        : TmuxPane("end-" + name, "env COLORTERM=truecolor LC_ALL=C.UTF-8 SDL_AUDIODRIVER=dummy " +
                                      shellQuoted(GOURDFRAY_BINARY) + " " + arguments +
                                      " 2>err; echo $? > status; exec sleep 600") {}
};

// The game waits for a key or a line: the recording's last word is the
// wait's check.
bool recordingWaits(const Pane& pane) {
    const std::string rec = pane.file("game.keys");
    const std::size_t check = rec.rfind("{Check "), key = rec.rfind("{At ");
    return check != std::string::npos && (key == std::string::npos || check > key) && rec.back() == '}';
}

struct Ending {
    const char* name;
    int signal;
    bool midShow;  // in the showcase's shows, else at the colour prompt
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class SignalledOutputs : public ::testing::TestWithParam<Ending> {};

TEST_P(SignalledOutputs, AreWholeUpToTheEndAndReplayToIt) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    const Ending e = GetParam();
    Pane pane(e.name, "--mute --wav game.wav --sound-log game.log --record game.keys");
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(waitFor([&] { return pane.showing("What is your bean's name?"); })) << pane.text();
    pane.type(e.midShow ? "VIXOR" : "Bo");
    pane.send("Enter");
    ASSERT_TRUE(waitFor([&] { return pane.showing("What colour is your bean?") && recordingWaits(pane); }))
        << pane.text();
    if (e.midShow) {
        pane.type("RED");
        pane.send("Enter");
        // Some shows in, their tones sounding: the WAV holds 8 s.
        ASSERT_TRUE(waitFor([&] {
            std::error_code none;
            return fs::file_size(pane.dir() / "game.wav", none) > 44 + 2 * 48000 * 8 && !none;
        })) << pane.text();
    }
    // At the prompt the game ends when the signal comes, not when the wait
    // began: the signal is sent a second into the wait. (Not a wait for
    // something: the second is the span the recording must show, and a
    // busy machine only makes it longer.)
    if (!e.midShow) std::this_thread::sleep_for(1s);
    const pid_t game = pane.gamePid();
    ASSERT_GT(game, 0);
    ASSERT_EQ(::kill(game, e.signal), 0);
    ASSERT_TRUE(waitFor([&] { return pane.ended(); })) << pane.text();
    EXPECT_EQ(pane.file("status"), std::to_string(128 + e.signal) + "\n");
    EXPECT_EQ(pane.file("err"), "");

    // Where and when the game ended, as the recording says.
    const std::string rec = pane.file("game.keys");
    std::smatch ended;
    ASSERT_TRUE(std::regex_search(rec, ended, std::regex("\\{Ended (\\d+) (\\d+) ([0-9.]+)\\}$"))) << rec;
    EXPECT_EQ(ended[1], std::to_string(128 + e.signal));
    const double endSeconds = std::stod(ended[3]);
    EXPECT_GT(endSeconds, e.midShow ? 8.0 : 1.0);
    if (!e.midShow) {
        std::smatch lastKey;
        ASSERT_TRUE(std::regex_search(rec, lastKey, std::regex("\\{At ([0-9.]+)\\}\\r?\\n?\\{Check [0-9A-F]+\\}\\{Ended")))
            << rec;
        EXPECT_GE(endSeconds - std::stod(lastKey[1]), 1.0) << "the wait's real time, to the end";
    }

    // The WAV's sizes are its file's, and it lasts as long as the game did.
    const gourdfray::testing::Wav wav = gourdfray::testing::readWav((pane.dir() / "game.wav").string());
    ASSERT_GE(wav.bytes.size(), 44u);
    EXPECT_EQ(wav.tag(0), "RIFF");
    EXPECT_EQ(wav.field(4, 4), wav.bytes.size() - 8);
    EXPECT_EQ(wav.field(40, 4), wav.bytes.size() - 44);
    EXPECT_NEAR(double(wav.samples.size()) / 48000.0, endSeconds, 0.050);

    // The sound log holds whole lines, up to the last tone played: the same
    // records as the replay's.
    const std::string log = pane.file("game.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    EXPECT_NE(log.find(" tone "), std::string::npos);
    int status = -1;
    shell("cd " + shellQuoted(pane.dir().string()) + " && " + shellQuoted(GOURDFRAY_BINARY) +
              " --headless --keys game.keys --dump replay.dump --sound-log replay.log --wav replay.wav 2>replay.err",
          &status);
    EXPECT_EQ(status, 128 + e.signal);
    EXPECT_EQ(pane.file("replay.err"), "");
    EXPECT_EQ(pane.file("replay.log"), log);
    EXPECT_EQ(fs::file_size(pane.dir() / "replay.wav"), wav.bytes.size());

    // Signed again by a headless run, it still ends there, at the same
    // instant, and replays with nothing to tell.
    const std::string again = "cd " + shellQuoted(pane.dir().string()) + " && " + shellQuoted(GOURDFRAY_BINARY) +
                              " --headless --dump /dev/null ";
    shell(again + "--keys game.keys --record again.keys 2>again.err", &status);
    EXPECT_EQ(status, 128 + e.signal);
    EXPECT_EQ(pane.file("again.err"), "");
    EXPECT_NE(pane.file("again.keys").find(ended[0].str()), std::string::npos) << pane.file("again.keys");
    shell(again + "--keys again.keys --sound-log again.log 2>again.err", &status);
    EXPECT_EQ(status, 128 + e.signal);
    EXPECT_EQ(pane.file("again.err"), "");
    EXPECT_EQ(pane.file("again.log"), log);
}

INSTANTIATE_TEST_SUITE_P(TerminalEndings, SignalledOutputs,
                         ::testing::Values(Ending{"TermAtAPrompt", SIGTERM, false},
                                           Ending{"HupAtAPrompt", SIGHUP, false},
                                           Ending{"TermMidShow", SIGTERM, true},
                                           Ending{"HupMidShow", SIGHUP, true}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Every output on a full disk, in the terminal: each failure is a line of
// its own once the terminal is back, and the status says so.
TEST(TerminalEndings, EachOutputThatFailsIsALineOfItsOwn) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("full", "--mute --record /dev/full --wav /dev/full --sound-log /dev/full");
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(waitFor([&] { return pane.showing("What is your bean's name?"); })) << pane.text();
    pane.type("quit");
    pane.send("Enter");
    ASSERT_TRUE(waitFor([&] { return pane.ended(); })) << pane.text();
    EXPECT_EQ(pane.file("status"), "2\n");
    const std::string err = pane.file("err");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
    for (const char* stops : {"stops here\n", "stops there\n"})
        EXPECT_NE(err.find("gourdfray: writing /dev/full failed: No space left on device; the recording " +
                           std::string(stops)),
                  std::string::npos)
            << err;
}

}  // namespace
