// The home page is set in debian/control; the files that cannot read it from
// there say it again, and must say the same.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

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

}  // namespace
}  // namespace gourdfray::testing
