/*
 * Draws the title and battle screens and compares the finished picture cell by cell: text,
 * attributes, cursor, current colour and scroll count. Each test sets the state it needs, calls
 * one draw function and then reads the console, so the checks see only the end of the drawing.
 * Where timing matters, the title tests turn to the records in heard(), each paired with the
 * screen as it stood at that sound. Rows and columns count from 1, and expected texts are CP437
 * bytes, one per column.
 */
#include <set>

#include "screens/screens.h"
#include "support/cp437_text.h"
#include "support/screen_at_sound.h"

namespace gourdfray::testing {
namespace {

// The row patterns from here to blankRow are 80 bytes wide, the full screen width, so they can be
// compared directly with a rowText result.
const std::string fullBar(80, '\xDB');
const std::string doubleSide = std::string("\xDB\xDB") + std::string(76, ' ') + "\xDB\xDB";
const std::string upperBorder = "\xDB" + std::string(78, '\xDF') + "\xDB";
const std::string side = "\xDB" + std::string(78, ' ') + "\xDB";
const std::string lowerBorder = "\xDB" + std::string(78, '\xDC') + "\xDB";
const std::string blankRow(80, ' ');
// 78 glyphs, which cp437 turns into one byte each. The side blocks are added at the comparison to
// reach 80.
const std::string groundLine =
    cp437("▓░▓▒▓█▓▓▒▓▒▒▓▓█▒░▓░▒▓█░▓▒█░▓▒█░▓▒▓█▓▓▒▓▒▒▓▓█▒░▓░▒▓█░▓▒█░▓▒█░▓▒▓█▓▓▒▓▒▒▓▓█▒░▓░▒");

class PictureTest : public SoundScreenTest {
protected:
    // Both end columns are included. The check doesn't stop at the first mismatch, so a failure
    // lists each wrong column. Taking the state as an argument lets a stored screen be checked as
    // well as the live one.
    void expectAttributes(const ConsoleState& s, int row, int firstColumn, int lastColumn,
                          std::uint8_t attribute) {
        for (int c = firstColumn; c <= lastColumn; ++c)
            EXPECT_EQ(s.cell(row, c).attribute, attribute) << "row " << row << ", column " << c;
    }
    void expectAttributes(int row, int firstColumn, int lastColumn, std::uint8_t attribute) {
        expectAttributes(console(), row, firstColumn, lastColumn, attribute);
    }
    // Suits only rows with a single attribute across all 80 columns; mixed rows need textAt with
    // expectAttributes.
    void expectRow(int row, const std::string& text, std::uint8_t attribute) {
        EXPECT_EQ(rowText(row), text) << "row " << row;
        expectAttributes(row, 1, 80, attribute);
    }
};

// ---- the title screen

class TitleScreenTest : public PictureTest {};

constexpr std::string_view titleLine = "  G O U R D F R A Y ";
constexpr std::string_view tagLine = "it's true.";

TEST_F(TitleScreenTest, TitleFrameFillsRows1To22InMagentaWithoutScrolling) {
    // Dirties a row below the frame. Without this text, the blank check on rows 23 to 25 couldn't
    // tell a cleared screen from an untouched one.
    locate(24, 1);
    printText("left from the last game");
    drawTitleScreen();

    const std::uint8_t magenta = makeAttribute(5, 0);
    const std::uint8_t yellow = makeAttribute(14, 0);
    for (int row = 1; row <= 22; ++row) {
        const bool bar = row == 1 || row == 5 || row == 22;
        std::string expected = bar ? fullBar : doubleSide;
        // String offsets count from 0 and columns from 1: offset 14 with 20 characters is columns
        // 15 to 34, and offset 34 with 10 characters is columns 35 to 44. Replacing equal lengths
        // keeps the row at 80.
        if (row == 3) expected.replace(14, titleLine.size(), titleLine);
        if (row == 7) expected.replace(34, tagLine.size(), tagLine);
        EXPECT_EQ(rowText(row), expected) << "row " << row;
    }
    expectAttributes(3, 1, 14, magenta);
    expectAttributes(3, 15, 34, yellow);
    expectAttributes(3, 35, 80, magenta);
    expectAttributes(7, 35, 44, yellow);
    expectAttributes(7, 45, 80, magenta);
    expectAttributes(12, 1, 80, magenta);
    for (int row = 23; row <= 25; ++row) EXPECT_EQ(rowText(row), blankRow) << "row " << row;
    EXPECT_EQ(console().scrolls, 0u);
    // Yellow stays current and the cursor rests at the start of row 8, just below the tag line, as
    // after printing it with a line end.
    EXPECT_EQ(console().foreground, 14);
    EXPECT_EQ(console().cursorRow, 8);
    EXPECT_EQ(console().cursorColumn, 1);
    EXPECT_TRUE(display.waits.empty()) << "no key is awaited";
}

TEST_F(TitleScreenTest, TagLineComesOnlyAfterTheMelodyIsQueuedWhileItsLastNoteSounds) {
    drawTitleScreen();
    // Stops the test on a wrong count, since fixed indexes follow. Tones sit at even indexes and
    // their gaps at odd ones, so note n is at 2(n - 1): 62 is note 32 and 64 is note 33.
    ASSERT_EQ(heard().size(), 66u);
    for (const Heard& h : heard()) {
        EXPECT_EQ(textAt(h.screen, 3, 15, 20), titleLine);
        EXPECT_EQ(textAt(h.screen, 7, 35, 10), std::string(10, ' '));
    }
    // Released one count before the sounding part of the next-to-last note
    // ends; the tag line is printed then, before the last note starts.
    const SoundRecord& nextToLast = heard()[62].record;
    EXPECT_EQ(time.now(), nextToLast.end() - ticksPerCount);
    EXPECT_LT(time.now(), heard()[64].record.start);
    EXPECT_EQ(textAt(7, 35, 10), tagLine);
}

TEST_F(TitleScreenTest, TitleMelodyIs33NotesWithTheirGaps) {
    drawTitleScreen();
    ASSERT_EQ(heard().size(), 66u);
    // Running sum of the lengths so far, which is also the start expected of the next record: the
    // second note starts at 39 + 4 = 43 counts. The total is 32 x 43 + 58 + 7 = 1441.
    std::uint32_t totalCounts = 0;
    for (std::size_t i = 0; i < heard().size(); ++i) {
        const SoundRecord& r = heard()[i].record;
        const bool tone = i % 2 == 0;
        const bool dotted = i >= 64;  // the last "c."
        EXPECT_EQ(r.kind, tone ? SoundKind::Tone : SoundKind::Gap) << "record " << i;
        EXPECT_EQ(r.lengthCounts, tone ? (dotted ? 58u : 39u) : (dotted ? 7u : 4u)) << "record " << i;
        EXPECT_EQ(r.start, Ticks(totalCounts) * ticksPerCount) << "record " << i << " joins the one before";
        totalCounts += r.lengthCounts;
    }
    EXPECT_EQ(totalCounts, 1441u);
    // c e g b in octave 1 up to c in octave 4, and down to the last c.
    EXPECT_EQ(heard()[0].record.frequencyHz, 131);
    EXPECT_EQ(heard()[2].record.frequencyHz, 165);
    EXPECT_EQ(heard()[32].record.frequencyHz, 523);
    EXPECT_EQ(heard()[40].record.frequencyHz, 1047);
    EXPECT_EQ(heard()[64].record.frequencyHz, 131);
}

// ---- the battle screen

class BattleScreenTest : public PictureTest {
protected:
    // The values RowByRow expects to see. The colour word matters too: "yellow" is what gives the
    // bean attribute colour 14.
    void SetUp() override {
        PictureTest::SetUp();
        gameState.beanName = "Bob";
        gameState.colourWord = "yellow";
        gameState.beanHp = 15;
        gameState.harryHp = 18;
    }
};

TEST_F(BattleScreenTest, RowByRow) {
    drawBattleScreen();
    const std::uint8_t cyan = makeAttribute(3, 0);
    const std::uint8_t lightCyan = makeAttribute(11, 0);
    const std::uint8_t green = makeAttribute(2, 0);
    const std::uint8_t red = makeAttribute(4, 0);

    expectRow(1, upperBorder, cyan);
    for (int row = 2; row <= 13; ++row) {
        EXPECT_EQ(textAt(row, 1, 1), "\xDB");
        EXPECT_EQ(textAt(row, 80, 1), "\xDB");
        EXPECT_EQ(attributeAt(row, 1), cyan);
        EXPECT_EQ(attributeAt(row, 80), cyan);
    }
    for (int row = 4; row <= 6; ++row) expectRow(row, side, cyan);

    EXPECT_EQ(textAt(2, 2, 5), " Bob ");
    expectAttributes(2, 3, 5, lightCyan);
    EXPECT_EQ(textAt(2, 57, 23), " Harry the Evil Spleen ");
    expectAttributes(2, 58, 78, lightCyan);
    // A number takes a sign column, blank when positive, then its digits and a trailing blank.
    // Printed from column 3, 15 puts its digits in columns 4 and 5, and the light cyan runs to the
    // blank in column 6.
    EXPECT_EQ(textAt(3, 2, 5), "  15 ");
    expectAttributes(3, 3, 6, lightCyan);
    EXPECT_EQ(textAt(3, 74, 6), "  18  ");
    expectAttributes(3, 75, 78, lightCyan);

    // The fighters, in the bean's colour and Harry's 13, both standing on row 13.
    EXPECT_EQ(textAt(13, 10, 7), cp437("▄█▀▀▀█▄"));
    EXPECT_EQ(attributeAt(13, 10), makeAttribute(14, 0));
    EXPECT_EQ(textAt(13, 59, 9), cp437("▄███████▄"));
    EXPECT_EQ(attributeAt(13, 59), makeAttribute(13, 0));
    EXPECT_EQ(textAt(9, 10, 7), cp437("▄█▀█▀█▄"));
    EXPECT_EQ(textAt(7, 60, 7), cp437("▀█▀ ▀█▀"));

    // Grass with its eleven red flowers.
    const std::set<int> flowers = {5, 8, 16, 18, 22, 30, 35, 48, 55, 60, 68};
    EXPECT_EQ(attributeAt(14, 1), cyan);
    EXPECT_EQ(attributeAt(14, 80), cyan);
    // Walks the 78 columns between the side blocks, so a flower missing, misplaced or extra fails
    // at its own column; the other 67 must be green grass.
    for (int c = 2; c <= 79; ++c) {
        const bool flower = flowers.count(c) == 1;
        EXPECT_EQ(textAt(14, c, 1), flower ? "*" : "_") << "column " << c;
        EXPECT_EQ(attributeAt(14, c), flower ? red : green) << "column " << c;
    }
    // Two rows of ground; row 16 keeps the arena's corner blocks.
    for (int row = 15; row <= 16; ++row) {
        EXPECT_EQ(rowText(row), "\xDB" + groundLine + "\xDB") << "row " << row;
        EXPECT_EQ(attributeAt(row, 1), cyan);
        expectAttributes(row, 2, 79, green);
        EXPECT_EQ(attributeAt(row, 80), cyan);
    }

    expectRow(17, upperBorder, lightCyan);
    expectRow(18, side, lightCyan);
    expectRow(19, lowerBorder, lightCyan);
    expectRow(20, upperBorder, cyan);
    EXPECT_EQ(textAt(21, 1, 2), "\xDB ");
    EXPECT_EQ(textAt(21, 79, 2), " \xDB");
    expectAttributes(21, 1, 2, cyan);
    expectAttributes(21, 3, 78, lightCyan);
    expectAttributes(21, 79, 80, cyan);
    // Only requires that something is printed, so the wording of the credits can change without
    // touching this test.
    EXPECT_NE(textAt(21, 3, 76), std::string(76, ' ')) << "the credits line";
    expectRow(22, lowerBorder, cyan);
    for (int row = 23; row <= 25; ++row) EXPECT_EQ(rowText(row), blankRow) << "row " << row;

    EXPECT_EQ(console().scrolls, 0u);
    // Colour 13 and a cursor just under row 13 fit Harry being drawn last, after the grass and the
    // boxes below him. Changing the drawing order would show here even if the picture stayed the
    // same.
    EXPECT_EQ(console().foreground, 13);
    EXPECT_EQ(console().cursorRow, 14);
    EXPECT_EQ(console().cursorColumn, 1);
    EXPECT_TRUE(heard().empty());
    EXPECT_TRUE(display.waits.empty());
}

struct NameAndHitPoints {
    // Becomes the end of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::string beanName;
    std::int16_t beanHp;
    std::int16_t harryHp;
    std::string row2;    // columns 2 to 12
    std::string row3;    // columns 2 to 8
    // Reaches the side block because three digits fill the space: 100 takes columns 76 to 78 and
    // its trailing blank column 79, the last one inside the frame.
    std::string harry3;  // columns 74 to 80
};

// Found by googletest through the argument's namespace; failures then show the case's name instead
// of a dump of the struct.
void PrintTo(const NameAndHitPoints& c, std::ostream* os) { *os << c.name; }

class BattleNumbersTest : public BattleScreenTest, public ::testing::WithParamInterface<NameAndHitPoints> {};

TEST_P(BattleNumbersTest, NamesAndHitPointsStandAtTheirColumns) {
    const NameAndHitPoints& c = GetParam();
    // Replaces the values from SetUp before anything is drawn; the colour word stays "yellow".
    gameState.beanName = c.beanName;
    gameState.beanHp = c.beanHp;
    gameState.harryHp = c.harryHp;
    drawBattleScreen();
    EXPECT_EQ(textAt(2, 2, 11), c.row2);
    EXPECT_EQ(textAt(3, 2, 7), c.row3);
    EXPECT_EQ(textAt(3, 74, 7), c.harry3);
    EXPECT_EQ(attributeAt(3, 80), makeAttribute(3, 0)) << "the side block stays cyan";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(BattleScreen, BattleNumbersTest, ::testing::Values(
    //                                             columns 2 to 12   2 to 8     74 to 80
    NameAndHitPoints{"EightLetterName", "Abcdefgh",  15,  18, " Abcdefgh  ", "  15   ", "  18  \xDB"},
    NameAndHitPoints{"Negative",        "Bob",       -7,  -3, " Bob       ", " -7    ", " -3   \xDB"},
    NameAndHitPoints{"Hundred",         "Bob",      100, 100, " Bob       ", "  100  ", "  100 \xDB"},
    NameAndHitPoints{"Zero",            "",           0,   0, "           ", "  0    ", "  0   \xDB"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(BattleScreenTest, ARedrawClearsTheTurnsLeftoversAndShowsTheNewValues) {
    // The first name is longer than the second on purpose: if the redraw left old cells alone,
    // "ximus" would remain after "Al".
    gameState.beanName = "Maximus";
    drawBattleScreen();
    locate(18, 20);
    printText("Bob hits Harry");
    gameState.beanName = "Al";
    // One digit fewer than the 15 drawn before, whose 5 would be left in column 5. Harry's -2
    // likewise ends in column 76, where the 8 of his 18 stood in column 77.
    gameState.beanHp = 9;
    gameState.harryHp = -2;
    drawBattleScreen();
    EXPECT_EQ(textAt(2, 2, 10), " Al       ");
    EXPECT_EQ(textAt(3, 2, 5), "  9  ");
    EXPECT_EQ(textAt(3, 74, 4), " -2 ");
    EXPECT_EQ(rowText(18), side);
}

}  // namespace
}  // namespace gourdfray::testing
