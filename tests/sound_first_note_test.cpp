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

namespace gourdfray {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string shell(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int s = ::pclose(p);
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

// The lengths of the runs of sound, each ended by at least 1 ms of silence
// (or by the end of the recording).
std::vector<std::size_t> soundingRuns(const std::vector<std::int16_t>& s) {
    std::vector<std::size_t> runs;
    std::size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    while (i < s.size()) {
        const std::size_t from = i;
        std::size_t lastSound = i;
        for (std::size_t quiet = 0; i < s.size() && quiet < 48; ++i) {
            quiet = s[i] == 0 ? quiet + 1 : 0;
            if (s[i] != 0) lastSound = i;
        }
        runs.push_back(lastSound + 1 - from);
        while (i < s.size() && s[i] == 0) ++i;
    }
    return runs;
}

class DiskDriverTest : public testing::ProgramTest {};

TEST_F(DiskDriverTest, TheTitleMelodyReachesTheDeviceWholeFromItsFirstNote) {
    int status = -1;
    shell("tmux -V", &status);
    ASSERT_EQ(status, 0) << "tmux is missing: install it (tools/setup-debian.sh lists it)";

    // The same keys headless: the melody, a second for its last note, QUIT.
    const std::string keys = file("keys", "{Wait 1}QUIT\n");
    const std::string headlessWav = (dir / "headless.wav").string();
    ASSERT_EQ(run({"--headless", "--keys", keys, "--dump", "/dev/null", "--wav", headlessWav}).status, 0);
    const std::vector<std::size_t> expected = soundingRuns(gourdfray::testing::readWav(headlessWav).samples);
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
    const std::vector<std::size_t> heard = soundingRuns(given);
    // Every note and every gap: 66 records.
    ASSERT_EQ(heard.size(), expected.size()) << contents(dir / "stderr");
    // The first note whole, within 1 ms, from its first edge.
    EXPECT_NEAR(double(heard.front()), double(expected.front()), 48.0) << contents(dir / "stderr");
    RecordProperty("speaker", contents(dir / "stderr"));
}

}  // namespace
}  // namespace gourdfray
