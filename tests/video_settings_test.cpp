// What a video is made as (its size, its frame rate, every frame there so
// that a seek finds the screen of its instant) and how it ends: the last
// screen held, and every way a video is refused or given up leaving nothing
// behind but the run's other files.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/exit_status.h"
#include "platform/picture/png.h"
#include "platform/picture/vga_font.h"
#include "platform/video/video_file.h"
#include "support/program.h"
#include "support/psf_fixture.h"
#include "support/shell.h"

extern char** environ;

namespace gourdfray {
namespace {

using testing::shell;
using testing::shellQuoted;

class VideoSettingsTest : public testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (!videoBuiltIn()) GTEST_SKIP() << "built without FFmpeg's libraries";
        if (shell("command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null && echo yes") != "yes\n")
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
        font = (dir / "fixture.psf.gz").string();
        testing::writeGzip(font, testing::psfBytes({}));
    }
    static std::string probe(const std::string& path, const std::string& entry) {
        std::string out = shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries " + entry +
                                " -of default=noprint_wrappers=1:nokey=1 " + shellQuoted(path));
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The files in the folder, by name.
    std::set<std::string> names() const {
        std::set<std::string> all;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) all.insert(entry.path().filename().string());
        all.erase("stdout");  // the runs' own output, kept by the fixture
        all.erase("stderr");
        return all;
    }
    std::string font;
};

double psnr(const RgbImage& a, const RgbImage& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const double dr = a.pixels[i].red - b.pixels[i].red, dg = a.pixels[i].green - b.pixels[i].green,
                     db = a.pixels[i].blue - b.pixels[i].blue;
        squares += dr * dr + dg * dg + db * db;
    }
    const double mse = squares / (3.0 * double(a.pixels.size()));
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The title and its melody, the name question held 3 s, then QUIT.
constexpr const char* heldGame = "{Wait 3}QUIT\n";

TEST_F(VideoSettingsTest, TheSizeAndTheFrameRateAreAsAskedWithEveryFrameThere) {
    const std::string keys = file("game.keys", heldGame);
    struct Case {
        std::vector<std::string> options;
        std::string name, shape;  // width, height and the frame rate, as ffprobe says them
        int fps;
    };
    const std::vector<Case> cases = {
        {{}, "default.mp4", "1440\n1080\n70/1\n70/1", 70},
        {{"--video-height", "720"}, "720.mp4", "960\n720\n70/1\n70/1", 70},
        {{"--video-height", "480", "--video-fps", "30"}, "480.webm", "640\n480\n30/1\n30/1", 30},
        {{"--square-pixels"}, "square.mp4", "720\n400\n70/1\n70/1", 70},
        {{"--square-pixels", "--video-height", "800", "--video-quality", "best"}, "800.mp4", "1440\n800\n70/1\n70/1", 70},
        {{"--video-fps", "60", "--video-quality", "small"}, "60.mp4", "1440\n1080\n60/1\n60/1", 60},
        {{}, "default.webm", "1440\n1080\n70/1\n70/1", 70},
    };
    double seconds70 = 0;
    for (const Case& c : cases) {
        const std::string video = (dir / c.name).string();
        std::vector<std::string> args = {"--headless", "--keys", keys, "--dump", "/dev/null", "--font", font, "--video", video};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const testing::Ran ran = run(args);
        ASSERT_EQ(ran.status, exitStatusEnded) << c.name << ": " << ran.err;
        EXPECT_EQ(probe(video, "stream=width,height,r_frame_rate,avg_frame_rate"), c.shape) << c.name;
        const double seconds = std::stod(probe(video, "format=duration"));
        if (c.name == "default.mp4") seconds70 = seconds;
        // The same length at any rate, within a frame; a frame for each of
        // the rate's instants, still ones too (a constant rate).
        EXPECT_NEAR(seconds, seconds70, 1.0 / c.fps) << c.name;
        EXPECT_NEAR(std::stod(probe(video, "stream=nb_read_frames")), seconds * c.fps, 1.5) << c.name;
    }
}

TEST_F(VideoSettingsTest, ASeekFindsTheScreenOfThatInstantAndTheLastScreenIsShown) {
    struct Case {
        std::string keys;
        bool last;           // the video's last frame, else halfway through the first wait
        std::string screen;  // the PNG it shows
        std::string video;
    };
    // The name question stands for 3 s after the melody; the end of the
    // second is the name question with QUIT typed in it. A WebM's still
    // screen is frames that show the one before again.
    const std::vector<Case> cases = {{heldGame, false, "screen-0001.png", "seek.mp4"},
                                     {"QUIT\n", true, "screen-0002.png", "seek.mp4"},
                                     {heldGame, false, "screen-0001.png", "seek.webm"},
                                     {"QUIT\n", true, "screen-0002.png", "seek.webm"}};
    // The PC's own font: the fixture's glyphs are patterns no video's colour keeps.
    if (findSystemFont().empty()) GTEST_SKIP() << "the system has no VGA font (console-data)";
    for (const Case& c : cases) {
        const std::string keys = file("game.keys", c.keys), dump = (dir / "dump").string();
        std::filesystem::remove_all(dir / "png");
        const std::string mp4 = (dir / c.video).string(), frame = (dir / "frame.png").string();
        const testing::Ran ran = run({"--headless", "--keys", keys, "--dump", dump, "--png",
                                      (dir / "png").string(), "--video", mp4, "--square-pixels"});
        ASSERT_EQ(ran.status, exitStatusEnded) << ran.err;
        int h = 0, m = 0, s = 0, cs = 0;
        ASSERT_EQ(std::sscanf(contents(dump).c_str(), "screen 1 %*s %d:%d:%d.%d", &h, &m, &s, &cs), 4);
        const double at = s + cs / 100.0 + 1.5;
        const std::string seek = c.last ? "-sseof -0.05" : "-ss " + std::to_string(at);
        shell("ffmpeg -v error -y " + seek + " -i " + shellQuoted(mp4) + " -frames:v 1 " + shellQuoted(frame));
        std::string error;
        const std::optional<RgbImage> got = readPng(frame, error), want = readPng((dir / "png" / c.screen).string(), error);
        ASSERT_TRUE(got && want) << error;
        ASSERT_EQ(got->pixels.size(), want->pixels.size());
        EXPECT_GE(psnr(*got, *want), 30.0) << c.video << ": " << c.screen
                                           << (c.last ? " at the end" : " halfway through its wait");
    }
}

TEST_F(VideoSettingsTest, AVideoRefusedOrGivenUpIsOneLineAndLeavesNothing) {
    const std::string keys = file("game.keys", heldGame);
    std::string month;
    for (int day = 0; day < 30; ++day) month += "{Wait 86400}";
    const std::string monthKeys = file("month.keys", month);
    const std::string clip = (dir / "clip.mp4").string();
    struct Case {
        std::vector<std::string> args;
        std::string says;
        int status;
    };
    const std::vector<Case> cases = {
        {{"--keys", monthKeys, "--video", clip}, "the video would run past 1 hour", exitStatusBadInput},
        {{"--keys", keys, "--video", clip, "--video-from", "1000"}, "before --video-from 1000.000 s: there is no video",
         exitStatusBadInput},
        {{"--keys", keys, "--video", clip, "--png", clip}, "are the same name", exitStatusBadInput},
        {{"--keys", keys, "--video", clip, "--max-output", "20K"}, "has reached --max-output 20K; it is not kept",
         exitStatusBadInput},
        {{"--keys", keys, "--video", clip, "--video-fps", "50"}, "--video-fps is 70", exitStatusBadInput},
        {{"--keys", keys, "--video", clip, "--square-pixels", "--video-height", "500"}, "400, 800, 1200 or 1600",
         exitStatusBadInput},
        {{"--keys", keys, "--video", clip, "--video-height", "9999"}, "from 200 to 2160", exitStatusBadInput},
        {{"--keys", keys, "--video", clip, "--video-height", "0"}, "needs a number of lines", exitStatusBadInput},
        {{"--keys", keys, "--video", clip, "--video-height", "21474836470000"}, "needs a number of lines",
         exitStatusBadInput},
        {{"--keys", keys, "--video", clip, "--video-quality", "huge"}, "small, good or best", exitStatusBadInput},
        {{"--keys", keys, "--video-height", "720"}, "say how --video FILE is made", exitStatusBadInput},
    };
    const std::set<std::string> before = names();
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--dump", "/dev/null", "--font", font};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto start = std::chrono::steady_clock::now();
        const testing::Ran ran = run(args);
        EXPECT_EQ(ran.status, c.status) << c.says;
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
        EXPECT_EQ(names(), before) << c.says;
        // A month of still screen is refused, not made: far sooner than a minute.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1)) << c.says;
    }
}

TEST_F(VideoSettingsTest, ASignalInTheMiddleLeavesOnlyWhatWasThereAndTheWav) {
    const std::string keys = file("show.keys", "{Wait 0.5}Bob\nred\n{Wait 600}x");
    const std::set<std::string> before = names();
    std::vector<std::string> args = {GOURDFRAY_BINARY, "--headless", "--keys", keys, "--dump", "/dev/null", "--font", font,
                                     "--wav", (dir / "run.wav").string(), "--video", (dir / "run.mp4").string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Until the hidden file has something in it: the video is under way.
    bool underWay = false;
    for (int i = 0; i < 6000 && !underWay; ++i) {
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            underWay = underWay || (entry.path().filename().string().starts_with(".run.mp4.") &&
                                    std::filesystem::file_size(entry.path()) > 4096);
        if (!underWay) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(underWay);
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    std::set<std::string> want = before;
    want.insert("run.wav");
    EXPECT_EQ(names(), want);
}

}  // namespace
}  // namespace gourdfray
