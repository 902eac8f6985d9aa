// `cmake --install` of this build into a staging folder, as a distribution
// would: every file in its place with its mode, each one valid for the tool
// that reads it, and `uninstall` taking it all back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "platform/options.h"
#include "platform/picture/palette.h"
#include "platform/picture/png.h"

namespace fs = std::filesystem;

namespace gourdfray::testing {
namespace {

constexpr const char* prefix = "/opt/gourdfray";
// Below the prefix, like the paths in expectedTree. It has to stay above that table, which copies
// it during start-up: globals of one source file are set up in order of definition.
const std::string metainfoPath = std::string("share/metainfo/") + GOURDFRAY_APP_ID + ".metainfo.xml";

struct Expected {
    std::string path;          // below the prefix
    bool executable = false;
    // Below the source folder. The empty string means no comparison; it must not be null, as the
    // test reads its first character to decide.
    const char* sameAs = "";   // a source file it is a copy of
};

// clang-format off
const std::vector<Expected> expectedTree = {
    {"bin/gourdfray",                      true},
    {"share/man/man6/gourdfray.6"},
    {"share/applications/gourdfray.desktop", false, "data/gourdfray.desktop"},
    {metainfoPath},
    {"share/doc/gourdfray/README.md",      false, "README.md"},
    {"share/doc/gourdfray/LICENSE",        false, "LICENSE"},
    {"share/doc/gourdfray/doc/guide.md",   false, "doc/guide.md"},
    {"share/doc/gourdfray/doc/formats.md", false, "doc/formats.md"},
    {"share/doc/gourdfray/examples/README.md",        false, "examples/README.md"},
    {"share/doc/gourdfray/examples/quit.keys",        false, "examples/quit.keys"},
    {"share/doc/gourdfray/examples/showcase.keys",    false, "examples/showcase.keys"},
    {"share/doc/gourdfray/examples/whole-fight.keys", false, "examples/whole-fight.keys"},
    {"share/gourdfray/pc-8x16.psf"},
    {"share/icons/hicolor/16x16/apps/gourdfray.png"},
    {"share/icons/hicolor/32x32/apps/gourdfray.png"},
    {"share/icons/hicolor/48x48/apps/gourdfray.png"},
    {"share/icons/hicolor/64x64/apps/gourdfray.png"},
    {"share/icons/hicolor/128x128/apps/gourdfray.png"},
    {"share/icons/hicolor/256x256/apps/gourdfray.png"},
};
// clang-format on
const int iconSizes[] = {16, 32, 48, 64, 128, 256};

// Gives each test a fresh install in a staging folder of its own, removed afterwards, so a test
// may write into it without disturbing another.
class InstallTest : public ::testing::Test {
protected:
    fs::path staging;  // DESTDIR
    fs::path root;     // DESTDIR + prefix

    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "gourdfray-install-XXXXXX";
        // mkdtemp writes the chosen name over the X's in `pattern` itself, so staging is set after
        // it. When an ASSERT fails in SetUp, gtest skips the test body but still runs TearDown.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        staging = pattern;
        // Joining an absolute path with `/` drops what stands before it: without relative_path,
        // root would be /opt/gourdfray on the real system, not the folder below staging.
        root = staging / fs::path(prefix).relative_path();
        const Finished installed = runCommand({GOURDFRAY_CMAKE, "--install", GOURDFRAY_BUILD_DIR, "--prefix", prefix},
                                              {"DESTDIR=" + staging.string()});
        ASSERT_EQ(installed.status, 0) << installed.output;
    }
    void TearDown() override { fs::remove_all(staging); }

    std::set<std::string> installedFiles() const {
        std::set<std::string> files;
        // Walks from staging and not from root, so that a file put outside the prefix is seen too.
        // Its name then climbs out: staging/usr/x becomes ../../usr/x, which no row of
        // expectedTree has, while staging/opt/gourdfray/bin/gourdfray becomes bin/gourdfray.
        for (const auto& entry : fs::recursive_directory_iterator(staging))
            if (!entry.is_directory()) files.insert(entry.path().lexically_relative(root).string());
        return files;
    }
};

TEST_F(InstallTest, putsEachFileInItsPlaceAndNothingElse) {
    std::set<std::string> expected;
    for (const Expected& e : expectedTree) expected.insert(e.path);
    const std::set<std::string> installed = installedFiles();
    for (const std::string& path : expected) EXPECT_TRUE(installed.count(path)) << "missing: " << path;
    for (const std::string& path : installed) EXPECT_TRUE(expected.count(path)) << "not expected: " << path;

    for (const Expected& e : expectedTree) {
        const fs::path file = root / e.path;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << e.path;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << e.path;
        EXPECT_EQ(st.st_mode & 07777, e.executable ? 0755u : 0644u) << e.path;
        if (*e.sameAs) {
            EXPECT_EQ(fileText(file), fileText(fs::path(GOURDFRAY_SOURCE_DIR) / e.sameAs)) << e.path;
        }
    }
    // The iterator yields what is below staging but not staging itself, which mkdtemp makes 0700
    // and which would fail this check. Folders above the prefix, such as opt, are included.
    for (auto it = fs::recursive_directory_iterator(staging); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_directory()) continue;
        struct stat st {};
        ASSERT_EQ(::stat(it->path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u) << it->path();
    }
}

TEST_F(InstallTest, carriesTheVersionIntoTheProgramManPageAndMetainfo) {
    const std::string version = GOURDFRAY_VERSION;
    // Runs the staged copy, not one at the prefix. runCommand gathers standard error too, so the
    // exact comparison fails on a warning printed beside the version.
    const Finished ran = runCommand({(root / "bin/gourdfray").string(), "--version"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.output, "gourdfray " + version + "\n");

    const std::string man = fileText(root / "share/man/man6/gourdfray.6");
    EXPECT_NE(man.find("\"Gourdfray " + version + "\""), std::string::npos);
    const std::string metainfo = fileText(root / metainfoPath);
    EXPECT_NE(metainfo.find("<release version=\"" + version + "\""), std::string::npos);
    // An @ would be the mark of an @NAME@ placeholder left unfilled. The check takes any @, so
    // neither text can hold one for another purpose.
    for (const std::string& text : {man, metainfo}) EXPECT_EQ(text.find('@'), std::string::npos) << text;
}

// The value of `key=` in a desktop entry, empty when there is none.
std::string desktopValue(const std::string& entry, const std::string& key) {
    // The key has to open the line: asking for Exec passes over TryExec=, and asking for Name
    // passes over Name[de]=. Groups of the entry are not told apart.
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "";
}

TEST_F(InstallTest, desktopEntryIsValidAndOpensTheInstalledProgramInItsWindow) {
    const fs::path entry = root / "share/applications/gourdfray.desktop";
    const Finished checked = runCommand({"desktop-file-validate", entry.string()});
    EXPECT_EQ(checked.status, 0) << checked.output;
    // The validator can print a warning and still exit with 0, so silence is asked for as well.
    EXPECT_EQ(checked.output, "");

    const std::string text = fileText(entry);
    std::istringstream exec(desktopValue(text, "Exec"));
    std::vector<std::string> words;
    for (std::string w; exec >> w;) words.push_back(w);
    ASSERT_FALSE(words.empty());
    // A bare name is expected: were words[0] an absolute path, the join would drop root / "bin"
    // and look for that path on the host.
    EXPECT_TRUE(fs::exists(root / "bin" / words[0])) << words[0] << " is not the installed program";
    // argv points into the strings of `words`, which must stay unchanged until parseOptions is
    // done. No null follows the last entry, unlike in main's argv.
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    std::string error;
    const auto options = parseOptions(static_cast<int>(argv.size()), argv.data(), error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->window);

    // Icon is a name for the icon theme to look up, without folder or ending; written as
    // gourdfray.png it would be sought here as gourdfray.png.png.
    const std::string icon = desktopValue(text, "Icon");
    for (const int size : iconSizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_TRUE(fs::exists(root / "share/icons/hicolor" / folder / "apps" / (icon + ".png"))) << folder;
    }
}

// The icons are the green bean on a transparent square: the middle is the
// bean's body, the corners are clear, and at every size both show.
TEST_F(InstallTest, iconsAreThePngOfTheirSizeShowingTheBean) {
    const Rgb green = vgaPalette[2];
    for (const int size : iconSizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        std::string error;
        const auto image = readRgbaPng((root / "share/icons/hicolor" / folder / "apps/gourdfray.png").string(), error);
        ASSERT_TRUE(image) << error;
        ASSERT_EQ(image->width, size);
        ASSERT_EQ(image->height, size);
        // Pixels lie row by row, four bytes each, alpha last. At size 16 the corner (15, 15) is
        // byte (15 * 16 + 15) * 4 + 3 = 1023, the last of 1024. The index relies on the width and
        // height asserted above.
        auto alpha = [&](int x, int y) { return image->rgba[(std::size_t(y) * size + x) * 4 + 3]; };
        EXPECT_EQ(alpha(size / 2, size / 2), 0xFF);
        for (const auto& [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
            EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
        int opaque = 0, clear = 0;
        for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
            const std::uint8_t a = image->rgba[i + 3];
            opaque += a == 0xFF;
            clear += a == 0;
            // Edge pixels must keep the full green and fade by alpha alone; a colour mixed with
            // black or white fails. The colour under a wholly clear pixel is not looked at.
            if (a != 0) {
                EXPECT_EQ((Rgb{image->rgba[i], image->rgba[i + 1], image->rgba[i + 2]}), green) << i / 4;
            }
        }
        // A bean, not a blank or a filled square: each covers a good part.
        EXPECT_GT(opaque, size * size / 5);
        // A whole-number fifth: at size 16, 256 / 5 is 51, so at least 52 pixels must be opaque
        // and at least 52 clear. Half-clear ones count in neither sum.
        EXPECT_GT(clear, size * size / 5);
    }
}

// Drawn again, later and elsewhere, the icons are the same bytes: nothing of
// the time or the place goes into them.
TEST_F(InstallTest, iconsAreTheSameBytesEveryTimeTheyAreDrawn) {
    std::vector<std::string> command = {GOURDFRAY_ICON_TOOL, "--font", GOURDFRAY_SOURCE_FONT,
                                        (staging / "again").string()};
    for (const int size : iconSizes) command.push_back(std::to_string(size));
    // SOURCE_DATE_EPOCH is the usual way to tell a build tool which time to record. With 1, a
    // second into 1970, a tool that wrote the time would give other bytes.
    const Finished drawn = runCommand(command, {"SOURCE_DATE_EPOCH=1"});
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    for (const int size : iconSizes) {
        const std::string file = std::to_string(size) + "x" + std::to_string(size) + "/apps/gourdfray.png";
        EXPECT_EQ(fileText(staging / "again" / file), fileText(root / "share/icons/hicolor" / file)) << file;
    }
}

TEST_F(InstallTest, metainfoIsValidAndNamesTheDesktopEntry) {
    const Finished checked = runCommand({"appstreamcli", "validate", "--no-net", (root / metainfoPath).string()});
    EXPECT_EQ(checked.status, 0) << checked.output;
    // Clean: no error, warning or remark, only the line that says so.
    std::istringstream lines(checked.output);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.empty() || line.find("Validation was successful") != std::string::npos) << line;

    const std::string metainfo = fileText(root / metainfoPath);
    EXPECT_NE(metainfo.find("<id>" GOURDFRAY_APP_ID "</id>"), std::string::npos);
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">gourdfray.desktop</launchable>"), std::string::npos);
}

TEST_F(InstallTest, manPageFormatsWithoutAWarning) {
    // -ww turns on all warnings and -z drops the formatted page, so what is left in the output is
    // groff's complaints. A warning need not change the exit status, hence the second check.
    const Finished formatted = runCommand({"groff", "-man", "-ww", "-z", (root / "share/man/man6/gourdfray.6").string()});
    EXPECT_EQ(formatted.status, 0);
    EXPECT_EQ(formatted.output, "");
}

// Every path below the staging folder, folders with a slash at the end.
std::set<std::string> everything(const fs::path& staging) {
    std::set<std::string> paths;
    // Paths are relative to staging, unlike those of installedFiles, because uninstall is judged
    // on the folders above the prefix as well.
    for (const auto& entry : fs::recursive_directory_iterator(staging))
        paths.insert(entry.path().lexically_relative(staging).string() + (entry.is_directory() ? "/" : ""));
    return paths;
}

// Uninstall takes back every file and every folder the installs made, and
// leaves a folder that was there before (even empty) and one that holds
// something else; installing twice changes none of that.
TEST(UninstallTest, removesWhatTheInstallsMadeAndNothingElse) {
    std::string pattern = ::testing::TempDir() + "gourdfray-uninstall-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path staging = pattern;
    const fs::path root = staging / fs::path(prefix).relative_path();
    // Made before the first install, so uninstall must leave it, and with it its parents opt,
    // opt/gourdfray and share.
    fs::create_directories(root / "share/applications");
    const fs::path other = root / "share/icons/hicolor/48x48/apps/other.png";
    // The second install finds the folders already there. If uninstall went by what that run alone
    // had made, the folders from the first would stay behind.
    for (int time = 0; time < 2; ++time) {
        const Finished installed = runCommand({GOURDFRAY_CMAKE, "--install", GOURDFRAY_BUILD_DIR, "--prefix", prefix},
                                              {"DESTDIR=" + staging.string()});
        ASSERT_EQ(installed.status, 0) << installed.output;
    }
    // Added after the installs, into a folder they made, which therefore cannot go yet, nor can
    // those above it. The stream is a temporary, closed at the end of the statement, so the text
    // is written before uninstall runs.
    std::ofstream(other) << "another program's icon";
    const Finished removed = runCommand({GOURDFRAY_CMAKE, "--build", GOURDFRAY_BUILD_DIR, "--target", "uninstall"},
                                        {"DESTDIR=" + staging.string()});
    ASSERT_EQ(removed.status, 0) << removed.output;
    const std::set<std::string> left = {
        "opt/", "opt/gourdfray/", "opt/gourdfray/share/", "opt/gourdfray/share/applications/",
        "opt/gourdfray/share/icons/", "opt/gourdfray/share/icons/hicolor/", "opt/gourdfray/share/icons/hicolor/48x48/",
        "opt/gourdfray/share/icons/hicolor/48x48/apps/", "opt/gourdfray/share/icons/hicolor/48x48/apps/other.png",
    };
    EXPECT_EQ(everything(staging), left);

    // Once the other file is gone too, the next uninstall takes the folders it held.
    fs::remove(other);
    // The installed files are gone by now, which must not count as an error; what is left to
    // remove is the icon folders, from 48x48/apps up to share/icons.
    const Finished again = runCommand({GOURDFRAY_CMAKE, "--build", GOURDFRAY_BUILD_DIR, "--target", "uninstall"},
                                      {"DESTDIR=" + staging.string()});
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(everything(staging), (std::set<std::string>{"opt/", "opt/gourdfray/", "opt/gourdfray/share/",
                                                           "opt/gourdfray/share/applications/"}));
    fs::remove_all(staging);
}

TEST(UninstallTest, refusesWithoutAManifest) {
    // Runs the script by itself with lists that do not exist, so the build's own install is not
    // touched. cmake wants the -D settings before -P.
    const Finished refused = runCommand({GOURDFRAY_CMAKE, "-DMANIFEST=/nonexistent/install_manifest.txt",
                                         "-DFOLDERS=/nonexistent/install_folders.txt", "-P",
                                         GOURDFRAY_SOURCE_DIR "/cmake/uninstall.cmake"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find("Nothing to uninstall"), std::string::npos) << refused.output;
}

}  // namespace
}  // namespace gourdfray::testing
