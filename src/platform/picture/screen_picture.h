// The screen as the VGA text mode shows it: 80 x 25 cells of 9 x 16 pixels,
// 720 x 400 in all, in the VGA's colours. Plain code: the window, the PNGs
// and the tests all draw with it.
#pragma once

#include <cstdint>
#include <vector>

#include "console/console.h"
#include "platform/picture/palette.h"
#include "platform/picture/vga_font.h"

namespace gourdfray {

inline constexpr int cellWidth = 9;
inline constexpr int cellHeight = glyphLines;
inline constexpr int pictureWidth = screenColumns * cellWidth;   // 720
inline constexpr int pictureHeight = screenRows * cellHeight;    // 400

// One scan line of a glyph as the cell shows it, 9 columns, the leftmost in
// bit 8. An 8-column font's ninth column is blank, except for the
// line-drawing glyphs 192 to 223, where it repeats the eighth so that lines
// join.
constexpr std::uint16_t cellLine(const VgaFont& font, std::uint8_t glyph, int line) {
    const std::uint16_t bits = font.glyphs[glyph][line];
    if (font.columns == 9) return bits & 0x1FF;
    const bool joins = glyph >= 192 && glyph <= 223;
    return static_cast<std::uint16_t>((bits & 0xFF) << 1 | (joins ? bits & 1 : 0));
}

// The scan lines the cursor covers: the underline where the VGA's default
// cursor sits, or the lower half of the cell in insert mode.
constexpr int cursorFirstLine(bool insertMode) { return insertMode ? 8 : 13; }
constexpr int cursorLastLine(bool insertMode) { return insertMode ? 15 : 14; }

// Draws the whole screen into `out` (pictureWidth x pictureHeight, rows top
// down). In the off phase of blinking (`blinkOn` false) a blinking cell
// shows only its background; the cursor shows, while the game reads a line,
// in the on phase of its own blinking (`cursorOn`), in its cell's
// foreground colour, at column 80 when a wrap is pending.
void renderScreen(const ConsoleState& screen, const VgaFont& font, bool blinkOn, bool cursorOn, Rgb* out);

// A picture kept from frame to frame: update redraws only the cells whose
// look changed, which is what a window needs at 70 frames a second.
class ScreenPicture {
public:
    explicit ScreenPicture(const VgaFont& font);

    // Brings the picture to this screen and phase; true when any pixel
    // changed, with the rows of cells that changed in changedRows.
    bool update(const ConsoleState& screen, bool blinkOn, bool cursorOn);
    // The next update draws every cell.
    void invalidate();

    const Rgb* pixels() const { return pixels_.data(); }
    // First and last row (1 to 25) the last update changed.
    int firstChangedRow() const { return firstChanged_; }
    int lastChangedRow() const { return lastChanged_; }

private:
    VgaFont font_;
    std::vector<Rgb> pixels_;
    // Each cell's look as drawn: glyph, attribute, hidden, cursor shape.
    std::vector<std::uint32_t> drawn_;
    int firstChanged_ = 0, lastChanged_ = 0;
};

}  // namespace gourdfray
