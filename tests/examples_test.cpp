// The example key scripts in examples/ still play as the README says.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "platform/exit_status.h"
#include "support/program.h"

namespace gourdfray {
namespace {

using testing::ProgramTest;
using testing::Ran;

// How often the dump shows the game waiting for a name: line waits whose
// cursor stands on the row of the name question.
int nameQuestions(const std::string& dump) {
    int asked = 0;
    std::smatch m;
    const std::regex wait("screen [0-9]+ line [^\n]*\ncursor ([0-9]+),");
    for (auto at = dump.cbegin(); std::regex_search(at, dump.cend(), m, wait); at = m[0].second) {
        const int row = std::stoi(m[1].str());
        auto line = m[0].second;
        for (int r = 0; r < row; ++r) line = std::find(line, dump.cend(), '\n') + 1;
        const std::string text(line, std::find(line, dump.cend(), '\n'));
        if (text.find("What is your bean's name?") != std::string::npos) ++asked;
    }
    return asked;
}

TEST_F(ProgramTest, TheExampleScriptsPlayToTheirEnd) {
    struct Case {
        const char* file;
        int games;         // name questions asked: the fight or show ran whole
        const char* shows; // somewhere in the dump
    };
    const std::vector<Case> cases = {
        {"quit.keys", 1, "What is your bean's name? quit"},
        {"whole-fight.keys", 2, "Bob has "},
        {"showcase.keys", 2, "screen 3 line 00:00:42.64"},  // after forty seconds of shows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Ran ran = run({"--headless", "--keys", std::string(GOURDFRAY_EXAMPLES) + "/" + c.file});
        EXPECT_EQ(ran.status, exitStatusEnded) << ran.err;
        EXPECT_EQ(ran.err, "");
        EXPECT_EQ(nameQuestions(ran.out), c.games);
        EXPECT_NE(ran.out.find(c.shows), std::string::npos);
        const std::size_t end = ran.out.rfind("\nscreen ");
        ASSERT_NE(end, std::string::npos);
        EXPECT_NE(ran.out.find("What is your bean's name? quit", end), std::string::npos) << "quit at the last question";
    }
}

}  // namespace
}  // namespace gourdfray
