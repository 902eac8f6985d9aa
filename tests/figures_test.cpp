/*
 * Draws the two figures on the console model and compares the cells, colours and cursor they leave
 * with tables of expected strings. The tables hold readable glyphs, which are converted to code
 * page 437 so that one byte stands for one cell. One helper checks the listed strings with their
 * colour, and another checks that the rest of the screen is blank, so tests that need both call
 * both. Variants with replaced or omitted rows run through one parameterized test, and the
 * remaining tests cover offsets, overdrawing and rejected rows.
 */
#include <vector>

#include "screens/figures.h"
#include "support/cp437_text.h"
#include "support/fixture.h"

namespace gourdfray::testing {
namespace {

// Rows and columns count from 1. The glyphs take several bytes each in the source, so their size
// is not a width; convert them with cp437 before counting cells.
struct Placed {
    int row;
    int column;
    std::string_view glyphs;
};

// clang-format off
const std::vector<Placed> standardBean = {
    { 9, 10,   "▄█▀█▀█▄"   },
    {10, 10,   "██▀▀▀██"   },
    {11,  8, "▄▀███████▀▄" },
    {12, 10,   "▀█████▀"   },
    {13, 10,   "▄█▀▀▀█▄"   },
};
// The padding in front of the strings only pictures their relative position; the column number is
// what gets compared.
const std::vector<Placed> standardHarry = {
    { 7, 60,     "▀█▀ ▀█▀"     },
    { 8, 61,      "█▄ ▄█"      },
    { 9, 59,    "▄█▀▀█▀▀█▄"    },
    {10, 60,     "██▄█▄██"     },
    {11, 56, "█▄▄▄▄▄███▄▄▄▄▄█" },
    {12, 61,      "█▓▒▓█"      },
    {13, 59,    "▄███████▄"    },
};
// clang-format on

class FigureTest : public ConsoleTest {
protected:
    // Looks at the listed cells alone, so stray output elsewhere goes unnoticed here. The offset
    // shifts columns, never rows.
    void expectPlaced(const std::vector<Placed>& rows, int offset, std::uint8_t attribute) {
        for (const Placed& p : rows) {
            const std::string bytes = cp437(p.glyphs);
            const int column = p.column + offset;
            EXPECT_EQ(textAt(p.row, column, static_cast<int>(bytes.size())), bytes)
                << "row " << p.row << ", column " << column;
            for (int c = column; c < column + static_cast<int>(bytes.size()); ++c)
                EXPECT_EQ(attributeAt(p.row, c), attribute) << "row " << p.row << ", column " << c;
        }
    }
    // Every cell outside the listed strings still holds the blank of a clear.
    void expectOnlyPlaced(const std::vector<Placed>& rows) {
        // One extra element lets screen rows index the vector directly, leaving element 0 unused.
        // Columns do need the shift by one, as string positions start at 0. Colours are not
        // compared.
        std::vector<std::string> expected(screenRows + 1, std::string(screenColumns, ' '));
        for (const Placed& p : rows) {
            const std::string bytes = cp437(p.glyphs);
            expected[p.row].replace(p.column - 1, bytes.size(), bytes);
        }
        for (int row = 1; row <= screenRows; ++row) EXPECT_EQ(rowText(row), expected[row]) << "row " << row;
    }
    void expectCursor(int row, int column) {
        EXPECT_EQ(console().cursorRow, row);
        EXPECT_EQ(console().cursorColumn, column);
    }
};

TEST_F(FigureTest, BeanDrawsItsFiveRowsInTheCurrentColourAndEndsOnRow14) {
    setColour(10, 1);
    BeanFigure();
    expectPlaced(standardBean, 0, makeAttribute(10, 1));
    expectOnlyPlaced(standardBean);
    expectCursor(14, 1);
    EXPECT_EQ(console().foreground, 10);
}

TEST_F(FigureTest, HarryMakesColour13CurrentAndKeepsTheBackground) {
    // Neither value is one that Harry sets, so the test can tell the foreground he changes from
    // the background he keeps.
    setColour(4, 2);
    HarryFigure();
    expectPlaced(standardHarry, 0, makeAttribute(13, 2));
    expectOnlyPlaced(standardHarry);
    expectCursor(14, 1);
    EXPECT_EQ(console().foreground, 13);
    EXPECT_EQ(console().background, 2);
}

TEST_F(FigureTest, HarryInAColourWithABackground) {
    HarryFigure({9, 0});
    expectPlaced(standardHarry, 0, makeAttribute(9, 0));
    // 23 is 16 + 7, the blink plus white. The background is left out and stays 0.
    HarryFigure({23});  // blinking white
    expectPlaced(standardHarry, 0, makeAttribute(23, 0));
}

TEST_F(FigureTest, BeanAtOffset20OverTheFirstLeavesBothBeans) {
    BeanFigure(0);
    BeanFigure(20);
    std::vector<Placed> both = standardBean;
    // Reads the constant table while appending to the copy; appending to the vector being walked
    // could invalidate the loop's iterators.
    for (const Placed& p : standardBean) both.push_back({p.row, p.column + 20, p.glyphs});
    expectOnlyPlaced(both);
    expectCursor(14, 1);
}

TEST_F(FigureTest, NegativeOffsetMovesEveryRowLeft) {
    HarryFigure({}, -30);
    expectPlaced(standardHarry, -30, makeAttribute(13, 0));
}

TEST_F(FigureTest, TheSpacesInsideHarryOverwriteWhatWasThere) {
    locate(7, 60);
    printText(std::string(7, 'x'));
    locate(8, 61);
    printText(std::string(5, 'x'));
    HarryFigure();
    // Harry's row 7 starts at column 60 and row 8 at 61, so the gap in each falls on column 63.
    EXPECT_EQ(textAt(7, 63, 1), " ");
    EXPECT_EQ(textAt(8, 63, 1), " ");
}

TEST_F(FigureTest, CellsBesideTheStringsKeepWhatTheyHeld) {
    for (int row = 9; row <= 13; ++row) {
        locate(row, 1);
        printText(std::string(screenColumns, '#'));
    }
    BeanFigure();
    EXPECT_EQ(textAt(9, 1, 9), std::string(9, '#'));
    // Row 9 of the bean covers columns 10 to 16, which leaves 80 - 16 = 64 cells on its right. The
    // widest row, 11, covers 8 to 18.
    EXPECT_EQ(textAt(9, 17, 64), std::string(64, '#'));
    EXPECT_EQ(textAt(11, 7, 1), "#");
    EXPECT_EQ(textAt(11, 19, 1), "#");
}

struct VariantCase {
    const char* name;
    bool harry;
    RowReplacements replacements;
    // First and last row, both included, counted within the figure and not on the screen: {2, 7}
    // draws Harry on screen rows 8 to 13.
    FigureRows rows;
    int offset;
    std::vector<Placed> expected;  // the figure's cells on a cleared screen
    // The row below the last one drawn, so Harry's first row alone, on row 7, gives 8.
    int cursorRow;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VariantCase.
void PrintTo(const VariantCase& v, std::ostream* os) { *os << v.name; }

class FigureVariantTest : public FigureTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(FigureVariantTest, DrawsItsRowsAtTheirColumns) {
    const VariantCase& v = GetParam();
    if (v.harry)
        HarryFigure({}, v.offset, v.replacements, v.rows);
    else
        BeanFigure(v.offset, v.replacements, v.rows);
    expectOnlyPlaced(v.expected);
    expectCursor(v.cursorRow, 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Catalogue, FigureVariantTest, ::testing::Values(
    VariantCase{"Smile", false, beanSmile, {1, 5}, 0, {
        { 9, 10,   "▄█▀█▀█▄"   },
        {10, 10,   "█ ▀▀▀ █"   },
        {11,  8, "▄▀███████▀▄" },
        {12, 10,   "▀█████▀"   },
        {13, 10,   "▄█▀▀▀█▄"   }}, 14},
    VariantCase{"MouthOpen", false, beanMouthOpen, {1, 5}, 0, {
        { 9, 10,   "▄█▀█▀█▄"   },
        {10, 10,   "█▀▀▀▀▀█"   },
        {11,  8, "▄▀█     █▀▄" },
        {12, 10,   "▀█▄▄▄█▀"   },
        {13, 10,   "▄█▀▀▀█▄"   }}, 14},
    VariantCase{"Glasses", false, beanGlasses, {1, 5}, 0, {
        { 9, 10,   "▄=0█0=▄"   },
        {10, 10,   "██▀▀▀██"   },
        {11,  8, "▄▀███████▀▄" },
        {12, 10,   "▀█████▀"   },
        {13, 10,   "▄█▀▀▀█▄"   }}, 14},
    VariantCase{"SmileAtOffset20", false, beanSmile, {1, 5}, 20, {
        { 9, 30,   "▄█▀█▀█▄"   },
        {10, 30,   "█ ▀▀▀ █"   },
        {11, 28, "▄▀███████▀▄" },
        {12, 30,   "▀█████▀"   },
        {13, 30,   "▄█▀▀▀█▄"   }}, 14},
    VariantCase{"HarryFirstRowAlone", true, {}, {1, 1}, 0, {
        { 7, 60,     "▀█▀ ▀█▀"     }}, 8},
    VariantCase{"HarryBlownAway", true, harryBlownAway, {2, 7}, 0, {
        { 8, 57,  "█▄▄▄▄▄ ▄▄▄▄▄█"  },
        { 9, 59,    "▄█▀▀█▀▀█▄"    },
        {10, 59,    "██▄███▄██"    },
        {11, 56, "█▄▄▄▄▄███▄▄▄▄▄█" },
        {12, 63,        "▒▓█"      },
        {13, 59,    "▄███████▄"    }}, 14},
    VariantCase{"BeanTopRowsOnly", false, {}, {1, 2}, 0, {
        { 9, 10,   "▄█▀█▀█▄"   },
        {10, 10,   "██▀▀▀██"   }}, 11}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(FigureTest, BlownAwayHarryAfterHisFirstRowInBlack) {
    HarryFigure();
    // Black on black hides the row but leaves its glyphs in the cells, so the check below still
    // finds them, with attribute 0.
    HarryFigure({0}, 0, {}, {1, 1});
    HarryFigure({}, 0, harryBlownAway, {2, 7});
    expectPlaced({{7, 60, "▀█▀ ▀█▀"}}, 0, makeAttribute(0, 0));
    // The blown-away row 12 draws only from column 63. The two cells at 61 and 62 remain from the
    // first, complete Harry, which is why five glyphs are expected.
    expectPlaced({{8, 57, "█▄▄▄▄▄ ▄▄▄▄▄█"}, {10, 59, "██▄███▄██"}, {12, 61, "█▓▒▓█"}}, 0,
                 makeAttribute(13, 0));
}

TEST_F(FigureTest, RowsOutsideTheFigureAreProgrammingErrors) {
    // The bean has five rows, so 6 is past its end. The next two ranges start before row 1 and end
    // before they start.
    EXPECT_THROW(BeanFigure(0, {}, {1, 6}), ProgrammingError);
    EXPECT_THROW(HarryFigure({}, 0, {}, {0, 7}), ProgrammingError);
    EXPECT_THROW(HarryFigure({}, 0, {}, {3, 2}), ProgrammingError);
    const RowReplacement sixth[] = {{6, "x"}};
    // A replacement for a row that the figure lacks is rejected even when the range of rows is
    // left at its default.
    EXPECT_THROW(BeanFigure(0, sixth), ProgrammingError);
}

TEST_F(FigureTest, DrawFightersUsesTheBeansColourThenLeaves13Current) {
    // The word must be set before the call; "green" becomes colour 2 for the bean, and Harry's 13
    // stays current because he is drawn last.
    gameState.colourWord = "green";
    drawFighters();
    expectPlaced(standardBean, 0, makeAttribute(2, 0));
    expectPlaced(standardHarry, 0, makeAttribute(13, 0));
    EXPECT_EQ(console().foreground, 13);
    expectCursor(14, 1);
}

}  // namespace
}  // namespace gourdfray::testing
