// Keys and line input: waitKey, the line editor, the parse of a typed line,
// the line limit and Break.
#include <string>
#include <vector>

#include "support/fixture.h"

namespace gourdfray::testing {
namespace {

using InputTest = ConsoleTest;

TEST_F(InputTest, WaitKeyGivesCharacterCodesAndZeroForSpecialKeys) {
    type("a\n");
    keys.push(Key::character(27));
    press(KeyName::Function, 1);
    press(KeyName::Up);
    const std::vector<std::string> expected = {"a", "\r", "\x1b", std::string(1, '\0'),
                                               std::string(1, '\0')};
    for (const std::string& key : expected) EXPECT_EQ(waitKey(), key);
    ASSERT_EQ(display.waits.size(), 5u);
    EXPECT_EQ(display.waits[0].kind, WaitKind::Key);
    EXPECT_FALSE(display.waits[0].screen.cursorShown);
}

TEST_F(InputTest, RunningOutOfKeysEndsWithStatusThree) {
    try {
        waitKey();
        FAIL() << "waitKey returned with no key left";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 3);
    }
    try {
        type("Bo");
        promptLine("Name");
        FAIL() << "promptLine returned with no Enter";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 3);
    }
}

TEST_F(InputTest, PromptShowsItsQuestionMarkAndEchoesTheLine) {
    locate(3, 5);
    setColour(14, 1);
    type("Bob\n");
    EXPECT_EQ(promptLine("What is your bean's name"), "Bob");

    ASSERT_EQ(display.waits.size(), 1u);
    const Waited& atLine = display.waits[0];
    EXPECT_EQ(atLine.kind, WaitKind::Line);
    EXPECT_EQ(textAt(atLine.screen, 3, 5, 26), "What is your bean's name? ");
    EXPECT_TRUE(atLine.screen.cursorShown);
    EXPECT_FALSE(atLine.screen.insertMode);
    EXPECT_EQ(atLine.screen.cursorColumn, 31);

    EXPECT_EQ(textAt(3, 31, 4), "Bob ");
    EXPECT_EQ(attributeAt(3, 31), 0x1E);
    EXPECT_EQ(console().cursorRow, 4);
    EXPECT_EQ(console().cursorColumn, 1);
    EXPECT_FALSE(console().cursorShown);
}

}  // namespace
}  // namespace gourdfray::testing
