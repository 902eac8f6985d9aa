// The drawing step every animation repeats: a text at a place, printed with a
// line end; and a picture made of such texts, drawn from its top row down.
#pragma once

#include <span>
#include <string_view>

#include "console/console.h"

namespace gourdfray {

inline void printAt(int row, int column, std::string_view text) {
    locate(row, column);
    printLine(text);
}

struct PictureRow {
    int row;
    int column;
    std::string_view text;
};

inline void printPicture(std::span<const PictureRow> rows) {
    for (const PictureRow& r : rows) printAt(r.row, r.column, r.text);
}

}  // namespace gourdfray
