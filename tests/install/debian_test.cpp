// The home page is set in debian/control; the files that cannot read it from
// there say it again, and must say the same. And the upstream tarball, which
// has no debian/, configures with the game's own identity.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "command.h"

namespace gourdfray::testing {
namespace {

// The value of the first `Name: value` line of a Debian control-style file.
std::string field(const std::string& text, const std::string& name) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
    return "";
}

TEST(DebianSourceTest, everyFileNamesTheHomePageOfTheControlFile) {
    const std::string debian = GOURDFRAY_SOURCE_DIR "/debian/";
    if (!std::filesystem::exists(debian + "control")) GTEST_SKIP() << "the upstream tarball: no packaging";
    const std::string home = field(fileText(debian + "control"), "Homepage");
    ASSERT_EQ(home.rfind("https://", 0), 0u) << home;

    const std::string copyright = fileText(debian + "copyright");
    EXPECT_EQ(field(copyright, "Source"), home);
    // The watch file's repository is below the home page.
    const std::string watch = fileText(debian + "watch");
    EXPECT_NE(watch.find("  " + home + "/"), std::string::npos) << watch;
    // The software centres' description, as this build made it.
    const std::string metainfo = fileText(GOURDFRAY_BUILD_DIR "/" GOURDFRAY_APP_ID ".metainfo.xml");
    EXPECT_NE(metainfo.find("<url type=\"homepage\">" + home + "</url>"), std::string::npos);
    EXPECT_NE(metainfo.find(">" + home + "/screenshots/"), std::string::npos);
}

// The sources as the upstream tarball holds them (git archive: the files
// git keeps, less those marked export-ignore, debian/ among them), made
// from this tree into a folder of the test's own, then `edit` run there,
// then configured; the configure step's status and words, and the
// software centres' description it made.
struct Configured {
    Finished configure;
    std::string metainfo;
};
Configured configureTarball(const std::string& edit) {
    std::string folder = ::testing::TempDir() + "gourdfray-tarball-XXXXXX";
    if (!::mkdtemp(folder.data())) return {};
    // This tree as it stands, its edits to the files git keeps included.
    const std::string copy = "cd '" GOURDFRAY_SOURCE_DIR "' && tree=$(git stash create) && "
                             "git archive --format=tar \"${tree:-HEAD}\" | tar -x -C \"$0\" && cd \"$0\" && " +
                             edit;
    Configured c;
    const Finished copied = runCommand({"sh", "-c", copy, folder});
    if (copied.status != 0) {
        c.configure = copied;
    } else {
        c.configure = runCommand({GOURDFRAY_CMAKE, "-S", folder, "-B", folder + "/build", "-DBUILD_TESTING=OFF"});
        c.metainfo = fileText(folder + "/build/" GOURDFRAY_APP_ID ".metainfo.xml");
    }
    std::error_code ignored;
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(folder, ignored);
    return c;
}

// The upstream tarball has no debian/ and configures all the same, with the
// game's own home page; where debian/ is there and says otherwise, the
// configure step stops and says which line to mend.
TEST(DebianSourceTest, theUpstreamTarballConfiguresAndTheControlFileMustAgree) {
    if (runCommand({"git", "-C", GOURDFRAY_SOURCE_DIR, "rev-parse", "--git-dir"}).status != 0)
        GTEST_SKIP() << "not a git clone: no tarball to make";
    const Configured tarball = configureTarball("test ! -e debian");
    ASSERT_EQ(tarball.configure.status, 0) << tarball.configure.output;
    EXPECT_NE(tarball.metainfo.find("<url type=\"homepage\">https://"), std::string::npos) << tarball.metainfo;

    const Configured disagreeing = configureTarball(
        "cp -r '" GOURDFRAY_SOURCE_DIR "/debian' . && sed -i 's|^Homepage: .*|Homepage: https://elsewhere.example|' "
        "debian/control");
    EXPECT_NE(disagreeing.configure.status, 0);
    EXPECT_NE(disagreeing.configure.output.find("debian/control's Homepage is \"https://elsewhere.example\""),
              std::string::npos)
        << disagreeing.configure.output;
}

}  // namespace
}  // namespace gourdfray::testing
