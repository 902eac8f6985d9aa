/*
 * Checks the screen and the sound of showOracle(). The picture is gone by the time that call
 * returns, so the tests read it from the copy kept with the first queued sound record, and use the
 * live console only for the black screen left behind. The expected picture is put together from a
 * table of coloured pieces plus the one line that gameState.roll picks, so showOracle() has to run
 * before that line is looked up. The last test repeats the call from many start times until all
 * ten lines have been seen.
 */
#include <map>

#include "screens/screens.h"
#include "support/cp437_text.h"
#include "support/screen_at_sound.h"

namespace gourdfray::testing {
namespace {

// clang-format off
constexpr std::string_view oracleLines[10] = {
    "Look To La Luna",
    "You Must Find Me To Beat Me",
    "Mottob Fo Eht Neelps",
    "1,000,000 Points If You Beat Me",
    "Somewhere, Over The Rainbow",
    "I Will Swallow Your Soul",
    "You Will Die",
    "Nice Daisies",
    "Zog Is Stupid",
    "You Must Go Midway To Find Me",
};

// A run of cells in one colour pair. The column counts from 1. Spaces inside the quotes are cells
// too and take the piece's background, black inside the body and not the blue around it.
struct Piece {
    int row;  // where it stands once the ground line has scrolled the scene
    int column;
    std::string_view glyphs;
    int foreground;
    int background;
};

const Piece finishedScene[] = {
    { 2, 66,  "▄████▄",           15, 1},
    { 3, 65, "████████",          15, 1},
    { 4, 66,  "▀████▀",           15, 1},
    { 6, 30,      "▄████▄",        0, 1},
    { 7, 30,      "█▄██▄█",        0, 2},
    { 8, 30,      "▀████▀",        2, 1},
    { 9, 25, "█████▄    ▄█████",   2, 0},
    {10, 27,   "   █▄  ▄█   ",     2, 0},
    {11, 27,   "   ██▄▄██   ",     2, 0},
    {12, 27,   "▄▄▄██████▄▄▄",     2, 0},
    {13, 26,  " ▄ ▄ ████ ▄ ▄ ",    2, 0},
    {14, 28,    "   ████   ",      2, 0},
    {15, 28,    "   ████   ",      2, 0},
    {16, 28,    "████  ████",      0, 1},
    {17, 28,    "████  ████",      0, 1},
    {18, 28,    "████  ████",      2, 1},
    {19, 26,  "▄█████  █████▄",    0, 1},
    {23,  1, "░░░░░░░░░░░░░░",     0, 1},
};
// clang-format on

class OracleTest : public SoundScreenTest {
protected:
    // The scene as it stood when the motif was queued, just before the clear.
    const ConsoleState& finished() const { return heard().front().screen; }
};

TEST_F(OracleTest, TheFinishedSceneStandsOneRowHigherThanDrawn) {
    showOracle();
    ASSERT_FALSE(heard().empty());
    const ConsoleState& s = finished();
    const std::uint8_t blue = makeAttribute(0, 1);

    // Rows and columns count from 1 as on the console, hence the extra element; index 0 stays
    // unused.
    std::string expected[screenRows + 1];
    std::uint8_t attribute[screenRows + 1][screenColumns + 1];
    for (int row = 1; row <= screenRows; ++row) {
        expected[row] = std::string(80, ' ');
        for (int c = 1; c <= screenColumns; ++c) attribute[row][c] = blue;
    }
    for (const Piece& p : finishedScene) {
        // One byte a cell after the conversion: "▄████▄" is 18 bytes of UTF-8 but 6 here, so
        // replace() swaps 6 cells for 6 and the row stays 80 long.
        const std::string bytes = cp437(p.glyphs);
        expected[p.row].replace(p.column - 1, bytes.size(), bytes);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            attribute[p.row][p.column + i] = makeAttribute(p.foreground, p.background);
    }
    expected[20] = std::string(80, '\xB2');  // ▓
    expected[21] = std::string(80, '\xB1');  // ▒
    expected[22] = std::string(80, '\xB0');  // ░
    const std::string_view line = oracleLines[gameState.roll];
    expected[8].replace(44, line.size(), line);
    for (std::size_t i = 0; i < line.size(); ++i) attribute[8][45 + i] = makeAttribute(7, 1);

    for (int row = 1; row <= screenRows; ++row) {
        EXPECT_EQ(textAt(s, row, 1, 80), expected[row]) << "row " << row;
        for (int c = 1; c <= screenColumns; ++c)
            EXPECT_EQ(s.cell(row, c).attribute, attribute[row][c]) << "row " << row << ", column " << c;
    }
    EXPECT_EQ(s.scrolls, 1u);
    EXPECT_EQ(display.scrollsSeen, 0) << "the scroll is the ground's last line end, part of its print";
}

TEST_F(OracleTest, EndsOnABlackScreenAsSoonAsTheMotifIsQueued) {
    // Moves the cursor off the corner first, so that finding it at 1,1 afterwards is the work of
    // showOracle().
    locate(10, 10);
    showOracle();
    for (int row = 1; row <= screenRows; ++row) {
        EXPECT_EQ(rowText(row), std::string(80, ' ')) << "row " << row;
        for (int c = 1; c <= screenColumns; ++c) ASSERT_EQ(attributeAt(row, c), makeAttribute(0, 0));
    }
    EXPECT_EQ(console().foreground, 0);
    EXPECT_EQ(console().background, 0);
    EXPECT_EQ(console().cursorRow, 1);
    EXPECT_EQ(console().cursorColumn, 1);
    EXPECT_TRUE(display.waits.empty()) << "no key is awaited";

    // f, e and a dotted b: three notes with their gaps; the last note is
    // still to come when the screen is already black.
    ASSERT_EQ(heard().size(), 6u);
    const int frequencies[] = {175, 0, 165, 0, 123, 0};
    // A plain note takes 54 + 7 = 61 counts with its gap, the dotted one 82 + 10 = 92, about half
    // as long again.
    const std::uint32_t counts[] = {54, 7, 54, 7, 82, 10};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(heard()[i].record.kind, i % 2 == 0 ? SoundKind::Tone : SoundKind::Gap);
        EXPECT_EQ(heard()[i].record.frequencyHz, frequencies[i]) << "record " << i;
        EXPECT_EQ(heard()[i].record.lengthCounts, counts[i]) << "record " << i;
    }
    EXPECT_LT(time.now(), heard()[4].record.start);
}

// Every call draws its own digit; over runs from other times of day each
// of the ten lines turns up, at row 8 from column 45 in white on blue.
TEST_F(OracleTest, EachCallShowsTheLineOfAFreshDigit) {
    std::map<int, int> shown;  // digit -> calls
    for (std::int32_t start = 0; start < 8'640'000 && shown.size() < 10; start += 7'919) {
        freshRunAt(start);
        // No digit is -1, so a value from 0 to 9 was drawn by this call and not left by the one
        // before.
        gameState.roll = -1;
        showOracle();
        ASSERT_GE(gameState.roll, 0);
        ASSERT_LE(gameState.roll, 9);
        ++shown[gameState.roll];
        const std::string_view line = oracleLines[gameState.roll];
        const int length = static_cast<int>(line.size());
        EXPECT_EQ(textAt(finished(), 8, 45, length), line) << "digit " << gameState.roll;
        EXPECT_EQ(finished().cell(8, 44 + length).attribute, makeAttribute(7, 1));
        // The rest of the row must be blank: "You Will Die" has 12 letters in columns 45 to 56,
        // which leaves 80 - 44 - 12 = 24 cells from column 57.
        EXPECT_EQ(textAt(finished(), 8, 45 + length, 80 - 44 - length), std::string(80 - 44 - length, ' '));
    }
    EXPECT_EQ(shown.size(), 10u);
}

}  // namespace
}  // namespace gourdfray::testing
