/*
 * Turns the console's cells into pixels, either the whole screen at once or only the cells that
 * changed. Both ways reduce a cell, the blink phase and the cursor to one number, its look, and
 * draw from that; the incremental way remembers the look last drawn for each cell and skips the
 * cell while it stays equal. Rows and columns count from 1, the buffers from 0.
 */
#include "platform/picture/screen_picture.h"

#include <algorithm>

namespace gourdfray {

namespace {

enum CursorShape : std::uint32_t { noCursor = 0, underline = 1, halfBlock = 2 };

// What decides a cell's pixels, in one number, so that a frame can tell
// which cells are as they were.
constexpr std::uint32_t cellLook(const Cell& c, bool blinkOn, CursorShape cursor) {
    const bool hidden = attributeBlinks(c.attribute) && !blinkOn;
    // A hidden glyph does not matter, nor does the blink bit itself.
    const std::uint32_t glyph = hidden ? 0 : c.glyph;
    // Glyph in bits 0 to 7, attribute in 8 to 14, hidden in 15, cursor from 16 up: glyph 0x41 with
    // attribute 0x07 and the underline gives 0x10741. drawCell unpacks the same places.
    return glyph | std::uint32_t(c.attribute & 0x7F) << 8 | std::uint32_t(hidden) << 15 | cursor << 16;
}

// No look reaches this value, as the cursor shape ends at bit 17, so a cell marked with it is
// redrawn.
constexpr std::uint32_t neverDrawn = 0xFFFFFFFF;

CursorShape cursorAt(const ConsoleState& s, bool cursorOn, int row, int column) {
    if (!s.cursorShown || !cursorOn || s.cursorRow != row || std::min(s.cursorColumn, screenColumns) != column)
        return noCursor;
    return s.insertMode ? halfBlock : underline;
}

void drawCell(const VgaFont& font, const Cell& c, std::uint32_t look, int row, int column, Rgb* out) {
    const Rgb foreground = vgaPalette[attributeForeground(c.attribute)];
    const Rgb background = vgaPalette[attributeBackground(c.attribute)];
    const bool hidden = (look >> 15) & 1;
    const auto cursor = static_cast<CursorShape>(look >> 16);
    // Row 2, column 3 starts at pixel 16 * 720 + 18 = 11538.
    Rgb* at = out + std::size_t(row - 1) * cellHeight * pictureWidth + std::size_t(column - 1) * cellWidth;
    for (int line = 0; line < cellHeight; ++line, at += pictureWidth) {
        std::uint16_t bits = hidden ? 0 : cellLine(font, c.glyph, line);
        // The cursor replaces the glyph's bits, so it shows in a hidden cell too.
        if (cursor != noCursor && line >= cursorFirstLine(cursor == halfBlock) &&
            line <= cursorLastLine(cursor == halfBlock))
            bits = 0x1FF;
        for (int x = 0; x < cellWidth; ++x) at[x] = (bits >> (cellWidth - 1 - x)) & 1 ? foreground : background;
    }
}

}  // namespace

void renderScreen(const ConsoleState& screen, const VgaFont& font, bool blinkOn, bool cursorOn, Rgb* out) {
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column) {
            const Cell& c = screen.cell(row, column);
            drawCell(font, c, cellLook(c, blinkOn, cursorAt(screen, cursorOn, row, column)), row, column, out);
        }
}

ScreenPicture::ScreenPicture(const VgaFont& font)
    : font_(font), pixels_(std::size_t(pictureWidth) * pictureHeight), drawn_(screenRows * screenColumns, neverDrawn) {}

void ScreenPicture::invalidate() { std::fill(drawn_.begin(), drawn_.end(), neverDrawn); }

bool ScreenPicture::update(const ConsoleState& screen, bool blinkOn, bool cursorOn) {
    firstChanged_ = lastChanged_ = 0;
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column) {
            const Cell& c = screen.cell(row, column);
            const std::uint32_t look = cellLook(c, blinkOn, cursorAt(screen, cursorOn, row, column));
            std::uint32_t& drawn = drawn_[std::size_t(row - 1) * screenColumns + (column - 1)];
            if (drawn == look) continue;
            drawn = look;
            drawCell(font_, c, look, row, column, pixels_.data());
            // Rows are visited in ascending order, so the first change sets the top row and the
            // latest one the bottom; 0 is free to mean no change.
            if (firstChanged_ == 0) firstChanged_ = row;
            lastChanged_ = row;
        }
    return firstChanged_ != 0;
}

}  // namespace gourdfray
