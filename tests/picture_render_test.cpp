// The screen as the VGA draws it, pixel for pixel, against pictures worked
// out here from the font's bits and the palette.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/picture/png.h"
#include "platform/picture/screen_picture.h"
#include "support/private_dir.h"
#include "support/psf_fixture.h"

namespace gourdfray {
namespace {

// Fills all 256 glyphs from fixtureLine, which the expected pictures read too, so a test can work
// out a pixel without asking the font. The column count goes into both the font and the pattern: 8
// leaves the ninth column to the renderer, 9 supplies it.
VgaFont fixtureFont(int columns = 8) {
    VgaFont font;
    font.columns = columns;
    for (int g = 0; g < 256; ++g)
        for (int l = 0; l < glyphLines; ++l) font.glyphs[g][l] = testing::fixtureLine(g, l, columns);
    return font;
}

// Column x (0 to 8) of line l of glyph g, as the VGA shows an 8-column font.
bool vgaBit(int g, int l, int x) {
    // Glyphs 0xC0 to 0xDF repeat column 7 in the ninth column, so that lines join across cells;
    // for the others -1 stands for blank. At x = 8, 0xC4 reads column 7 and 0xBF reads nothing.
    const int column = x == 8 ? (g >= 0xC0 && g <= 0xDF ? 7 : -1) : x;
    // The leftmost column is the high bit of the line: column 0 shifts by 7, column 7 by 0.
    return column >= 0 && ((testing::fixtureLine(g, l) >> (7 - column)) & 1);
}

using Picture = std::vector<Rgb>;

// The buffer has its full size before the call, because renderScreen gets only a bare pointer to
// write through.
Picture render(const ConsoleState& s, const VgaFont& font, bool blinkOn = true, bool cursorOn = true) {
    Picture p(std::size_t(pictureWidth) * pictureHeight);
    renderScreen(s, font, blinkOn, cursorOn, p.data());
    return p;
}

Rgb pixel(const Picture& p, int row, int column, int x, int line) {
    // Rows and columns count from 1 as on the console, x and line from 0 within the cell. With
    // cells 9 wide and 16 high, cell 7,33 starts 96 lines down and 288 pixels in.
    return p[std::size_t((row - 1) * cellHeight + line) * pictureWidth + (column - 1) * cellWidth + x];
}

// The first pixel of the cell that differs from what `expected(x, line)`
// says, as text; empty when all 144 agree.
template <typename Expected>
std::string cellDiffers(const Picture& p, int row, int column, Expected expected) {
    for (int line = 0; line < cellHeight; ++line)
        for (int x = 0; x < cellWidth; ++x) {
            const Rgb got = pixel(p, row, column, x, line);
            const Rgb want = expected(x, line);
            if (!(got == want))
                return "cell " + std::to_string(row) + "," + std::to_string(column) + " x " + std::to_string(x) +
                       " line " + std::to_string(line) + ": got " + std::to_string(got.red) + "," +
                       std::to_string(got.green) + "," + std::to_string(got.blue) + " want " +
                       std::to_string(want.red) + "," + std::to_string(want.green) + "," + std::to_string(want.blue);
        }
    return {};
}

// A cell's pixels from its glyph and attribute alone.
auto drawn(int glyph, std::uint8_t attribute, bool blinkOn = true) {
    // Captures by copy, because the returned function outlives these parameters.
    return [=](int x, int line) {
        // The off phase hides the glyph of a blinking cell, not its background, so each pixel of
        // the cell then takes the background colour.
        const bool hidden = attributeBlinks(attribute) && !blinkOn;
        return !hidden && vgaBit(glyph, line, x) ? vgaPalette[attributeForeground(attribute)]
                                                 : vgaPalette[attributeBackground(attribute)];
    };
}

TEST(RenderScreenTest, drawsEachCellFromItsGlyphAndColours) {
    struct Case {
        const char* what;
        std::uint8_t glyph;
        std::uint8_t attribute;
        bool blinkOn;
    };
    // The last three cases share a glyph and differ in bit 7 of the attribute or in the phase:
    // 0x9C blinks, 0x1C is the same colours without blinking.
    const std::vector<Case> cases = {
        {"a letter", 'A', 0x07, true},
        {"line drawing, the ninth column repeats the eighth", 0xC4, 0x1E, true},
        {"the first of the line-drawing range", 0xC0, 0x4F, true},
        {"the last of the line-drawing range", 0xDF, 0x2A, true},
        {"just before the range, a blank ninth column", 0xBF, 0x1E, true},
        {"just after the range, a blank ninth column", 0xE0, 0x1E, true},
        {"a shade", 0xB1, 0x6E, true},
        {"blinking, on phase", 0x02, 0x9C, true},
        {"blinking, off phase: only the background", 0x02, 0x9C, false},
        {"not blinking, off phase: unchanged", 0x02, 0x1C, false},
    };
    const VgaFont font = fixtureFont();
    for (const Case& c : cases) {
        // A fresh console for each case, so that the neighbours checked below are still the
        // default blanks.
        ConsoleState s;
        s.cell(7, 33) = {c.glyph, c.attribute};
        const Picture p = render(s, font, c.blinkOn);
        EXPECT_EQ(cellDiffers(p, 7, 33, drawn(c.glyph, c.attribute, c.blinkOn)), "") << c.what;
        // Its neighbours are the default blank, untouched by it.
        for (const auto& [row, column] : {std::pair{7, 32}, {7, 34}, {6, 33}, {8, 33}})
            EXPECT_EQ(cellDiffers(p, row, column, drawn(' ', 0x07)), "") << c.what;
    }
}

TEST(RenderScreenTest, drawsEveryForegroundOnEveryBackground) {
    ConsoleState s;
    // The 128 attributes without the blink bit pair 16 foregrounds with 8 backgrounds. They run on
    // from row 1 into row 2: 79 lands at 1,80, 80 at 2,1 and 127 at 2,48.
    for (int colour = 0; colour < 128; ++colour)
        s.cell(1 + colour / 80, 1 + colour % 80) = {std::uint8_t(0xB2), std::uint8_t(colour)};
    const Picture p = render(s, fixtureFont());
    for (int colour = 0; colour < 128; ++colour)
        EXPECT_EQ(cellDiffers(p, 1 + colour / 80, 1 + colour % 80, drawn(0xB2, std::uint8_t(colour))), "")
            << "attribute " << colour;
}

// A 9-column font brings its own ninth column, for every glyph.
TEST(RenderScreenTest, drawsANineColumnFontAsItIs) {
    const VgaFont font = fixtureFont(9);
    ConsoleState s;
    s.cell(1, 1) = {'A', 0x07};
    s.cell(1, 2) = {0xC4, 0x07};
    const Picture p = render(s, font);
    // The cast to int sets the pair type for the whole list; with a char, 0xC4 would not fit where
    // char is signed.
    for (const auto& [column, glyph] : {std::pair{1, int('A')}, {2, 0xC4}})
        EXPECT_EQ(cellDiffers(p, 1, column,
                              [&](int x, int line) {
                                  // Nine bits to a line here, so x = 0 is bit 8 and x = 8 is bit
                                  // 0. The ninth column comes from the font even for 0xC4, which
                                  // would otherwise repeat its eighth.
                                  return (testing::fixtureLine(glyph, line, 9) >> (8 - x)) & 1 ? vgaPalette[7]
                                                                                                : vgaPalette[0];
                              }),
                  "");
}

TEST(RenderScreenTest, drawsTheCursorOnlyWhileShownInItsShapeAndPhase) {
    struct Case {
        const char* what;
        bool shown;
        bool insertMode;
        bool cursorOn;
        int column;         // where the console has it
        int drawnColumn;    // where it shows; 0: nowhere
        int firstLine, lastLine;
    };
    const std::vector<Case> cases = {
        {"overwrite: an underline", true, false, true, 40, 40, 13, 14},
        {"insert: the lower half", true, true, true, 40, 40, 8, 15},
        {"off phase of its blinking", true, false, false, 40, 0, 0, 0},
        {"insert, off phase", true, true, false, 40, 0, 0, 0},
        {"not reading a line", false, false, true, 40, 0, 0, 0},
        {"a wrap pending shows it in column 80", true, false, true, 81, 80, 13, 14},
        {"the first column", true, true, true, 1, 1, 8, 15},
    };
    const VgaFont font = fixtureFont();
    constexpr std::uint8_t attribute = 0x1E;  // yellow on blue
    for (const Case& c : cases) {
        ConsoleState s;
        // The whole row holds text, so a cursor drawn in a wrong column shows up as a difference
        // there.
        for (int column = 1; column <= screenColumns; ++column) s.cell(12, column) = {'x', attribute};
        s.cursorShown = c.shown;
        s.insertMode = c.insertMode;
        s.cursorRow = 12;
        s.cursorColumn = c.column;
        const Picture p = render(s, font, true, c.cursorOn);
        for (int column = 1; column <= screenColumns; ++column) {
            // Columns start at 1, so a drawnColumn of 0 matches none and the whole row must be
            // plain text.
            const bool here = column == c.drawnColumn;
            EXPECT_EQ(cellDiffers(p, 12, column,
                                  [&](int x, int line) {
                                      // The cursor is a solid bar in the cell's foreground colour,
                                      // 0xE from 0x1E, across all nine pixels, the ninth included.
                                      if (here && line >= c.firstLine && line <= c.lastLine) return vgaPalette[0xE];
                                      return drawn('x', attribute)(x, line);
                                  }),
                      "")
                << c.what;
        }
    }
}

// The kept picture redraws only what changed, and ends up the same as a
// picture drawn whole.
TEST(ScreenPictureTest, followsTheScreenAndSaysWhenNothingChanged) {
    struct Step {
        const char* what;
        // A plain function pointer suffices because the changes capture nothing; they act on the
        // console passed in.
        void (*change)(ConsoleState&);
        bool blinkOn, cursorOn;
        bool changes;
        int firstRow, lastRow;
    };
    // The steps share one console and one kept picture, so their order matters. The glyph changed
    // while hidden alters no pixel, and row 20 is redrawn only when the on phase reveals it. The
    // last step changes rows 1 and 24 and reports the span between them, unchanged rows included.
    const std::vector<Step> steps = {
        {"the first picture draws all", [](ConsoleState&) {}, true, true, true, 1, 25},
        {"the same again", [](ConsoleState&) {}, true, true, false, 0, 0},
        {"blink phase with nothing blinking", [](ConsoleState&) {}, false, true, false, 0, 0},
        {"one cell", [](ConsoleState& s) { s.cell(5, 9) = {'Q', 0x4F}; }, false, true, true, 5, 5},
        {"a blinking cell in the off phase", [](ConsoleState& s) { s.cell(20, 80) = {'B', 0x8A}; }, false, true,
         true, 20, 20},
        {"another glyph in the hidden cell", [](ConsoleState& s) { s.cell(20, 80).glyph = 'D'; }, false, true,
         false, 0, 0},
        {"the on phase", [](ConsoleState&) {}, true, true, true, 20, 20},
        {"the cursor shown", [](ConsoleState& s) { s.cursorShown = true; s.cursorRow = 3; s.cursorColumn = 4; },
         true, true, true, 3, 3},
        {"the cursor's off phase", [](ConsoleState&) {}, true, false, true, 3, 3},
        {"the cursor moved while off", [](ConsoleState& s) { s.cursorColumn = 5; }, true, false, false, 0, 0},
        {"the cursor in insert mode", [](ConsoleState& s) { s.insertMode = true; }, true, true, true, 3, 3},
        {"a scroll of rows", [](ConsoleState& s) { s.cell(1, 1) = {'T', 0x07}; s.cell(24, 1) = {'U', 0x07}; },
         true, true, true, 1, 24},
    };
    const VgaFont font = fixtureFont();
    ScreenPicture kept(font);
    ConsoleState s;
    for (const Step& step : steps) {
        step.change(s);
        // The update comes before the row queries, which report on the latest one; when nothing
        // changed both rows are 0.
        EXPECT_EQ(kept.update(s, step.blinkOn, step.cursorOn), step.changes) << step.what;
        EXPECT_EQ(kept.firstChangedRow(), step.firstRow) << step.what;
        EXPECT_EQ(kept.lastChangedRow(), step.lastRow) << step.what;
        const Picture whole = render(s, font, step.blinkOn, step.cursorOn);
        // Compared after the steps that report no change too, so a change that update overlooked
        // would show here.
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), kept.pixels())) << step.what;
    }
    // Console and phases are those of the last step, so only the invalidation can make the next
    // update redraw all 25 rows.
    kept.invalidate();
    EXPECT_TRUE(kept.update(s, true, true));
    EXPECT_EQ(kept.firstChangedRow(), 1);
    EXPECT_EQ(kept.lastChangedRow(), 25);
}

TEST(PngTest, writesWhatItIsGivenAndSaysWhyItCannot) {
    const testing::PrivateDir folder;
    const std::string dir = folder.path().string() + "/";
    std::vector<Rgb> pixels(7 * 3);
    // Gives the pixels differing colours, so swapped channels, rows or columns would show. The
    // blue value wraps at 256: i = 20 gives 400, stored as 144.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = {std::uint8_t(i * 11), std::uint8_t(255 - i), std::uint8_t(i * i)};
    const std::string path = dir + "gourdfray-png-test.png";
    std::string error;
    ASSERT_TRUE(writePng(path, 7, 3, pixels.data(), error)) << error;
    const std::optional<RgbImage> back = readPng(path, error);
    // Stops the test here if reading failed, since the lines below dereference the result.
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->width, 7);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(back->pixels, pixels);
    // No partial file may remain beside the finished picture.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    std::remove(path.c_str());

    // The folder is never created, so opening the file fails and the message must pair the full
    // path with the system's reason.
    const std::string nowhere = dir + "gourdfray-no-such-folder/x.png";
    EXPECT_FALSE(writePng(nowhere, 7, 3, pixels.data(), error));
    EXPECT_EQ(error, nowhere + ": No such file or directory");
}

}  // namespace
}  // namespace gourdfray
