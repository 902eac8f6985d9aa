// The title melody as a real terminal run sends it to an audio device: the
// game in a tmux pane of its own, SDL's disk driver writing what the device
// was given to a file, measured against the headless --wav of the same keys.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/program.h"
#include "support/wav.h"
#include "support/shell.h"

namespace gourdfray {
namespace {

using gourdfray::testing::shell;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class DiskDriverTest : public testing::ProgramTest {};

TEST_F(DiskDriverTest, TheTitleMelodyReachesTheDeviceWholeFromItsFirstNote) {
    int status = -1;
    shell("tmux -V", &status);
    ASSERT_EQ(status, 0) << "tmux is missing: install it (tools/setup-debian.sh lists it)";

    // The same keys headless: the melody, a second for its last note, QUIT.
    const std::string keys = file("keys", "{Wait 1}QUIT\n");
    const std::string headlessWav = (dir / "headless.wav").string();
    ASSERT_EQ(run({"--headless", "--keys", keys, "--dump", "/dev/null", "--wav", headlessWav}).status, 0);
    const std::vector<std::size_t> expected =
        gourdfray::testing::soundingRuns(gourdfray::testing::readWav(headlessWav).samples);
    ASSERT_EQ(expected.size(), 33u);  // 33 notes, each followed by its gap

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

    // What the device was given: 16-bit mono samples at 48 kHz.
    const std::string raw = contents(disk);
    std::vector<std::int16_t> given(raw.size() / 2);
    for (std::size_t i = 0; i < given.size(); ++i)
        given[i] = static_cast<std::int16_t>(std::uint8_t(raw[2 * i]) | (std::uint8_t(raw[2 * i + 1]) << 8));
    const std::vector<std::size_t> heard = gourdfray::testing::soundingRuns(given);
    // Every note and every gap: 66 records.
    ASSERT_EQ(heard.size(), expected.size()) << contents(dir / "stderr");
    // The first note whole, within 1 ms, from its first edge.
    EXPECT_NEAR(double(heard.front()), double(expected.front()), 48.0) << contents(dir / "stderr");
    RecordProperty("speaker", contents(dir / "stderr"));
}

}  // namespace
}  // namespace gourdfray
