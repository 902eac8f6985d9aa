// Keys and line input: waitKey, the line editor, the parse of a typed line,
// the line limit and Break.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace gourdfray::testing {
namespace {

// Tests here queue all their keys first and then call waitKey or promptLine, which take them from
// the queue one at a time. A script for promptLine therefore has to end in Enter or a break key:
// when the queue runs dry, the call throws ProgramEnd instead of returning.
class InputTest : public ConsoleTest {
protected:
    // Typed text where <Name> is a special or control key and '\n' is Enter.
    void typeScript(std::string_view script) {
        // The transparent comparison std::less<> lets find take a string_view without building a
        // std::string. Keys with a character code, such as Bs and CtrlC, are character keys; the
        // others are special keys, so CtrlC and Break reach the code under test in two different
        // forms.
        static const std::map<std::string, Key, std::less<>> named = {
            {"Left", Key::special(KeyName::Left)},
            {"Right", Key::special(KeyName::Right)},
            {"Up", Key::special(KeyName::Up)},
            {"Down", Key::special(KeyName::Down)},
            {"Home", Key::special(KeyName::Home)},
            {"End", Key::special(KeyName::End)},
            {"PgUp", Key::special(KeyName::PgUp)},
            {"Ins", Key::special(KeyName::Ins)},
            {"Del", Key::special(KeyName::Del)},
            {"CtrlLeft", Key::special(KeyName::CtrlLeft)},
            {"CtrlRight", Key::special(KeyName::CtrlRight)},
            {"CtrlEnd", Key::special(KeyName::CtrlEnd)},
            {"F1", Key::special(KeyName::Function, 1)},
            {"AltX", Key::special(KeyName::Alt, 'X')},
            {"Break", Key::special(KeyName::Break)},
            {"Bs", Key::character(8)},
            {"Tab", Key::character(9)},
            {"Esc", Key::character(27)},
            {"CtrlA", Key::character(1)},
            {"CtrlC", Key::character(3)},
        };
        while (!script.empty()) {
            // A '<' always opens a key name here, so a script cannot type that character itself.
            if (script[0] == '<') {
                const std::size_t close = script.find('>');
                // For "<Left>x" the '>' is at index 5: the name is the 4 characters from index 1,
                // and removing 6 leaves "x".
                const auto key = named.find(script.substr(1, close - 1));
                // A failed ASSERT leaves only typeScript; the calling test goes on with the keys
                // queued so far.
                ASSERT_NE(key, named.end()) << "no key " << script.substr(0, close + 1);
                keys.push(key->second);
                script.remove_prefix(close + 1);
            } else {
                type(script.substr(0, 1));
                script.remove_prefix(1);
            }
        }
    }
};

// Nine keys go in, five with a character code and four without. Ctrl+C comes back as plain
// character 3 here, whereas at a prompt it ends the program.
TEST_F(InputTest, WaitKeyGivesCharacterCodesAndZeroForSpecialKeys) {
    typeScript("a\n<Esc><Bs><CtrlC><F1><Up><Del><AltX>");
    // Built with a count because a "\0" literal would convert to an empty string, and waitKey must
    // give one zero byte.
    const std::string zero(1, '\0');
    for (const std::string expected : {"a", "\r", "\x1b", "\b", "\x03"}) EXPECT_EQ(waitKey(), expected);
    for (int special = 0; special < 4; ++special) EXPECT_EQ(waitKey(), zero);

    // One wait is recorded for each key, unlike a prompt, which records one for the whole line.
    ASSERT_EQ(display.waits.size(), 9u);
    EXPECT_EQ(display.waits[0].kind, WaitKind::Key);
    EXPECT_FALSE(display.waits[0].screen.cursorShown);
    EXPECT_EQ(rowText(1), std::string(80, ' '));  // no echo
}

TEST_F(InputTest, RunningOutOfKeysEndsWithStatusThree) {
    try {
        waitKey();
        FAIL() << "waitKey returned with no key left";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 3);
    }
    // The letters of "Bo" are read, but without an Enter the unfinished line is never returned.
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
    // The recorded wait holds the screen as it was before the first key was read, so it shows the
    // prompt without the echo.
    const Waited& atLine = display.waits[0];
    EXPECT_EQ(atLine.kind, WaitKind::Line);
    EXPECT_EQ(textAt(atLine.screen, 3, 5, 26), "What is your bean's name? ");
    EXPECT_TRUE(atLine.screen.cursorShown);
    EXPECT_FALSE(atLine.screen.insertMode);
    // The prompt's 24 characters and "? " take 26 cells from column 5, so typing starts at 5 + 26
    // = 31.
    EXPECT_EQ(atLine.screen.cursorColumn, 31);

    EXPECT_EQ(textAt(3, 31, 4), "Bob ");
    // The background is in the high four bits and the foreground in the low four: 1 and 14 give
    // 0x1E.
    EXPECT_EQ(attributeAt(3, 31), 0x1E);
    EXPECT_EQ(console().cursorRow, 4);
    EXPECT_EQ(console().cursorColumn, 1);
    EXPECT_FALSE(console().cursorShown);
}

TEST_F(InputTest, ThePromptIsPlacedWithoutTheFitRule) {
    // Six cells are left on the row, just enough for "Colour". The "? " wraps to row 8 by itself;
    // the prompt is not moved down as a whole.
    locate(7, 75);
    type("x\n");
    promptLine("Colour");
    EXPECT_EQ(textAt(7, 75, 6), "Colour");
    EXPECT_EQ(textAt(8, 1, 3), "? x");
}

// The keys are in typeScript's notation. The line must hold at least one character that is not
// blank, because the test looks at its first character and searches for the first non-blank one.
struct EditCase {
    const char* keys;
    std::string shown;  // the line as it stands on the screen at Enter
};

// A prompt of "" leaves the line starting at row 1, column 3.
TEST_F(InputTest, LineEditorKeys) {
    // Tab stops count from the start of the line, not from the screen's edge: after "ab" a Tab
    // adds 6 blanks, after 8 characters it adds 8. In overwrite mode it blanks what it passes, so
    // from index 1 it replaces the 7 letters b to h and leaves "ij". The string with \x07 is split
    // in two because a hex escape would otherwise take the following b as another digit.
    const EditCase cases[] = {
        {"Bob\n", "Bob"},
        // overwrite is the starting mode; Ins switches, and back
        {"abc<Left><Left>X\n", "aXc"},
        {"abc<Left><Left><Ins>X\n", "aXbc"},
        {"abc<Home><Ins><Ins>X\n", "Xbc"},
        {"ab<Home><Right><Right>c\n", "abc"},
        // Backspace deletes left of the cursor, also in the middle
        {"abcd<Bs><Bs>x\n", "abx"},
        {"abcd<Left><Bs>\n", "abd"},
        {"<Bs>ab<Home><Bs>\n", "ab"},
        // Left, Right, Home, End stop at the ends of the line
        {"bc<Home><Ins>a<End>d\n", "abcd"},
        {"<Left>ab<Home><Left><Right><Right><Right><Right><Ins>c\n", "abc"},
        // words are runs of letters and digits
        {"one two<CtrlLeft><Ins>X\n", "one Xtwo"},
        {"one two<CtrlLeft><CtrlLeft><CtrlLeft><Ins>X\n", "Xone two"},
        {"ab--cd9<CtrlLeft><Ins>X\n", "ab--Xcd9"},
        {"one.. two three<Home><CtrlRight><Ins>X\n", "one.. Xtwo three"},
        {"one two<Home><CtrlRight><CtrlRight><CtrlRight><Ins>X\n", "one twoX"},
        // Ctrl+End, Del and Esc
        {"abcdef<Left><Left><Left><CtrlEnd>\n", "abc"},
        {"abcdef<Home><Right><CtrlEnd>z\n", "az"},
        {"abc<Home><Del>\n", "bc"},
        {"abc<Del><End><Del>\n", "abc"},
        {"abcdef<Esc>xy\n", "xy"},
        // Tab: blanks up to the next multiple of 8 characters, at least one
        {"ab<Tab>c\n", "ab      c"},
        {"abcdefgh<Tab>x\n", "abcdefgh        x"},
        {"abcdefghij<Home><Right><Tab>\n", "a       ij"},
        {"abc<Home><Ins><Tab>\n", "        abc"},
        // keys the editor does not know do nothing
        {"a<Up><Down><PgUp><F1><AltX><CtrlA>\x1c\x07" "b\n", "ab"},
        // bytes above 127 are typed as they are
        {"\xDB\x82t\xE9\n", "\xDB\x82t\xE9"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.keys);
        resetConsole();
        typeScript(c.keys);
        const std::string item = promptLine("");
        // Compares all 78 cells from column 3 to the edge, so a deleted character left behind on
        // the screen fails the case.
        EXPECT_EQ(textAt(1, 3, 78), c.shown + std::string(78 - c.shown.size(), ' '));
        // Leading blanks are the parse's business, tested below.
        if (c.shown.front() != ' ') {
            EXPECT_EQ(item, c.shown);
        } else {
            // The screen keeps the leading blanks a Tab put in, but the returned item loses them.
            EXPECT_EQ(item, c.shown.substr(c.shown.find_first_not_of(' ')));
        }
        // Enter must be the last key taken, with none left over for the next case.
        EXPECT_TRUE(keys.empty());
    }
}

// The typed text leaves out the Enter, which the test adds. The item is compared only when the
// line is accepted.
struct ParseCase {
    const char* typed;
    bool accepted;
    std::string item;
};

TEST_F(InputTest, TheTypedLineIsParsedIntoOneItem) {
    // Blanks around an item are dropped unless quotes enclose them, and the closing quote may be
    // missing. A comma outside quotes, or anything but blanks after the closing quote, refuses the
    // line. An empty line is accepted as an empty item.
    const ParseCase cases[] = {
        {"  Bob  ", true, "Bob"},
        {"Bob Jr", true, "Bob Jr"},
        {"\"Bob, Jr\"", true, "Bob, Jr"},
        {"  \" x  \"  ", true, " x  "},
        {"\"Bob", true, "Bob"},
        {"\"\"", true, ""},
        {"", true, ""},
        {"   ", true, ""},
        {"bOb", true, "bOb"},
        {"a,b", false, ""},
        {"a,", false, ""},
        {",", false, ""},
        {"\"Bob\" x", false, ""},
        {"\"a\",b", false, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.typed);
        resetConsole();
        // The fixture keeps its records from one case to the next, so they are cleared for the
        // counts below to hold.
        display.waits.clear();
        locate(5, 1);
        // The "ok" line is a second answer, read only if the first is refused. Without it a
        // refusal would run out of keys.
        type(std::string(c.typed) + "\nok\n");
        const std::string item = promptLine("Name");
        if (c.accepted) {
            EXPECT_EQ(item, c.item);
            EXPECT_EQ(display.waits.size(), 1u);
            EXPECT_EQ(console().cursorRow, 6);
            EXPECT_FALSE(keys.empty());
            // Drops the unread "ok" line, which the next case's prompt would otherwise read first.
            keys = ListedKeys{};
        } else {
            // A refusal takes three rows: the refused line stays on row 5, the message is on row 6
            // and the prompt comes again on row 7. "Name? " is 6 cells wide, so the new line
            // starts in column 7.
            EXPECT_EQ(item, "ok");
            EXPECT_EQ(rowText(5), "Name? " + std::string(c.typed) + std::string(74 - std::strlen(c.typed), ' '));
            EXPECT_EQ(textAt(6, 1, 16), "Redo from start ");
            EXPECT_EQ(textAt(7, 1, 9), "Name? ok ");
            ASSERT_EQ(display.waits.size(), 2u);
            EXPECT_EQ(display.waits[1].kind, WaitKind::Line);
            EXPECT_EQ(display.waits[1].screen.cursorRow, 7);
            EXPECT_EQ(display.waits[1].screen.cursorColumn, 7);
            EXPECT_EQ(console().cursorRow, 8);
        }
    }
}

// The cursor's state each time the editor asks for a key.
class WatchingKeys final : public KeySource {
public:
    // Wraps another key source and holds it by reference, so that source must outlive this object.
    explicit WatchingKeys(KeySource& keys) : keys_(keys) {}
    std::optional<Key> nextKey() override {
        // Recorded before the key is handed over, so each entry shows the state the previous key
        // left. The effect of Ins therefore appears one entry later.
        seen.push_back({console().cursorShown, console().insertMode});
        return keys_.nextKey();
    }
    std::vector<std::pair<bool, bool>> seen;  // shown, insert mode

private:
    KeySource& keys_;
};

TEST_F(InputTest, TheCursorShowsOnlyWhileALineIsReadAndInsertStartsOffEachTime) {
    WatchingKeys watching(keys);
    // Only the key source is exchanged. The fixture's own queue still supplies the keys through
    // the wrapper, so typeScript works as before.
    installHost({&watching, &time, &display, &sound});
    typeScript("a<Ins>b\n<Ins>c\n");
    // The first line ends with insert mode on, so the second prompt shows that the mode is
    // switched off again and not carried over.
    promptLine("");
    promptLine("");
    keys.push(Key::character('k'));
    waitKey();
    const std::vector<std::pair<bool, bool>> expected = {
        {true, false}, {true, false}, {true, true},  {true, true},  // a, Ins, b, Enter
        {true, false}, {true, true},  {true, true},                 // Ins, c, Enter
        {false, false},                                             // waitKey
    };
    EXPECT_EQ(watching.seen, expected);
    EXPECT_FALSE(console().cursorShown);
}

TEST_F(InputTest, TheLineHoldsAtMost255CharactersAndRefusesMoreWithABell) {
    type(std::string(250, 'a'));
    // The 250 letters and "bcdef" make exactly 255. Z is accepted on the full line because it
    // overwrites, while W would make the line longer. The Tab rings once, however many blanks it
    // stands for.
    typeScript("bcdefXY<Tab><Home>Z<Ins>W\n");
    const std::string item = promptLine("");
    EXPECT_EQ(item, "Z" + std::string(249, 'a') + "bcdef");
    EXPECT_EQ(display.bells, 4);  // X, Y, the Tab and the inserted W
    // From row 1, column 3 the 255 characters fill three rows and 18 cells more.
    EXPECT_EQ(textAt(1, 3, 1), "Z");
    // The "? " and the line take 2 + 255 = 257 cells, three rows of 80 and 17 more, so "bcdef"
    // fills columns 13 to 17 of row 4.
    EXPECT_EQ(textAt(4, 13, 8), "bcdef   ");
    // Enter is pressed near the start of the line on row 1, yet the cursor goes below the line's
    // last row.
    EXPECT_EQ(console().cursorRow, 5);
    EXPECT_EQ(console().cursorColumn, 1);
}

TEST_F(InputTest, ErasingAWrappedLineBlanksEveryRowItCovered) {
    type(std::string(100, 'a') + "b");
    // Del takes the first a. The rest is a single word, so Ctrl+Right goes to its end and
    // Backspace takes the b, leaving 99 letters.
    typeScript("<Home><Del><Home><CtrlRight><Bs>\n");
    EXPECT_EQ(promptLine(""), std::string(99, 'a'));
    // With "? " the 99 letters end in column 21 of row 2. The two blanks after it are the cells
    // the longer line had used.
    EXPECT_EQ(textAt(2, 21, 3), "a  ");  // the line was a row and 23 cells long
    resetConsole();
    type(std::string(100, 'a'));
    typeScript("<Esc>x\n");
    EXPECT_EQ(promptLine(""), "x");
    EXPECT_EQ(rowText(2), std::string(80, ' '));
}

TEST_F(InputTest, EchoWrapsLikePrintedTextAndScrollsTheWindowAtRow24) {
    // Gives each row its own letter, A to Y, so that the checks below can tell which rows moved
    // and how far.
    for (int row = 1; row <= screenRows; ++row) {
        locate(row, 1);
        printText(std::string(1, static_cast<char>('A' + row - 1)));
    }
    locate(24, 1);
    type(std::string(74, 'a'));  // fills row 24 to column 80: the wrap is pending
    // The b needs a new row and scrolls the prompt up to row 23. X is then inserted at the front,
    // which pushes the last a of the full row down before "bc".
    typeScript("bc<Home><Ins>X\n");
    EXPECT_EQ(promptLine("Name"), "X" + std::string(74, 'a') + "bc");
    // Typing b scrolled once; Enter behind the end of the line scrolled again.
    EXPECT_EQ(display.scrollsSeen, 2);
    EXPECT_EQ(rowText(22), "Name? X" + std::string(73, 'a'));
    EXPECT_EQ(textAt(23, 1, 4), "abc ");
    EXPECT_EQ(textAt(24, 1, 1), " ");
    EXPECT_EQ(textAt(21, 1, 1), "W");  // row 23 before the two scrolls
    EXPECT_EQ(textAt(25, 1, 2), "Y ");
    EXPECT_EQ(console().cursorRow, 24);
    EXPECT_EQ(console().cursorColumn, 1);
}

TEST_F(InputTest, ALineOnRow25ContinuesOnRow24AndLeavesRow25InPlace) {
    locate(25, 1);
    // The next character has no row below it. The window scrolls and the line goes on in row 24,
    // above its own beginning.
    type(std::string(78, 'a'));  // "? " and 78 letters fill row 25
    // Backspace removes c, and Del at the front pulls every character back one cell, so b returns
    // from row 24 to column 80 of row 25.
    typeScript("bc<Bs><Home><Del>\n");
    EXPECT_EQ(promptLine(""), std::string(77, 'a') + "b");
    EXPECT_EQ(rowText(25), "? " + std::string(77, 'a') + "b");
    // b and c went to row 24, which Enter then scrolled up to row 23.
    EXPECT_EQ(textAt(23, 1, 2), "  ");
    EXPECT_EQ(display.scrollsSeen, 2);
    EXPECT_EQ(console().cursorRow, 24);
    EXPECT_EQ(console().cursorColumn, 1);
}

TEST_F(InputTest, BreakAtAPromptEndsTheProgramAfterItsTwoLinesAndAKey) {
    for (const char* breakKey : {"<CtrlC>", "<Break>"}) {
        SCOPED_TRACE(breakKey);
        resetConsole();
        display.waits.clear();
        sound.silencedAt.clear();
        locate(10, 1);
        // The cursor is moved back onto the o first, so the test also shows that the message goes
        // below the line and not over it. The final k answers the "Hit any key" wait.
        typeScript(std::string("Bo<Left>") + breakKey + "k");
        try {
            promptLine("Name");
            FAIL() << "promptLine returned after Break";
        } catch (const ProgramEnd& end) {
            // A break ends with status 0, which tells it apart from the 3 given when keys run out.
            EXPECT_EQ(end.status, 0);
        }
        EXPECT_EQ(textAt(10, 1, 9), "Name? Bo ");
        EXPECT_EQ(textAt(11, 1, 8), "*Break* ");
        EXPECT_EQ(rowText(12), "Hit any key to return to system" + std::string(49, ' '));
        // One wait is for the line and one for the closing key, and the cursor is hidden again by
        // the second.
        ASSERT_EQ(display.waits.size(), 2u);
        EXPECT_EQ(display.waits[1].kind, WaitKind::Key);
        EXPECT_FALSE(display.waits[1].screen.cursorShown);
        EXPECT_EQ(textAt(display.waits[1].screen, 12, 1, 31), "Hit any key to return to system");
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(sound.silencedAt.size(), 1u);  // as endProgram does
    }
}

TEST_F(InputTest, AKeyTheScreenCannotShowIsRefusedWithABellAndLeavesTheLine) {
    type("ab");
    // Queued between b and c, so "abc" shows that the refused key neither added a character nor
    // moved the cursor.
    press(KeyName::Other);
    type("c\n");
    EXPECT_EQ(promptLine(""), "abc");
    EXPECT_EQ(display.bells, 1);
}

}  // namespace
}  // namespace gourdfray::testing
