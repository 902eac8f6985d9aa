// Where the window puts the picture and how it scales it, the window's size
// at start, and where Ctrl+F5 saves its screenshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/window/scaling.h"
#include "platform/window/screenshot.h"

namespace gourdfray {
namespace {

TEST(WindowLayout, ShowsThePictureAt43OrInWholeMultiplesCentredOnBlack) {
    struct Case {
        const char* what;
        int w, h;
        bool square;
        PictureLayout layout;
    };
    const std::vector<Case> cases = {
        {"720 x 540: rows stretched by a smooth step only", 720, 540, false, {{0, 0, 720, 540}, 720, 400}},
        {"1440 x 1080: twice, the rest smooth", 1440, 1080, false, {{0, 0, 1440, 1080}, 1440, 800}},
        {"a wide screen: black at the sides", 1920, 1080, false, {{240, 0, 1440, 1080}, 1440, 800}},
        {"a tall window: black above and below", 1000, 1200, false, {{0, 225, 1000, 750}, 720, 400}},
        {"HiDPI 2880 x 2160: four times across, five down", 2880, 2160, false, {{0, 0, 2880, 2160}, 2880, 2000}},
        {"smaller than 720 wide: shrunk smoothly", 360, 270, false, {{0, 0, 360, 270}, 720, 400}},
        {"square pixels at 1x", 720, 400, true, {{0, 0, 720, 400}, 720, 400}},
        {"square pixels: whole multiples only", 1600, 900, true, {{80, 50, 1440, 800}, 1440, 800}},
        {"square pixels just short of 2x", 1439, 900, true, {{359, 250, 720, 400}, 720, 400}},
        {"square pixels in a window under 720 x 400", 360, 400, true, {{0, 100, 360, 200}, 720, 400}},
    };
    for (const Case& c : cases) EXPECT_EQ(layoutPicture(c.w, c.h, c.square), c.layout) << c.what;
}

// The nearest-neighbour step never scales one way more than the target
// does, so no font row is doubled while its neighbour is not.
TEST(WindowLayout, TheWholeStepNeverOvershootsTheTarget) {
    for (int w = 200; w <= 4000; w += 37)
        for (int h = 150; h <= 2400; h += 41)
            for (const bool square : {false, true}) {
                const PictureLayout l = layoutPicture(w, h, square);
                ASSERT_TRUE(l.wholeWidth == 720 || l.wholeWidth <= l.target.w) << w << "x" << h;
                ASSERT_TRUE(l.wholeHeight == 400 || l.wholeHeight <= l.target.h) << w << "x" << h;
                ASSERT_EQ(l.wholeWidth % 720, 0);
                ASSERT_EQ(l.wholeHeight % 400, 0);
                ASSERT_LE(l.target.x + l.target.w, w);
                ASSERT_LE(l.target.y + l.target.h, h);
            }
}

TEST(WindowLayout, StartsAsLargeAsFitsInFourFifthsOfTheDesktop) {
    struct Case {
        int w, h;
        bool square;
        WindowSize size;
    };
    const std::vector<Case> cases = {
        {1920, 1080, false, {720, 540}},  {2560, 1440, false, {1440, 1080}}, {3840, 2160, false, {2160, 1620}},
        {1920, 1080, true, {1440, 800}},  {1600, 900, true, {720, 400}},     {800, 600, false, {640, 480}},
        {640, 480, true, {512, 284}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startingWindowSize(c.w, c.h, c.square), c.size) << c.w << "x" << c.h << " square " << c.square;
}

class ScreenshotTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    static inline std::map<std::string, std::string> environment;
    static const char* variable(const char* name) {
        const auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    }
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "gourdfray-shots-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        environment.clear();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(ScreenshotTest, GoToThePicturesFolderOrTheCurrentOne) {
    const std::string home = (dir / "home").string();
    const std::string pictures = home + "/Bilder";
    std::filesystem::create_directories(pictures);
    std::filesystem::create_directories(home + "/.config");
    std::filesystem::create_directories(dir / "elsewhere");
    std::ofstream(home + "/.config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    struct Case {
        const char* what;
        std::map<std::string, std::string> variables;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"user-dirs.dirs under HOME", {{"HOME", home}}, pictures},
        {"XDG_PICTURES_DIR first", {{"HOME", home}, {"XDG_PICTURES_DIR", (dir / "elsewhere").string()}},
         (dir / "elsewhere").string()},
        {"a XDG_PICTURES_DIR that does not exist", {{"HOME", home}, {"XDG_PICTURES_DIR", (dir / "gone").string()}},
         pictures},
        {"XDG_CONFIG_HOME without user-dirs.dirs", {{"HOME", home}, {"XDG_CONFIG_HOME", (dir / "elsewhere").string()}}, "."},
        {"no HOME at all", {}, "."},
    };
    for (const Case& c : cases) {
        environment = c.variables;
        EXPECT_EQ(picturesFolder(variable), c.folder) << c.what;
    }
    std::filesystem::remove_all(pictures);
    environment = {{"HOME", home}};
    EXPECT_EQ(picturesFolder(variable), ".") << "the folder user-dirs.dirs names is gone";
}

TEST_F(ScreenshotTest, AreNamedByDateAndTimeAndNeverReplaceOne) {
    const char* zone = std::getenv("TZ");
    const std::string savedZone = zone ? zone : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::time_t when = 1'798'032'305;  // 2026-12-23 13:25:05 UTC
    const std::string first = screenshotPath(dir.string(), when);
    EXPECT_EQ(first, dir.string() + "/gourdfray-2026-12-23-132505.png");
    std::ofstream(first) << "taken";
    const std::string second = screenshotPath(dir.string(), when);
    EXPECT_EQ(second, dir.string() + "/gourdfray-2026-12-23-132505-2.png");
    std::ofstream(second) << "taken";
    EXPECT_EQ(screenshotPath(dir.string(), when), dir.string() + "/gourdfray-2026-12-23-132505-3.png");
    if (zone) ::setenv("TZ", savedZone.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace gourdfray
