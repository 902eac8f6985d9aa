// LAVA BREATH, ATTRACTIVENESS, FROG TONGUE, WEIRD BIRTHMARK, SPACE-AGE
// GLASSES and EVIL POWER, each body run alone on a cleared screen as the
// power frame runs it.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "powers/animations.h"
#include "support/cp437_text.h"
#include "support/fixture.h"
#include "support/screen_at_sound.h"

namespace gourdfray::testing {
namespace {

// The console's generator, stepped on its own.
struct Generator {
    std::uint32_t state;
    double next() {
        // The product may wrap at 32 bits without harm, because the mask keeps the low 24 bits and
        // those are unaffected by the wrap.
        state = (state * 16'598'013u + 12'820'163u) & 0xFF'FFFFu;
        // Dividing by 2 to the 24th gives a value from 0 up to but not including 1.
        return state / 16'777'216.0;
    }
    // Works on a copy, so the starting generator keeps its state and can serve again.
    Generator stepped(int times) const {
        Generator g = *this;
        for (int n = 0; n < times; ++n) g.next();
        return g;
    }
};

// One printed row of a figure, its column counted from 1. The text holds one code page byte per
// cell, so its size is also its width on the screen.
struct FigureRow {
    int row;
    int column;
    std::string text;
};

const FigureRow beanRows[] = {
    { 9, 10, cp437("▄█▀█▀█▄")},
    {10, 10, cp437("██▀▀▀██")},
    {11,  8, cp437("▄▀███████▀▄")},
    {12, 10, cp437("▀█████▀")},
    {13, 10, cp437("▄█▀▀▀█▄")},
};
// Tests pick single rows by index, so the order counts: index 3 is row 10 and index 4 is row 11.
// The same holds for the bean's rows above.
const FigureRow harryRows[] = {
    { 7, 60, cp437("▀█▀ ▀█▀")},
    { 8, 61, cp437("█▄ ▄█")},
    { 9, 59, cp437("▄█▀▀█▀▀█▄")},
    {10, 60, cp437("██▄█▄██")},
    {11, 56, cp437("█▄▄▄▄▄███▄▄▄▄▄█")},
    {12, 61, cp437("█▓▒▓█")},
    {13, 59, cp437("▄███████▄")},
};
// Stands in for the bean's row 10 in the pictures where it smiles; the other rows stay as listed.
const std::string beanSmileRow = cp437("█ ▀▀▀ █");
const std::string topPiece = cp437("i▄i");

constexpr int blue = 1;  // the colour word "blue"
constexpr std::uint8_t light = 0xB0, medium = 0xB1, dark = 0xB2;  // ░ ▒ ▓
constexpr std::uint8_t fullBlock = 0xDB, lowerHalf = 0xDC;        // █ ▄

class PowersBTest : public SoundScreenTest {
protected:
    // The generator's state just before the body runs. Tests replay the random draws from it, or
    // compare it afterwards to show that none were taken.
    std::uint32_t generatorBefore = 0;

    void SetUp() override {
        SoundScreenTest::SetUp();
        gameState.colourWord = "blue";
        clearScreen();  // as the frame leaves it
        generatorBefore = console().generatorState;
    }

    // at() throws when the log is too short, so a missing record fails the test instead of being
    // read past the end.
    const SoundRecord& record(std::size_t n) const { return heard().at(n).record; }
    const ConsoleState& screenAt(std::size_t n) const { return heard().at(n).screen; }

    // How many tone records of each length, in counts.
    std::map<std::uint32_t, int> toneLengths() const {
        // Gaps and rests are left out here, while totalCounts below adds up every record of
        // whatever kind.
        std::map<std::uint32_t, int> lengths;
        for (const Heard& h : heard())
            if (h.record.kind == SoundKind::Tone) ++lengths[h.record.lengthCounts];
        return lengths;
    }
    std::uint64_t totalCounts() const {
        std::uint64_t total = 0;
        for (const Heard& h : heard()) total += h.record.lengthCounts;
        return total;
    }

    static int foregroundAt(const ConsoleState& s, int row, int column) {
        return attributeForeground(s.cell(row, column).attribute);
    }
    // The figure's cells show their text, and every non-blank one in this colour.
    static void expectFigure(const ConsoleState& s, const FigureRow& f, int colour) {
        EXPECT_EQ(textAt(s, f.row, f.column, static_cast<int>(f.text.size())), f.text)
            << "row " << f.row;
        for (int n = 0; n < static_cast<int>(f.text.size()); ++n) {
            // A blank shows no foreground, so its colour is free to be anything. The text
            // comparison above has already checked that it is blank.
            if (f.text[n] == ' ') continue;
            EXPECT_EQ(foregroundAt(s, f.row, f.column + n), colour)
                << "at (" << f.row << ", " << f.column + n << ")";
        }
    }
    static void expectHarry(const ConsoleState& s, int colour) {
        for (const FigureRow& f : harryRows) expectFigure(s, f, colour);
    }
};

// ---- LAVA BREATH ---------------------------------------------------------

constexpr int lavaBlobPasses = 21;
constexpr int lavaStreamPasses = 64;
// The three counts locate a pass in the sound log, one tone a pass: the stream starts at record
// 21, the burning at record 85, and the last record is 164.
constexpr int lavaBurningPasses = 80;

TEST_F(PowersBTest, LavaBlobSinksWithHalvesToTheEvenRow) {
    animateLavaBreath();
    struct Case {
        int i;
        int row;
    };
    // The rows fit i / 100 with halves going to even: 1150 gives 11.5 and shows on row 12, and
    // 1250 gives 12.5 and is still there. Both sides of each change are tried.
    for (const Case c : {Case{1100, 11}, Case{1140, 11}, Case{1150, 12}, Case{1250, 12},
                         Case{1260, 13}, Case{1300, 13}}) {
        SCOPED_TRACE("i = " + std::to_string(c.i));
        // The loop variable climbs by 10 from 1100, so 1150 is pass 5, with a pitch of 115 - 60 =
        // 55.
        const std::size_t pass = (c.i - 1100) / 10;
        const ConsoleState& s = screenAt(pass);
        EXPECT_EQ(record(pass).frequencyHz, c.i / 10 - 60);
        EXPECT_EQ(s.cursorRow, c.row + 1);  // the blob's last print ended on row r
        EXPECT_EQ(textAt(s, c.row, 12, 3), cp437("▒▓▒"));
        EXPECT_EQ(foregroundAt(s, c.row, 12), 12);
        EXPECT_EQ(foregroundAt(s, c.row, 13), 14);
        EXPECT_EQ(foregroundAt(s, c.row, 14), 12);
    }
}

TEST_F(PowersBTest, LavaStreamLeavesRow13Burnt) {
    animateLavaBreath();
    const ConsoleState& s = console();
    EXPECT_EQ(textAt(s, 13, 12, 2), cp437("▒▓"));  // the blob's last pass
    EXPECT_EQ(foregroundAt(s, 13, 12), 12);
    EXPECT_EQ(foregroundAt(s, 13, 13), 14);
    // These are 63 burnt cells, one fewer than the stream's 64 passes, because the head of the
    // last pass still stands at columns 77 and 78.
    for (int column = 14; column <= 76; ++column) {
        EXPECT_EQ(s.cell(13, column).glyph, light) << "column " << column;
        EXPECT_EQ(foregroundAt(s, 13, column), 12) << "column " << column;
    }
    EXPECT_EQ(textAt(s, 13, 77, 2), cp437("▒▓"));
    EXPECT_EQ(foregroundAt(s, 13, 77), 12);
    EXPECT_EQ(foregroundAt(s, 13, 78), 12);
    // A default cell in both remaining columns shows that the stream never reached them.
    EXPECT_EQ(s.cell(13, 79), Cell{});
    EXPECT_EQ(s.cell(13, 80), Cell{});
}

TEST_F(PowersBTest, LavaBurnsOnlyOverHarry) {
    animateLavaBreath();
    // The screen at the stream's last tone, record 84, before the first burning pass. Whatever
    // differs from it at the end was changed by the burning.
    const ConsoleState& before = screenAt(lavaBlobPasses + lavaStreamPasses - 1);
    const ConsoleState& after = console();
    int burnt = 0;
    // One element more than there are rows, so that a row number counted from 1 can be the index.
    int yellowRows[screenRows + 1] = {};
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            if (after.cell(row, column) == before.cell(row, column)) continue;
            SCOPED_TRACE("at (" + std::to_string(row) + ", " + std::to_string(column) + ")");
            ++burnt;
            EXPECT_GE(row, 7);
            EXPECT_LE(row, 12);
            // The bounds follow from the column formula, a value from 0 to 1 times 10 plus 58,
            // rounded, which gives 58 to 68 at the most.
            EXPECT_GE(column, 58);
            EXPECT_LE(column, 68);
            const std::uint8_t glyph = after.cell(row, column).glyph;
            EXPECT_TRUE(glyph == light || glyph == medium || glyph == dark);
            if (foregroundAt(after, row, column) == 14) {
                EXPECT_EQ(glyph, light);
                ++yellowRows[row];
            } else {
                EXPECT_EQ(foregroundAt(after, row, column), 12);
            }
        }
    }
    EXPECT_GT(burnt, 0);
    // Only counts above zero are required, as cells may land on one another. Each pass lays its
    // yellow cells last, so those of the final pass cannot be covered in rows 9 to 11.
    for (int row : {9, 10, 11}) EXPECT_GT(yellowRows[row], 0) << "row " << row;
    for (int row : {7, 8, 12}) EXPECT_EQ(yellowRows[row], 0) << "row " << row;
}

// Each pass draws 18 light-red cells, three yellow ones and then its pitch,
// one generator value apiece. Laying the pass's cells down in that order
// gives what the screen shows at the pass's tone.
TEST_F(PowersBTest, LavaBurningTakes22DrawsAPassInOrder) {
    animateLavaBreath();
    // A second generator starts from the saved state and must be advanced in exactly the order of
    // the body's draws. A single draw too many would shift every later column and pitch.
    Generator g{generatorBefore};
    for (int pass = 0; pass < lavaBurningPasses; ++pass) {
        SCOPED_TRACE("burning pass " + std::to_string(pass + 1));
        // Keyed by row and column, so a later cell replaces an earlier one on the same spot, as
        // printing does on the screen.
        std::map<std::pair<int, int>, Cell> laid;
        auto lay = [&](int row, std::uint8_t glyph, int colour) {
            // One draw per cell: a value of 0.2 gives 2 + 58, column 60.
            const int column = roundToInt(g.next() * 10 + 58);
            laid[{row, column}] = Cell{glyph, makeAttribute(colour, 0)};
        };
        for (int row = 7; row <= 12; ++row) {
            lay(row, medium, 12);
            lay(row, light, 12);
            lay(row, dark, 12);
        }
        for (int row = 9; row <= 11; ++row) lay(row, light, 14);
        // The pitch is the last draw of the pass and must stay behind the cells, because the tone
        // sounds after they are drawn.
        const int pitch = roundToInt(g.next() * 1000 + 1000);

        const std::size_t n = lavaBlobPasses + lavaStreamPasses + pass;
        EXPECT_EQ(record(n).frequencyHz, pitch);
        // Only this pass's cells are compared; elsewhere the burning of earlier passes is still on
        // the screen.
        for (const auto& [at, cell] : laid)
            EXPECT_EQ(screenAt(n).cell(at.first, at.second), cell)
                << "at (" << at.first << ", " << at.second << ")";
    }
    // 80 passes of 22 draws are 1760, so the blob and the stream must take none.
    EXPECT_EQ(console().generatorState, Generator{generatorBefore}.stepped(1760).state);
}

TEST_F(PowersBTest, LavaBreathSoundAndColour) {
    animateLavaBreath();
    // The 21 blob and 64 stream passes share the length 13, giving 85 tones and 1105 counts. The
    // 80 burning tones add 1520, which makes the 2625 below.
    EXPECT_EQ(toneLengths(), (std::map<std::uint32_t, int>{{13, 85}, {19, 80}}));
    EXPECT_EQ(totalCounts(), 2625u);
    EXPECT_EQ(record(lavaBlobPasses).frequencyHz, 63);  // the stream's first
    EXPECT_EQ(record(lavaBlobPasses + lavaStreamPasses - 1).frequencyHz, 126);
    for (std::size_t n = lavaBlobPasses + lavaStreamPasses; n < heard().size(); ++n) {
        EXPECT_GE(record(n).frequencyHz, 1000);
        EXPECT_LE(record(n).frequencyHz, 2000);
    }
    EXPECT_EQ(console().foreground, 14);
}

// ---- ATTRACTIVENESS ------------------------------------------------------

TEST_F(PowersBTest, AttractivenessPicture) {
    animateAttractiveness();
    const ConsoleState& s = console();
    expectFigure(s, beanRows[0], blue);
    expectFigure(s, {10, 10, beanSmileRow}, blue);
    expectFigure(s, beanRows[2], blue);
    expectFigure(s, beanRows[4], blue);
    expectFigure(s, harryRows[0], 13);
    expectFigure(s, harryRows[4], 13);

    expectFigure(s, {11, 19, "-'--,-"}, 2);
    expectFigure(s, {11, 25, "{@"}, 12);
    expectFigure(s, {8, 11, "*****"}, 13);
    // The thirteen symbols fill columns 57 to 69, so column 70 must be blank; a pair too many
    // would show there.
    expectFigure(s, {14, 57, cp437("♣♠♣♠♣♠♣♠♣♠♣♠♣")}, 7);
    EXPECT_EQ(s.cell(14, 70).glyph, ' ');
    // Columns 60 and 61 and columns 65 and 66 are recoloured, while the three cells between them
    // keep Harry's colour 13.
    expectFigure(s, {10, 60, cp437("██")}, 12);
    expectFigure(s, {10, 62, cp437("▄█▄")}, 13);  // Harry's, in between
    expectFigure(s, {10, 65, cp437("██")}, 12);
    EXPECT_EQ(s.foreground, 12);
    // The state is unchanged, so this animation draws no random numbers.
    EXPECT_EQ(s.generatorState, generatorBefore);
}

TEST_F(PowersBTest, AttractivenessDrawsEverythingBeforeItsMelody) {
    animateAttractiveness();
    ASSERT_FALSE(heard().empty());
    // The screen at the first sound already equals the final one, so nothing is drawn during or
    // after the melody.
    EXPECT_EQ(heard().front().screen.cells, console().cells);
}

TEST_F(PowersBTest, AttractivenessMelodyReturnsWhileTheLastNoteSounds) {
    animateAttractiveness();
    const Ticks returnedAt = time.now();
    ASSERT_EQ(heard().size(), 17u);
    EXPECT_EQ(totalCounts(), 1833u);

    std::vector<int> pitches;
    for (const Heard& h : heard())
        if (h.record.kind != SoundKind::Gap) pitches.push_back(h.record.frequencyHz);
    // Dropping the gaps leaves nine entries, with the rest as a pitch of 0. With 17 records in all
    // there are eight gaps, one for each sounding note.
    EXPECT_EQ(pitches, (std::vector<int>{1047, 1397, 1397, 1397, 0, 1047, 1568, 1319, 1397}));

    const SoundRecord& e = record(13);  // the E's sounding part
    ASSERT_EQ(e.frequencyHz, 1319);
    // The body returns within one count of the end of record 13. What is still queued then is that
    // note's gap, the final note and its gap, about 0.41 seconds.
    EXPECT_GE(returnedAt, e.end() - ticksPerCount);
    EXPECT_LE(returnedAt, e.end());
    const double secondsLeft = double(heard().back().record.end() - returnedAt) / ticksPerSecond;
    EXPECT_NEAR(secondsLeft, 0.41, 0.01);
}

// ---- FROG TONGUE ---------------------------------------------------------

constexpr int tonguePasses = 45;
constexpr int pullPasses = 6;

TEST_F(PowersBTest, FrogTongueReachesHarry) {
    animateFrogTongue();
    const ConsoleState& s = screenAt(tonguePasses - 1);
    // One cell for each of the 45 tongue passes, columns 15 to 59, with the pitch rising by 10
    // from 150 to 590. The first pull then repeats 590.
    for (int column = 15; column <= 59; ++column) {
        EXPECT_EQ(s.cell(10, column).glyph, lowerHalf) << "column " << column;
        EXPECT_EQ(foregroundAt(s, 10, column), 2) << "column " << column;
    }
    expectFigure(s, harryRows[3], 13);  // untouched, from column 60
    EXPECT_EQ(record(0).frequencyHz, 150);
    EXPECT_EQ(record(tonguePasses - 1).frequencyHz, 590);
    EXPECT_EQ(record(tonguePasses).frequencyHz, 590);
}

TEST_F(PowersBTest, FrogTonguePullsHarryOverTheBean) {
    animateFrogTongue();
    // The first jump: a fresh screen, the open mouth, Harry in his place.
    const ConsoleState& first = screenAt(tonguePasses);
    // This cell was part of the tongue, so a blank shows that the screen was cleared before the
    // jump.
    EXPECT_EQ(first.cell(10, 30).glyph, ' ');
    expectFigure(first, {10, 10, cp437("█▀▀▀▀▀█")}, blue);
    expectFigure(first, {11, 8, cp437("▄▀█     █▀▄")}, blue);
    expectFigure(first, {12, 10, cp437("▀█▄▄▄█▀")}, blue);
    expectHarry(first, 13);

    // The last jump, j = 9: Harry's arms from column 6 hide the bean's.
    const ConsoleState& last = screenAt(tonguePasses + pullPasses - 1);
    EXPECT_EQ(record(tonguePasses + pullPasses - 1).frequencyHz, 90);
    // Harry has moved 50 columns to the left by the last jump: his arms, from column 56, start at
    // 6, and his feet, from 59, at 9.
    for (const FigureRow& h : harryRows) expectFigure(last, {h.row, h.column - 50, h.text}, 13);
    for (int column = 8; column <= 18; ++column)
        EXPECT_EQ(foregroundAt(last, 11, column), 13) << "column " << column;
    // Only the ends of the bean's fourth row peek out.
    expectFigure(last, {12, 10, cp437("▀")}, blue);
    // Harry's row 12 is five cells wide and now covers columns 11 to 15, while the bean's is seven
    // wide, from 10 to 16.
    expectFigure(last, {12, 16, cp437("▀")}, blue);
}

TEST_F(PowersBTest, FrogTongueEndsWithABurp) {
    animateFrogTongue();
    const ConsoleState& s = console();
    // Starts as a blank screen and is overlaid with the bean, its smile and the burp. Comparing
    // full rows proves that no trace of Harry or the tongue remains. Element 0 is unused, and
    // replace counts from 0, so column 23 is offset 22.
    std::vector<std::string> expected(screenRows + 1, std::string(screenColumns, ' '));
    for (const FigureRow& b : beanRows) expected[b.row].replace(b.column - 1, b.text.size(), b.text);
    expected[10].replace(9, beanSmileRow.size(), beanSmileRow);
    expected[10].replace(22, 10, "<< burp >>");
    for (int row = 1; row <= screenRows; ++row) EXPECT_EQ(textAt(s, row, 1, 80), expected[row]) << "row " << row;
    for (const FigureRow& b : beanRows) {
        if (b.row != 10) expectFigure(s, b, blue);
    }
    expectFigure(s, {10, 10, beanSmileRow}, blue);
    expectFigure(s, {10, 23, "<< burp >>"}, 15);
    EXPECT_EQ(s.foreground, 15);
    EXPECT_EQ(s.generatorState, generatorBefore);

    // 45 tongue tones of 13, six pulls of 66 and one burp of 231 add up to 585 + 396 + 231 = 1212.
    EXPECT_EQ(toneLengths(), (std::map<std::uint32_t, int>{{13, 45}, {66, 6}, {231, 1}}));
    EXPECT_EQ(totalCounts(), 1212u);
    EXPECT_EQ(heard().back().record.frequencyHz, 50);
}

// ---- WEIRD BIRTHMARK -----------------------------------------------------

TEST_F(PowersBTest, WeirdBirthmarkBlinksAndHarryFlickers) {
    animateWeirdBirthmark();
    // 16 birthmark passes and 31 flickers sound two tones each, and six more follow: 32 + 62 + 6 =
    // 100. The offsets 32 and 94 used below come from these sums.
    ASSERT_EQ(heard().size(), 100u);
    for (int i = 0; i <= 15; ++i) {
        SCOPED_TRACE("birthmark pass " + std::to_string(i));
        EXPECT_EQ(record(2 * i).frequencyHz, i + 150);
        // The even record of a pass shows the mark in grey, the odd one in bright white, so the
        // cell must change between the two tones.
        EXPECT_EQ(screenAt(2 * i).cell(12, 15), (Cell{fullBlock, makeAttribute(7, 0)}));
        EXPECT_EQ(record(2 * i + 1).frequencyHz, i + 300);
        EXPECT_EQ(screenAt(2 * i + 1).cell(12, 15), (Cell{fullBlock, makeAttribute(15, 0)}));
    }
    for (int n = 0; n < 31; ++n) {
        const int i = 150 + 5 * n;
        SCOPED_TRACE("flicker at " + std::to_string(i));
        EXPECT_EQ(record(32 + 2 * n).frequencyHz, i);
        expectHarry(screenAt(32 + 2 * n), 7);
        EXPECT_EQ(record(33 + 2 * n).frequencyHz, 2 * i);
        expectHarry(screenAt(33 + 2 * n), 15);
    }
    for (int n = 0; n < 6; ++n) EXPECT_EQ(record(94 + n).frequencyHz, 100 - 10 * n);
}

TEST_F(PowersBTest, WeirdBirthmarkLeavesHarryGrey) {
    animateWeirdBirthmark();
    const ConsoleState& s = console();
    for (const FigureRow& b : beanRows) EXPECT_EQ(textAt(s, b.row, b.column, int(b.text.size())), b.text);
    for (const FigureRow& b : beanRows)
        for (int n = 0; n < int(b.text.size()); ++n) {
            const int column = b.column + n;
            // The mark at row 12, column 15 keeps the bright white of its last pass, and the rest
            // of the bean keeps its own colour.
            EXPECT_EQ(foregroundAt(s, b.row, column), b.row == 12 && column == 15 ? 15 : blue)
                << "at (" << b.row << ", " << column << ")";
        }
    expectHarry(s, 8);
    EXPECT_EQ(s.foreground, 8);
    // 32 ticks of birthmark, 31 x 1.4 of flicker, 6 fading: 81.4 ticks.
    EXPECT_EQ(toneLengths(), (std::map<std::uint32_t, int>{{13, 31}, {33, 69}}));
    // The second half of each flicker has length 33, like the birthmark and fading tones, so that
    // length occurs 32 + 31 + 6 = 69 times.
    EXPECT_EQ(totalCounts(), 16u * 33 + 16 * 33 + 31 * 13 + 31 * 33 + 6 * 33);
}

// ---- SPACE-AGE GLASSES ---------------------------------------------------

const std::string zRow = "Z z Z z Z z Z z Z";

TEST_F(PowersBTest, SpaceAgeGlassesPicture) {
    animateSpaceAgeGlasses();
    const ConsoleState& s = console();
    for (int row = 1; row <= 14; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        expectFigure(s, {row, 55, zRow}, 12);
        // The Z row is 17 characters wide, columns 55 to 71, so the nine cells from 72 to the edge
        // must be blank.
        EXPECT_EQ(textAt(s, row, 72, 9), std::string(9, ' '));
    }
    EXPECT_EQ(rowText(15), std::string(80, ' '));
    // Harry stood at columns 56 to 70 of rows 7 to 13: all Z row now.
    expectFigure(s, {8, 12, topPiece}, 12);
    expectFigure(s, {9, 10, cp437("▄=0█0=▄")}, blue);
    for (const FigureRow& b : beanRows) {
        // The glasses have taken the place of the bean's row 9, checked just above.
        if (b.row != 9) expectFigure(s, b, blue);
    }
    EXPECT_EQ(s.foreground, 12);
}

TEST_F(PowersBTest, SpaceAgeGlassesTopPieceFlickersThenZRowsFall) {
    animateSpaceAgeGlasses();
    ASSERT_EQ(heard().size(), 448u);
    // Each flicker takes one draw for its colour, 30 a pass and 420 in all. The final comparison
    // of states fails if the body draws anywhere else.
    Generator g{generatorBefore};
    for (int pass = 0; pass < 14; ++pass) {
        // The pitch falls from 9000 to 1356 over the 14 passes. Every value is even, so f / 2
        // below loses nothing.
        const int f = 9000 - 588 * pass;
        SCOPED_TRACE("f = " + std::to_string(f));
        // A pass is 32 records: 30 flickers, then the two tones that go with a new Z row.
        const std::size_t first = 32 * pass;
        for (int n = 0; n < 30; ++n) {
            const int colour = roundToInt(g.next() * 10 + 4);
            ASSERT_GE(colour, 4);
            ASSERT_LE(colour, 14);
            EXPECT_EQ(record(first + n).frequencyHz, 37 + 100 * n);
            EXPECT_EQ(record(first + n).lengthCounts, 3u);
            expectFigure(screenAt(first + n), {8, 12, topPiece}, colour);
        }
        EXPECT_EQ(record(first + 30).frequencyHz, f);
        EXPECT_EQ(record(first + 30).lengthCounts, 16u);
        EXPECT_EQ(record(first + 31).frequencyHz, f / 2);
        EXPECT_EQ(record(first + 31).lengthCounts, 27u);
        const ConsoleState& s = screenAt(first + 31);
        expectFigure(s, {pass + 1, 55, zRow}, 12);
        // The row below must still be blank, which shows that the rows arrive one per pass and
        // from the top down.
        EXPECT_EQ(s.cell(pass + 2, 55).glyph, ' ');
        expectFigure(s, {8, 12, topPiece}, 12);
    }
    EXPECT_EQ(console().generatorState, g.state);
    // Each pass lasts 90 + 16 + 27 = 133 counts, so 14 of them make 1862.
    EXPECT_EQ(totalCounts(), 14u * (30 * 3 + 16 + 27));  // 60.2 ticks
}

// ---- EVIL POWER ----------------------------------------------------------

TEST_F(PowersBTest, EvilPowerLineAndMark) {
    animateEvilPower();
    const ConsoleState& fighters = screenAt(0);  // its first tone comes before any sign
    EXPECT_EQ(fighters.cell(11, 55).glyph, ' ');
    const ConsoleState& s = console();
    // The line's 38 signs reach from column 18 to 55 and stop directly before Harry's arms at 56.
    expectFigure(s, {11, 18, std::string(38, '\x15')}, 10);  // § is byte 21
    expectFigure(s, {10, 16, cp437("█▄")}, 10);
    expectFigure(s, {11, 17, cp437("█")}, 10);
    expectFigure(s, {12, 16, cp437("█▀")}, 10);
    // The screen at the first tone is the reference: nothing in Harry's rows from column 56 to the
    // right edge may have changed.
    for (int row = 7; row <= 13; ++row)
        for (int column = 56; column <= 80; ++column)
            EXPECT_EQ(s.cell(row, column), fighters.cell(row, column))
                << "at (" << row << ", " << column << ")";
    expectHarry(s, 13);
    EXPECT_EQ(s.foreground, 10);
}

TEST_F(PowersBTest, EvilPowerSound) {
    animateEvilPower();
    ASSERT_EQ(heard().size(), 110u);
    for (int n = 0; n < 38; ++n) EXPECT_EQ(record(n).frequencyHz, 5500 - 100 * n);
    // The mark's pitches run from 100 to 500 in nine steps, and the 72 tones are eight such
    // rounds.
    for (int n = 0; n < 72; ++n) EXPECT_EQ(record(38 + n).frequencyHz, 100 + 50 * (n % 9));
    // 38 ticks of line and 72 half ticks of mark: 74 ticks.
    EXPECT_EQ(toneLengths(), (std::map<std::uint32_t, int>{{16, 72}, {33, 38}}));
    // 38 tones of 33 are 1254 counts and 72 of 16 are 1152.
    EXPECT_EQ(totalCounts(), 2406u);
}

}  // namespace
}  // namespace gourdfray::testing
