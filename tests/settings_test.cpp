// The settings kept between runs: the file's lines, where it lives, reading
// and writing it, and the command line over it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/settings/settings.h"
#include "support/fake_environment.h"
#include "support/private_dir.h"

namespace gourdfray::testing {
namespace {

// No test, nor any program a test starts, reads or writes the user's own
// settings: the ones that want a settings file give it a folder of theirs.
const bool userSettingsLeftAlone = (::setenv(noSettingsVariable, "1", 1), true);

// Gives the whole file byte for byte. A file that is missing or cannot be opened gives an empty
// string and no error, so a comparison with text that is not empty fails when nothing was written.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SettingsTest, readsTheLinesItWrites) {
    Settings all;
    all.volume = 70;
    all.mute = true;
    all.fullScreen = false;
    all.windowWidth = 1080;
    all.windowHeight = 810;
    std::string error;
    EXPECT_EQ(parseSettings(settingsText(all), error), all) << error;
    // Settings with nothing set have to survive the round trip as well: their text must parse and
    // give back the defaults, not an error.
    EXPECT_EQ(parseSettings(settingsText(Settings{}), error), Settings{}) << error;

    // clang-format off
    const std::string text =
        "# a comment\r\n"
        "\n"
        "  volume=5  \r\n"
        "later-setting = whatever it is\n"
        "window = 640x480";
    // clang-format on
    Settings expected;
    // Only three fields differ from the defaults, so the comparison also proves that the comment,
    // the empty line and the unknown later-setting change nothing and are no errors. The text
    // mixes CRLF with LF, has blanks around one setting and none around its "=", and ends without
    // a newline.
    expected.volume = 5;
    expected.windowWidth = 640;
    expected.windowHeight = 480;
    EXPECT_EQ(parseSettings(text, error), expected) << error;
}

TEST(SettingsTest, saysWhichLineIsWrong) {
    struct Case {
        const char* text;
        const char* error;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"volume = 101",            "line 1: the volume is a whole number from 0 to 100"},
        {"volume = loud",           "line 1: the volume is a whole number from 0 to 100"},
        {"volume =",                "line 1: the volume is a whole number from 0 to 100"},
        {"# ok\nmute = 1",          "line 2: mute is yes or no"},
        {"full-screen = true",      "line 1: full-screen is yes or no"},
        {"window = 1080",           "line 1: the window is WIDTHxHEIGHT, such as 1080x810"},
        {"window = 0x810",          "line 1: the window is WIDTHxHEIGHT, such as 1080x810"},
        {"\n\nvolume 40",           "line 3: not a setting (name = value)"},
        {"\x7f\x45LF\x02",          "line 1: not a setting (name = value)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseSettings(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(SettingsTest, liveInTheConfigurationFolder) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string folder;
    };
    // XDG_CONFIG_HOME counts only when it is an absolute path. A relative or empty one is treated
    // as unset, and .config under HOME takes over. With neither variable there is no folder, which
    // an empty string tells.
    const std::vector<Case> cases = {
        {{{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}, "/c/gourdfray"},
        {{{"HOME", "/h"}}, "/h/.config/gourdfray"},
        {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}}, "/h/.config/gourdfray"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}, "/h/.config/gourdfray"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // settingsFolder looks variables up through the function it is given, so the process's
        // real environment plays no part. Assigning the whole map also drops the variables of the
        // case before.
        gourdfray::testing::fakeVariables = c.environment;
        EXPECT_EQ(settingsFolder(gourdfray::testing::fakeVariable), c.folder);
    }
}

TEST(SettingsTest, theCommandLineWins) {
    Settings kept;
    kept.volume = 70;
    kept.mute = true;
    kept.fullScreen = true;
    kept.windowWidth = 900;
    kept.windowHeight = 675;
    Options plain;
    const Options o = withSettings(plain, kept);
    EXPECT_EQ(o.volume, 70);
    EXPECT_TRUE(o.mute);
    EXPECT_TRUE(o.fullScreen);
    EXPECT_EQ(o.windowWidth, 900);
    EXPECT_EQ(o.windowHeight, 675);
    Options given;
    given.volume = 20;
    // A number in volume looks the same whether it was asked for or is the default, so this flag
    // marks the 20 as coming from the command line and lets it win over the kept 70.
    given.volumeGiven = true;
    EXPECT_EQ(withSettings(given, kept).volume, 20);
    given.mute = true;
    kept.mute = false;
    EXPECT_TRUE(withSettings(given, kept).mute) << "--mute over mute = no";
    EXPECT_EQ(withSettings(plain, Settings{}).volume, 40) << "the defaults with no settings";
}

TEST(SettingsFileTest, writesEachChangeAndReadsItAtTheNextStart) {
    const PrivateDir dir;
    const std::string path = dir.file("config/gourdfray/settings");
    std::string warning;
    {
        // The block ends this object's life before the second one loads, so what the second one
        // reads can only have come from the file.
        SettingsFile file(path);
        EXPECT_EQ(file.load(warning), Settings{});
        EXPECT_EQ(warning, "") << "no file yet is no fault";
        Settings louder;
        louder.volume = 50;
        file.change(louder);
        EXPECT_EQ(contents(path), settingsText(louder)) << "written at once, its folders made";
        // This names a size and no volume, yet the volume of 50 must still be there at the next
        // start: change() lays the fields that are set over those it already holds and does not
        // replace them all.
        Settings size;
        size.windowWidth = 1000;
        size.windowHeight = 750;
        file.change(size, false);
        EXPECT_EQ(contents(path), settingsText(louder)) << "a size in the middle of a drag waits";
        // The size passed with false has been held in memory until here; this puts it in the file.
        file.flush();
        EXPECT_EQ(file.takeWarning(), "");
    }
    SettingsFile again(path);
    Settings expected;
    expected.volume = 50;
    expected.windowWidth = 1000;
    expected.windowHeight = 750;
    EXPECT_EQ(again.load(warning), expected);
    EXPECT_EQ(warning, "");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "config" / "gourdfray"))
        EXPECT_EQ(entry.path().filename(), "settings") << "no temporary file left";
}

TEST(SettingsFileTest, aFileThatCannotBeUsedIsOneWarningAndTheDefaults) {
    const PrivateDir dir;
    std::filesystem::create_directories(dir.path() / "a-folder");
    std::ofstream(dir.file("garbled")) << "volume = 40\nvolume: 50\n";
    struct Case {
        std::string path;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {dir.file("a-folder"), "cannot read the settings in " + dir.file("a-folder") +
                                   ": Is a directory; the game starts with its defaults"},
        {dir.file("garbled"), "the settings in " + dir.file("garbled") +
                                  " are not understood (line 2: not a setting (name = value)); the game starts with "
                                  "its defaults"},
    };
    for (const Case& c : cases) {
        SettingsFile file(c.path);
        std::string warning;
        EXPECT_EQ(file.load(warning), Settings{}) << c.path;
        EXPECT_EQ(warning, c.warning);
    }
}

TEST(SettingsFileTest, aWriteThatFailsIsOneWarningForTheRun) {
    const PrivateDir dir;
    // An ordinary file stands where the path needs a folder, so the folders below it cannot be
    // made, whatever rights the user running the tests has.
    std::ofstream(dir.file("not-a-folder")) << "x";
    const std::string path = dir.file("not-a-folder/gourdfray/settings");
    SettingsFile file(path);
    Settings s;
    for (int volume : {50, 60, 70}) {
        s.volume = volume;
        file.change(s);
    }
    // All three changes failed to write, but one warning is kept for them. Taking it also clears
    // it, and the next call gives an empty string.
    EXPECT_EQ(file.takeWarning(),
              "cannot keep the settings in " + path + ": Not a directory; they are lost when the game ends");
    EXPECT_EQ(file.takeWarning(), "") << "once";
}

TEST(SettingsFileTest, noFileIsNeitherReadNorWritten) {
    SettingsFile none("");
    std::string warning;
    Settings s;
    s.volume = 10;
    // The change comes before the load, so a volume of 10 that was written or remembered anywhere
    // would show in what load() returns.
    none.change(s);
    EXPECT_EQ(none.load(warning), Settings{});
    EXPECT_EQ(warning + none.takeWarning(), "");
    EXPECT_EQ(SettingsFile::forThisUser(true).path(), "");
    // Here the path is empty because userSettingsLeftAlone set the variable while the program was
    // starting, before the first test ran.
    EXPECT_EQ(SettingsFile::forThisUser(false).path(), "") << noSettingsVariable << " is set for every test";
}

}  // namespace
}  // namespace gourdfray::testing
