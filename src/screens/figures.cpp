/*
 * Keeps both fighters as tables of rows with fixed screen positions and draws them through one
 * routine, which can shift a figure sideways, swap the text of chosen rows or draw only a range of
 * them. It prints the rows' own cells and erases nothing else, so a caller that moves a figure
 * clears the screen itself or leaves a trail. The bean takes whatever colour is current, while
 * Harry's call sets his own.
 */
#include "screens/figures.h"

#include <string>

#include "console/console.h"
#include "game/game.h"

namespace gourdfray {

namespace {

struct FigureRow {
    int screenRow;
    int column;
    std::string_view text;
};

// The glyphs in the comments are the picture; the columns line up with the
// screen, so the comments show each figure as it stands.
// clang-format off
constexpr FigureRow beanRows[] = {
    { 9, 10, "\xDC\xDB\xDF\xDB\xDF\xDB\xDC"                 },  //   ▄█▀█▀█▄
    {10, 10, "\xDB\xDB\xDF\xDF\xDF\xDB\xDB"                 },  //   ██▀▀▀██
    {11,  8, "\xDC\xDF\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDF\xDC" },  // ▄▀███████▀▄
    {12, 10, "\xDF\xDB\xDB\xDB\xDB\xDB\xDF"                 },  //   ▀█████▀
    {13, 10, "\xDC\xDB\xDF\xDF\xDF\xDB\xDC"                 },  //   ▄█▀▀▀█▄
};

constexpr FigureRow harryRows[] = {
    { 7, 60, "\xDF\xDB\xDF \xDF\xDB\xDF"                                         },  //     ▀█▀ ▀█▀
    { 8, 61, "\xDB\xDC \xDC\xDB"                                                 },  //      █▄ ▄█
    { 9, 59, "\xDC\xDB\xDF\xDF\xDB\xDF\xDF\xDB\xDC"                              },  //    ▄█▀▀█▀▀█▄
    {10, 60, "\xDB\xDB\xDC\xDB\xDC\xDB\xDB"                                      },  //     ██▄█▄██
    {11, 56, "\xDB\xDC\xDC\xDC\xDC\xDC\xDB\xDB\xDB\xDC\xDC\xDC\xDC\xDC\xDB"      },  // █▄▄▄▄▄███▄▄▄▄▄█
    {12, 61, "\xDB\xB2\xB1\xB2\xDB"                                              },  //      █▓▒▓█
    {13, 59, "\xDC\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDC"                              },  //    ▄███████▄
};
// clang-format on

static_assert(beanRows[2].text.size() == 11 && beanRows[0].text.size() == 7);
static_assert(harryRows[4].text.size() == 15 && harryRows[4].column + 14 == 70);

void drawFigure(std::span<const FigureRow> standard, int offset, RowReplacements replacements,
                FigureRows rows) {
    // Both checks come before the first row is printed, so a bad argument throws before any part
    // of the figure is drawn.
    const int count = static_cast<int>(standard.size());
    if (rows.first < 1 || rows.last > count || rows.first > rows.last)
        throw ProgrammingError("figure rows " + std::to_string(rows.first) + " to " +
                               std::to_string(rows.last) + " are outside 1 to " +
                               std::to_string(count));
    for (const RowReplacement& r : replacements)
        if (r.figureRow < 1 || r.figureRow > count)
            throw ProgrammingError("figure row " + std::to_string(r.figureRow) +
                                   " is outside 1 to " + std::to_string(count));

    for (int figureRow = rows.first; figureRow <= rows.last; ++figureRow) {
        // A copy, so a variant changes this one drawing and the table keeps its standard row.
        // Figure rows count from 1, the table from 0.
        FigureRow row = standard[figureRow - 1];
        // A later replacement of the same row wins, as if drawn over it.
        for (const RowReplacement& r : replacements) {
            // A replacement for a row outside the range being drawn passes the check above but has
            // no effect.
            if (r.figureRow != figureRow) continue;
            row.text = r.text;
            if (r.column != 0) row.column = r.column;
        }
        // The offset moves columns only: at -50, Harry's fifth row starts at 56 - 50 = 6, still on
        // screen row 11.
        locate(row.screenRow, row.column + offset);
        printLine(row.text);
    }
}

}  // namespace

// clang-format off
const RowReplacement beanSmile[1] = {
    {2, "\xDB \xDF\xDF\xDF \xDB"},                           // █ ▀▀▀ █
};
const RowReplacement beanMouthOpen[3] = {
    {2, "\xDB\xDF\xDF\xDF\xDF\xDF\xDB"},                       //   █▀▀▀▀▀█
    {3, "\xDC\xDF\xDB     \xDB\xDF\xDC"},                      // ▄▀█     █▀▄
    {4, "\xDF\xDB\xDC\xDC\xDC\xDB\xDF"},                       //   ▀█▄▄▄█▀
};
// The literal is split because a hex escape takes in every hex digit after it: joined, the 0 after
// \xDB would become part of the escape.
const RowReplacement beanGlasses[1] = {
    {1, "\xDC" "=0" "\xDB" "0=" "\xDC"},                     // ▄=0█0=▄
};
// Harry after the blast: row 2 split open, row 4 filled in, row 6 cut short.
const RowReplacement harryBlownAway[3] = {
    {2, "\xDB\xDC\xDC\xDC\xDC\xDC \xDC\xDC\xDC\xDC\xDC\xDB", 57},   //  █▄▄▄▄▄ ▄▄▄▄▄█
    {4, "\xDB\xDB\xDC\xDB\xDB\xDB\xDC\xDB\xDB",               59},   //    ██▄███▄██
    {6, "\xB1\xB2\xDB",                                       63},   //        ▒▓█
};
// clang-format on

void BeanFigure(int offset, RowReplacements replacements, FigureRows rows) {
    // The bean has five rows, but FigureRows ends at 7 by default, so a caller that gives only a
    // first row gets the exception.
    drawFigure(beanRows, offset, replacements, rows);
}

void HarryFigure(FigureColour colour, int offset, RowReplacements replacements, FigureRows rows) {
    // Without a background the current one stays, even one set by an earlier drawing; that is why
    // WATERNOSE, after its blue flood, passes {9, 0}.
    if (colour.background < 0)
        setColour(colour.foreground);
    else
        setColour(colour.foreground, colour.background);
    drawFigure(harryRows, offset, replacements, rows);
}

void drawFighters() {
    // The bean's colour has to be set before his figure; afterwards Harry's 13 is left as the
    // current foreground.
    applyBeanColour();
    BeanFigure();
    HarryFigure();
}

}  // namespace gourdfray
