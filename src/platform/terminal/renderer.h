// Shows the Console's screen model on an ANSI terminal: each frame is the
// difference from what the terminal already shows, as one string of bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "platform/picture/palette.h"
#include "platform/realtime/frame_clock.h"

namespace gourdfray {

enum class ColourMode : std::uint8_t {
    TrueColour,   // the VGA palette exactly
    Colour256,    // the nearest of xterm's 256
    Ansi16,       // the 16 ANSI colours, bright ones as 90 to 97
    Ansi16Bold,   // the 16 ANSI colours, bright foregrounds by bold (Linux console)
};

struct TerminalKind {
    ColourMode colours = ColourMode::Colour256;
    bool linuxConsole = false;  // cursor shapes by CSI ? n c instead of DECSCUSR
};

// Decides from TERM, COLORTERM and the variables some terminals set about
// themselves; `variable` returns nullptr for one that is not set.
TerminalKind detectTerminal(const char* (*variable)(const char*));

// clang-format off
// The PC numbers its colours blue-green-red, ANSI red-green-blue.
inline constexpr std::array<std::uint8_t, 8> pcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
// clang-format on

// xterm's 256-colour palette entry (16 to 255: the 6 x 6 x 6 cube and the
// grey ramp; 0 to 15 are left alone because users change them).
constexpr Rgb xtermColour(int index) {
    if (index >= 232) {
        const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return {v, v, v};
    }
    constexpr std::uint8_t level[] = {0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    return {level[i / 36], level[i / 6 % 6], level[i % 6]};
}

constexpr std::uint8_t nearestXtermColour(Rgb c) {
    int best = 16;
    long bestDistance = -1;
    for (int i = 16; i < 256; ++i) {
        const Rgb x = xtermColour(i);
        const long dr = x.red - c.red, dg = x.green - c.green, db = x.blue - c.blue;
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

inline constexpr std::array<std::uint8_t, 16> vgaTo256 = [] {
    std::array<std::uint8_t, 16> t{};
    for (int i = 0; i < 16; ++i) t[i] = nearestXtermColour(vgaPalette[i]);
    return t;
}();

// Rows of the model a terminal of this size shows: 24, or 25 when it has
// them; 0 when it is too small and shows the size message instead.
constexpr int shownRowsFor(int rows, int columns) {
    if (rows < windowLastRow || columns < screenColumns) return 0;
    return rows >= screenRows ? screenRows : windowLastRow;
}

// Where the picture stands on a larger terminal, centred like a game's
// screen on a monitor: the blank rows above it and columns left of it.
constexpr int pictureTopFor(int rows, int columns) {
    const int shown = shownRowsFor(rows, columns);
    return shown == 0 ? 0 : (rows - shown) / 2;
}
constexpr int pictureLeftFor(int rows, int columns) {
    return shownRowsFor(rows, columns) == 0 ? 0 : (columns - screenColumns) / 2;
}
// The terminal row of the picture's last row (the whole terminal's last
// row while it is too small).
constexpr int pictureBottomFor(int rows, int columns) {
    const int shown = shownRowsFor(rows, columns);
    return shown == 0 ? rows : pictureTopFor(rows, columns) + shown;
}

class Renderer {
public:
    Renderer(TerminalKind kind, int rows, int columns);

    // The terminal's size changed, or its contents are unknown (it was
    // suspended): the next frame clears it and draws everything.
    void resize(int rows, int columns);
    void invalidate();

    // Appends the bytes that make the terminal show `model`, blinking cells
    // in their on or off phase. Appends nothing when the terminal already
    // shows it.
    void frame(const ConsoleState& model, bool blinkOn, std::string& out);

    int shownRows() const { return shownRowsFor(rows_, columns_); }
    int bottomRow() const { return pictureBottomFor(rows_, columns_); }
    bool tooSmall() const { return shownRows() == 0; }

private:
    struct Pen {
        std::uint8_t foreground = 0xFF;  // 0xFF: not known
        std::uint8_t background = 0xFF;
        bool bold = false;
    };

    void sizeMessage(std::string& out);
    void scrollWindow(int by, std::string& out);
    void moveTo(int row, int column, const Cell* wanted, std::string& out);
    std::string colourParameter(int colour, bool foreground) const;
    void setPen(std::uint8_t foreground, std::uint8_t background, std::string& out);
    void putGlyph(const Cell& c, std::string& out);
    void showCursor(const ConsoleState& model, std::string& out);

    TerminalKind kind_;
    std::array<std::string, 16> foregroundParameters_;
    std::array<std::string, 16> backgroundParameters_;
    int rows_;
    int columns_;
    int top_ = 0;   // the picture's offset on a larger terminal
    int left_ = 0;
    // What the terminal shows: glyph and colours with the blink phase
    // applied; unknownCell where it is not known.
    std::array<std::array<Cell, screenColumns>, screenRows> shown_{};
    bool cleared_ = false;         // the full-clear at the start of a redraw is done
    std::uint64_t scrolls_ = 0;    // the model's scroll count at the last frame
    bool scrollsKnown_ = false;
    Pen pen_;
    int cursorRow_ = 0;            // where the terminal's cursor is; 0: not known
    int cursorColumn_ = 0;
    int cursorShape_ = -1;         // -1 hidden or unknown; else 0 underline, 1 block
};

}  // namespace gourdfray
