// SUGARLIPS, WATERNOSE, FLATULENCE, THIRD EYE and VAMPIRISM: their final
// pictures, what the screen showed at chosen tones, and their sound.
#include <map>
#include <string>
#include <vector>

#include "support/cp437_text.h"
#include "support/fixture.h"
#include "support/screen_at_sound.h"
#include "powers/animations.h"

namespace gourdfray::testing {
namespace {

// Runs five power animations and checks the finished screen, chosen moments on the way and the
// complete sound log. SetUp fixes the bean's colour word, the test calls one animation, and from
// then on heard() holds the sound records in order, each with the screen as it stood at that
// sound. An index into heard() therefore names a pass of the animation's loop, and the tests
// confirm the log's size before they index it. console() is the screen after the animation has
// returned.
constexpr int beanColour = 2;  // "green"
constexpr std::uint8_t heart = 3, fullBlock = 0xDB, lowerHalf = 0xDC, upperHalf = 0xDF;
// cp437 turns the literal into one byte per screen cell. The string is thus seven characters long,
// though each block takes three bytes in UTF-8, and it can be compared directly with what textAt
// returns.
const std::string beanRow1 = cp437("▄█▀█▀█▄");

// One fixture serves all five animations through the aliases below, which give each test its own
// suite name. Its helpers check cell runs and tone runs.
class Animation : public SoundScreenTest {
protected:
    void SetUp() override {
        SoundScreenTest::SetUp();
        // Set after the base class has done its own preparation, and before any animation runs.
        // The word must agree with beanColour, which the tests use for the expected attributes.
        gameState.colourWord = "green";
    }

    // Each cell of row, from one column to another, holds glyph in attribute.
    static void expectRun(const ConsoleState& s, int row, int from, int to, std::uint8_t glyph,
                          std::uint8_t attribute) {
        // Both ends are included, so passing the same column twice checks a single cell. The
        // static form takes a recorded screen; the member form below passes the current one.
        for (int c = from; c <= to; ++c) {
            EXPECT_EQ(s.cell(row, c).glyph, glyph) << "row " << row << " column " << c;
            EXPECT_EQ(s.cell(row, c).attribute, attribute) << "row " << row << " column " << c;
        }
    }
    void expectRun(int row, int from, int to, std::uint8_t glyph, std::uint8_t attribute) const {
        expectRun(console(), row, from, to, glyph, attribute);
    }
    // Leaves the glyphs alone, for runs of mixed characters whose text is checked separately with
    // textAt.
    void expectAttribute(int row, int from, int to, std::uint8_t attribute) const {
        for (int c = from; c <= to; ++c)
            EXPECT_EQ(attributeAt(row, c), attribute) << "row " << row << " column " << c;
    }

    // The tone records from..to-1 have these frequencies and this length.
    void expectTones(std::size_t from, const std::vector<int>& frequencies,
                     std::uint32_t lengthCounts) const {
        // The log must reach the last index used below. A fatal assertion leaves only this helper,
        // so the loop is skipped when records are missing.
        ASSERT_GE(heard().size(), from + frequencies.size());
        for (std::size_t n = 0; n < frequencies.size(); ++n) {
            const SoundRecord& r = heard()[from + n].record;
            // The kind is compared as well, so that a gap cannot pass for a tone.
            EXPECT_EQ(r.kind, SoundKind::Tone) << "record " << from + n;
            EXPECT_EQ(r.frequencyHz, frequencies[n]) << "record " << from + n;
            EXPECT_EQ(r.lengthCounts, lengthCounts) << "record " << from + n;
        }
    }
    static std::vector<int> steps(int first, int last, int step) {
        std::vector<int> out;
        // The sign of step picks the direction, and step must not be zero or the loop would not
        // advance. The last value is included only when hit exactly: steps(37, 3700, 370) ends at
        // 3367 after ten values.
        for (int f = first; step > 0 ? f <= last : f >= last; f += step) out.push_back(f);
        return out;
    }
};

using Sugarlips = Animation;
using Waternose = Animation;
using Flatulence = Animation;
using ThirdEye = Animation;
using Vampirism = Animation;

TEST_F(Sugarlips, HeartsTrailFromTheLipsToHarry) {
    animateSugarlips();

    // One tone for each heart in columns 15 to 59, 45 in all, then a sweep of 26 tones up and 26
    // down.
    ASSERT_EQ(heard().size(), 45u + 52u);
    EXPECT_EQ(heard()[0].screen.cell(10, 15).glyph, heart);  // the first heart, before the bean covers it
    EXPECT_EQ(heard()[44].screen.cell(10, 59).glyph, heart);

    // The hearts began at column 15, but the bean's tenth row fills columns 10 to 16 and now hides
    // the first two, so the visible trail starts at 17.
    expectRun(10, 17, 59, heart, makeAttribute(12, 0));
    EXPECT_EQ(textAt(10, 60, 1), cp437("█"));  // Harry's fourth row starts next to the last heart
    expectAttribute(10, 15, 16, makeAttribute(beanColour, 0));
    expectRun(10, 12, 14, upperHalf, makeAttribute(12, 0));
    expectRun(11, 12, 14, fullBlock, makeAttribute(12, 0));
    expectRun(9, 62, 62, lowerHalf, makeAttribute(12, 0));
    expectRun(9, 64, 64, lowerHalf, makeAttribute(12, 0));
    EXPECT_EQ(console().foreground, 12);

    expectTones(0, steps(1460, 5860, 100), 6);
    std::vector<int> sweep = steps(1500, 4000, 100);
    // The turning point 4000 is heard twice, once ending the rise and once starting the fall,
    // which is why the two halves are equally long.
    for (int f : steps(4000, 1500, -100)) sweep.push_back(f);
    expectTones(45, sweep, 10);
}

TEST_F(Waternose, DripRowsGoToTheEvenRowAtHalves) {
    animateWaternose();

    ASSERT_EQ(heard().size(), 41u + 58u);
    // Counts how many of the 41 drip tones found the drip on each row.
    std::map<int, int> visits;
    for (int n = 0; n < 41; ++n) {
        const ConsoleState& s = heard()[n].screen;
        const int row = s.cursorRow - 1;  // the drip was printed with a line end
        ++visits[row];
        expectRun(s, row, 13, 13, upperHalf, makeAttribute(9, 1));
    }
    // The counts fit the pitch divided by ten, with halves going to the even row. Pitch 105 gives
    // 10.5 and stays on row 10, while 115 gives 11.5 and moves to 12, so rows 10, 12 and 14 take
    // the halves.
    EXPECT_EQ(visits, (std::map<int, int>{{10, 6}, {11, 9}, {12, 11}, {13, 9}, {14, 6}}));

    // Columns 13 to 70 are 58 cells, one for each tone of the second series. The cells just
    // outside both ends must still be blank.
    expectRun(14, 13, 70, upperHalf, makeAttribute(9, 1));
    EXPECT_EQ(textAt(14, 12, 1), " ");
    EXPECT_EQ(textAt(14, 71, 1), " ");
    EXPECT_EQ(textAt(11, 56, 15), cp437("█▄▄▄▄▄███▄▄▄▄▄█"));
    expectAttribute(7, 60, 66, makeAttribute(9, 0));
    expectAttribute(11, 56, 70, makeAttribute(9, 0));
    EXPECT_EQ(console().foreground, 9);
    // The stream is printed on background 1, so this checks that the background is set back to
    // black before the animation returns.
    EXPECT_EQ(console().background, 0);

    expectTones(0, steps(100, 140, 1), 16);
    expectTones(41, steps(130, 700, 10), 33);
}

TEST_F(Flatulence, BlastReachesHarryAndBlowsHisTopRowAway) {
    animateFlatulence();

    EXPECT_EQ(textAt(10, 30, 7), cp437("█ ▀▀▀ █"));  // the smiling bean, 20 columns right
    // The bean's first position must be wiped, not just drawn over elsewhere.
    EXPECT_EQ(textAt(9, 10, 7), std::string(7, ' '));
    // This run, the loose arrows, the word and the three shades join without a break: columns 37
    // to 50, 51 to 55, 56 to 62 and 63 to 65.
    expectRun(12, 37, 50, '>', makeAttribute(8, 0));
    EXPECT_EQ(textAt(12, 51, 5), " > > ");
    expectAttribute(12, 51, 55, makeAttribute(8, 0));
    EXPECT_EQ(textAt(12, 56, 7), "F A R T");
    expectAttribute(12, 56, 62, makeAttribute(7, 0));
    EXPECT_EQ(textAt(12, 63, 3), cp437("▒▓█"));
    expectAttribute(12, 63, 65, makeAttribute(13, 0));

    // Harry's top row is drawn black on black; the rest is the blown-away Harry.
    expectAttribute(7, 60, 66, makeAttribute(0, 0));
    EXPECT_EQ(textAt(8, 57, 13), cp437("█▄▄▄▄▄ ▄▄▄▄▄█"));
    EXPECT_EQ(textAt(10, 59, 9), cp437("██▄███▄██"));
    expectAttribute(8, 57, 69, makeAttribute(13, 0));
    EXPECT_EQ(console().foreground, 13);

    // Each of the five passes sounds 14 tones whose pitch equals the column of an arrow, 37 to 50,
    // which makes 70 tones.
    std::vector<int> passes;
    for (int pass = 0; pass < 5; ++pass)
        for (int f : steps(37, 50, 1)) passes.push_back(f);
    ASSERT_EQ(heard().size(), 70u);
    expectTones(0, passes, 13);
}

TEST_F(ThirdEye, StarFliesAloneThroughTheColoursThenHarryFadesAway) {
    animateThirdEye();

    ASSERT_EQ(heard().size(), 480u + 16u);
    // The screen is cleared at each of the 48 steps: the star of the step is
    // the only one, and at 61 and 62 Harry's second row hides it.
    for (int i = 15; i <= 62; ++i) {
        SCOPED_TRACE("i = " + std::to_string(i));
        // Every step sounds ten tones, so step i begins at record 10 * (i - 15). For i = 58 that
        // is record 430, used again below.
        const ConsoleState& s = heard()[10 * (i - 15)].screen;
        // Row and column are packed into one number: 812 means row 8, column 12. Columns stay
        // below 100, so no two cells share a number.
        std::vector<int> starColumns;
        for (int row = 1; row <= screenRows; ++row)
            for (int c = 1; c <= screenColumns; ++c)
                if (s.cell(row, c).glyph == '*') starColumns.push_back(row * 100 + c);
        if (i <= 60) {
            // The colour changes every three columns: i = 17 to 19 gives 2, i = 20 gives 3 and i =
            // 58 gives 15.
            const int colour = i <= 16 ? 1 : (i - 11) / 3;
            EXPECT_EQ(starColumns, std::vector<int>{800 + i});
            EXPECT_EQ(s.cell(8, i).attribute, makeAttribute(colour, 0));
        } else {
            EXPECT_TRUE(starColumns.empty());
        }
        EXPECT_EQ(textAt(s, 8, 12, 3), "(0)");
        EXPECT_EQ(s.cell(8, 12).attribute, makeAttribute(9, 0));
    }
    EXPECT_EQ(heard()[0].screen.cell(8, 15).attribute, makeAttribute(1, 0));
    EXPECT_EQ(heard()[430].screen.cell(8, 58).attribute, makeAttribute(15, 0));

    for (int row = 7; row <= 13; ++row)
        for (int c = 50; c <= 70; ++c) {
            const std::uint8_t a = attributeAt(row, c);
            // A blank shows nothing but its background, while another glyph shows as soon as its
            // two colours differ. Harry's characters may therefore remain, provided they are black
            // on black.
            const bool visible = console().cell(row, c).glyph == ' '
                                     ? attributeBackground(a) != 0
                                     : attributeForeground(a) != attributeBackground(a);
            EXPECT_FALSE(visible) << "row " << row << " column " << c;
        }
    EXPECT_EQ(textAt(9, 10, 7), beanRow1);
    EXPECT_EQ(console().foreground, 0);

    const std::vector<int> step = steps(37, 3700, 370);
    ASSERT_EQ(step.size(), 10u);
    // The same ten rising tones repeat at each of the 48 steps; the 16 falling ones after them
    // belong to the fading.
    for (int i = 0; i < 48; ++i) expectTones(10 * i, step, 3);
    expectTones(480, steps(115, 100, -1), 66);
}

TEST_F(Vampirism, BeanDragsABlinkingTrailIntoHarry) {
    animateVampirism();

    // Only the lower bound is needed for the indexing below; the exact size, melody included, is
    // checked further down.
    ASSERT_GE(heard().size(), 431u);
    struct Step {
        int i, column, frequencyHz;
    };
    // The values fit i / 10 for the column and i / 10 + 27 for the pitch, both with halves going
    // to even. At i = 105 the column 10.5 becomes 10 and the pitch 37.5 becomes 38; at 115 they
    // become 12 and 38.
    for (const Step& step : {Step{100, 10, 37}, Step{105, 10, 38}, Step{115, 12, 38}, Step{530, 53, 80}}) {
        SCOPED_TRACE("i = " + std::to_string(step.i));
        const ConsoleState& s = heard()[step.i - 100].screen;
        const int c = step.column;
        EXPECT_EQ(textAt(s, 9, c, 7), beanRow1);
        // Colour 23 is 7 plus 16, where the 16 makes the cell blink. The marks' 20 is likewise 4
        // plus 16.
        EXPECT_EQ(s.cell(9, c).attribute, makeAttribute(23, 0));
        expectRun(s, 11, c + 2, c + 2, fullBlock, makeAttribute(20, 0));
        expectRun(s, 11, c + 4, c + 4, fullBlock, makeAttribute(20, 0));
        EXPECT_EQ(s.cell(11, c + 3).attribute, makeAttribute(23, 0));
        EXPECT_EQ(heard()[step.i - 100].record.frequencyHz, step.frequencyHz);
    }
    for (std::size_t n = 0; n < 431; ++n) {
        EXPECT_EQ(heard()[n].record.kind, SoundKind::Tone);
        EXPECT_EQ(heard()[n].record.lengthCounts, 3u);
    }

    // The bean at rest, steady white, with its steady red marks.
    EXPECT_EQ(textAt(9, 53, 7), beanRow1);
    expectAttribute(9, 53, 59, makeAttribute(15, 0));
    expectRun(11, 55, 55, fullBlock, makeAttribute(4, 0));
    expectRun(11, 57, 57, fullBlock, makeAttribute(4, 0));
    expectAttribute(11, 56, 56, makeAttribute(15, 0));
    // The trail: each row's first character at every column the bean left.
    const std::uint8_t blinkingWhite = makeAttribute(23, 0);
    expectRun(9, 10, 52, lowerHalf, blinkingWhite);
    expectRun(10, 10, 52, fullBlock, blinkingWhite);
    // Row 11 of the bean begins two columns further left than the others, so its trail is shifted
    // by two as well. The resting bean covers it from column 51.
    expectRun(11, 8, 50, lowerHalf, blinkingWhite);
    expectRun(12, 10, 52, upperHalf, blinkingWhite);
    expectRun(13, 10, 52, lowerHalf, blinkingWhite);
    EXPECT_EQ(console().foreground, 4);

    // The melody: c c c c c c e- d d c c o1 b o2 c, each note with its gap.
    ASSERT_EQ(heard().size(), 431u + 26u);
    const std::vector<int> notes{262, 262, 262, 262, 262, 262, 311, 294, 294, 262, 262, 247, 262};
    // Notes and gaps alternate after the 431 movement tones, two records to a note. The note of
    // 311 Hz, n = 6, is record 443 and its gap is 444.
    for (std::size_t n = 0; n < notes.size(); ++n) {
        const SoundRecord& note = heard()[431 + 2 * n].record;
        const SoundRecord& gap = heard()[431 + 2 * n + 1].record;
        EXPECT_EQ(note.kind, SoundKind::Tone) << "note " << n;
        EXPECT_EQ(note.frequencyHz, notes[n]) << "note " << n;
        EXPECT_EQ(note.lengthCounts, 78u) << "note " << n;
        EXPECT_EQ(gap.kind, SoundKind::Gap) << "note " << n;
        EXPECT_EQ(gap.lengthCounts, 10u) << "note " << n;
    }
}

}  // namespace
}  // namespace gourdfray::testing
