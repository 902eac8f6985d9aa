// The two fighters, drawn row by row from block characters: the bean on the
// left in the current colour, Harry the Evil Spleen on the right.
#pragma once

#include <span>
#include <string_view>

namespace gourdfray {

// One figure row drawn with another string, and at another column where a
// variant says so.
struct RowReplacement {
    int figureRow;           // 1 at the figure's top
    std::string_view text;
    int column = 0;          // 0: the row's standard column (the offset is added either way)
};
using RowReplacements = std::span<const RowReplacement>;

// Which figure rows to draw, top to bottom.
struct FigureRows {
    int first = 1;
    int last = 7;
};

struct FigureColour {
    int foreground = 13;
    int background = -1;     // -1: leave the background as it is
};

// The bean in the current colour.
void BeanFigure(int offset = 0, RowReplacements replacements = {}, FigureRows rows = {1, 5});
// Harry: makes his colour current, then draws him.
void HarryFigure(FigureColour colour = {}, int offset = 0, RowReplacements replacements = {},
                 FigureRows rows = {1, 7});
// The standard pair: the bean in its colour, Harry in 13, both at offset 0.
void drawFighters();

// The catalogue of variants that the superpowers draw.
extern const RowReplacement beanSmile[1];       // ATTRACTIVENESS, the end of FROG TONGUE
extern const RowReplacement beanMouthOpen[3];   // FROG TONGUE's pull
extern const RowReplacement beanGlasses[1];     // SPACE-AGE GLASSES (its "i▄i" is drawn first)
extern const RowReplacement harryBlownAway[3];  // after FLATULENCE, rows 2 to 7

}  // namespace gourdfray
