// Ctrl+Alt+F5's clips, without a window: a part of a game's recording made
// into a video by the program itself, and the folder clips go to.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "platform/video/video_file.h"
#include "platform/window/clip.h"
#include "support/program.h"
#include "support/shell.h"

namespace gourdfray {
namespace {

class ClipTest : public testing::ProgramTest {};

// The cast drops whatever fraction of a tick is left, so a time in seconds becomes a whole number
// of ticks at or just below it.
Ticks seconds(double s) { return Ticks(s * double(ticksPerSecond)); }

TEST_F(ClipTest, thePartBetweenTheTwoPressesIsMadeIntoAVideoWhileTheGamePlaysOn) {
    if (!videoBuiltIn() || testing::shell("command -v ffprobe >/dev/null && echo yes") != "yes\n")
        GTEST_SKIP() << "built without FFmpeg's libraries, or no ffprobe";
    // A game as the window records it: keys at their instants.
    const std::string recording = "{Start 12:00:00.00}{At 2.5}Bob{At 3}\nred{At 3.5}\n{At 6}x";
    // Other programs make clips too: the script is one of the names that
    // come with this clip.
    auto scripts = [] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("/tmp"))
            if (entry.path().filename().string().starts_with("gourdfray-clip-")) names.insert(entry.path().string());
        return names;
    };
    const std::set<std::string> scriptsBefore = scripts();
    ClipRecorder clips(Options{}, GOURDFRAY_BINARY, dir.string());
    EXPECT_EQ(clips.toggle(seconds(3.2), recording), "recording a clip; Ctrl+Alt+F5 or Ctrl+Shift+F5 ends it");
    EXPECT_TRUE(clips.recording());
    EXPECT_EQ(clips.toggle(seconds(5.2), recording), "making the clip");
    EXPECT_FALSE(clips.recording());
    std::set<std::string> ours;
    for (const std::string& name : scripts())
        if (!scriptsBefore.count(name)) ours.insert(name);
    EXPECT_FALSE(ours.empty()) << "the clip's script is in /tmp";
    // The clip is made at a low priority: on a busy machine it takes its time.
    std::optional<std::string> said;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!said && std::chrono::steady_clock::now() < until) {
        said = clips.finished();
        if (!said) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(said) << "the clip was not made in 5 minutes";
    ASSERT_EQ(said->rfind("clip saved: " + dir.string() + "/gourdfray-", 0), 0u) << *said;
    const std::string clip = said->substr(12);
    EXPECT_TRUE(clip.ends_with(".mp4")) << clip;
    const std::string length = testing::shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                              testing::shellQuoted(clip));
    EXPECT_NEAR(std::stod(length), 2.0, 2.0 / 70) << clip;
    // The script it was made from, and its messages, are gone.
    for (const std::string& name : ours) EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

TEST_F(ClipTest, aReplayHasNoRecordingToMakeOneFrom) {
    ClipRecorder clips(Options{}, GOURDFRAY_BINARY, dir.string());
    // An empty recording is what marks a replay here: the press is answered with a refusal and
    // leaves the recorder idle, neither recording nor making.
    EXPECT_EQ(clips.toggle(seconds(1), ""), "no clip of a replay: make one with --headless --keys FILE --video FILE");
    EXPECT_FALSE(clips.recording());
    EXPECT_FALSE(clips.making());
}

TEST_F(ClipTest, clipsGoToTheVideosFolderElseVideosAtHomeElseHere) {
    std::filesystem::create_directories(dir / "xdg");
    std::filesystem::create_directories(dir / "home" / "Videos");
    std::filesystem::create_directories(dir / "bare");
    // Static, so that the lambda below can read it without a capture.
    static std::map<std::string, std::string> environment;
    auto variable = [](const char* name) -> const char* {
        const auto at = environment.find(name);
        // The pointer leads into the map's own string and holds only until the next case replaces
        // the map.
        return at == environment.end() ? nullptr : at->second.c_str();
    };
    struct Case {
        std::map<std::string, std::string> environment;
        std::string folder;
    };
    const std::string here = std::filesystem::current_path().string();
    // In the first case both folders exist and XDG_VIDEOS_DIR wins. In the second it names a
    // folder that was never created, so Videos under HOME is taken. In the third HOME has no
    // Videos, which leaves the current folder.
    for (const Case& c : std::vector<Case>{
             {{{"XDG_VIDEOS_DIR", (dir / "xdg").string()}, {"HOME", (dir / "home").string()}}, (dir / "xdg").string()},
             {{{"XDG_VIDEOS_DIR", (dir / "none").string()}, {"HOME", (dir / "home").string()}},
              (dir / "home" / "Videos").string()},
             {{{"HOME", (dir / "bare").string()}}, here},
         }) {
        environment = c.environment;
        EXPECT_EQ(videosFolder(variable), c.folder);
    }
}

}  // namespace
}  // namespace gourdfray
