/*
 * Composes the terminal bytes that take the screen from what was last sent to what a ConsoleState
 * holds. shown_ remembers the cells sent, and pen_, cursorRow_, cursorColumn_ and cursorShape_ the
 * terminal's own state; frame() clears or scrolls when it must, then writes the cells that differ
 * and places the cursor last. These records change as bytes are appended, not when they are
 * written, so the caller has to send each frame's output whole and in order. When anything else
 * alters the screen, invalidate() has to come before the next frame().
 */
#include "platform/terminal/renderer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/cp437.h"

namespace gourdfray {

namespace {

// A shown cell that cannot match any model cell: the blink bit never
// survives into what is shown.
constexpr Cell unknownCell{0, 0xFF};

// The cell as the terminal is to show it in this blink phase: in the off
// phase a blinking cell is a blank in its background colour.
Cell resolve(Cell c, bool blinkOn) {
    if (!attributeBlinks(c.attribute)) return c;
    if (blinkOn) return {c.glyph, static_cast<std::uint8_t>(c.attribute & 0x7F)};
    const int bg = attributeBackground(c.attribute);
    // Foreground equals background, so the result has one form whatever the text colour was: 0x9E
    // gives a blank with 0x11 here, and 0x1E in the on phase.
    return {' ', static_cast<std::uint8_t>(bg << 4 | bg)};
}

// Code page 437 shows 0, 32 and 255 alike as empty, so the foreground of such a cell can be
// ignored when colours are chosen.
bool isBlank(std::uint8_t glyph) { return glyph == ' ' || glyph == 0 || glyph == 255; }

void appendNumber(std::string& out, int n) {
    // The longest 32-bit int, -2147483648, takes 11 characters, so the conversion cannot run out
    // of room and its error is not looked at.
    char buffer[12];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, n);
    out.append(buffer, r.ptr);
}

// Selector 38 is the foreground and 48 the background: 38 with 170, 0, 0 gives "38;2;170;0;0".
void appendRgb(std::string& sgr, int selector, Rgb c) {
    appendNumber(sgr, selector);
    sgr += ";2;";
    appendNumber(sgr, c.red);
    sgr += ';';
    appendNumber(sgr, c.green);
    sgr += ';';
    appendNumber(sgr, c.blue);
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

// `variable` looks a name up as getenv does and may return null for one that is not set. The tests
// run from the most specific to the least: the Linux console leaves at once, then any sign of true
// colour wins over a "256" in TERM, so xterm-256color with COLORTERM=truecolor gets TrueColour.
TerminalKind detectTerminal(const char* (*variable)(const char*)) {
    auto get = [&](const char* name) -> std::string_view {
        const char* v = variable(name);
        return v ? v : "";
    };
    const std::string_view term = get("TERM");
    const std::string_view colorterm = get("COLORTERM");
    TerminalKind kind;
    if (term == "linux") {
        // The console's own 16 colours are the VGA palette; bright ones need bold.
        kind.colours = ColourMode::Ansi16Bold;
        kind.linuxConsole = true;
        return kind;
    }
    const bool trueColour =
        colorterm == "truecolor" || colorterm == "24bit" || contains(term, "-direct") ||
        contains(term, "kitty") || contains(term, "alacritty") || contains(term, "wezterm") ||
        contains(term, "foot") || variable("WT_SESSION") || variable("KONSOLE_VERSION") ||
        get("TERM_PROGRAM") == "WezTerm" || get("TERM_PROGRAM") == "iTerm.app" ||
        get("TERM_PROGRAM") == "vscode" || std::atoi(std::string(get("VTE_VERSION")).c_str()) >= 3600;  // VTE 0.36 on
    if (trueColour) kind.colours = ColourMode::TrueColour;
    else if (contains(term, "256")) kind.colours = ColourMode::Colour256;
    else kind.colours = ColourMode::Ansi16;
    return kind;
}

Renderer::Renderer(TerminalKind kind, int rows, int columns)
    : kind_(kind), rows_(rows), columns_(columns), top_(pictureTopFor(rows, columns)),
      left_(pictureLeftFor(rows, columns)) {
    // The mode never changes after this, so the 16 colours are spelled out once for setPen to
    // copy; a resize need not do it again.
    for (int c = 0; c < 16; ++c) {
        foregroundParameters_[c] = colourParameter(c, true);
        backgroundParameters_[c] = colourParameter(c, false);
    }
    invalidate();
}

void Renderer::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    top_ = pictureTopFor(rows, columns);
    left_ = pictureLeftFor(rows, columns);
    invalidate();
}

// Writes nothing itself: it forgets all that is known of the terminal, so that the next frame
// clears the screen and sends every cell. The scroll count is forgotten too, since there are no
// known rows left to move.
void Renderer::invalidate() {
    for (auto& row : shown_) row.fill(unknownCell);
    cleared_ = false;
    scrollsKnown_ = false;
    pen_ = Pen{};
    cursorRow_ = cursorColumn_ = 0;
    // -2 is a cursor in an unknown state, -1 a hidden one, 0 and 1 the shapes for typing over and
    // inserting.
    cursorShape_ = -2;
}

void Renderer::sizeMessage(std::string& out) {
    out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    std::string lines[2] = {"Gourdfray needs 80 x 24.", "This terminal is "};
    appendNumber(lines[1], columns_);
    lines[1] += " x ";
    appendNumber(lines[1], rows_);
    lines[1] += '.';
    const int count = rows_ >= 2 ? 2 : 1;
    const int top = std::max(1, (rows_ - count) / 2 + 1);
    for (int i = 0; i < count; ++i) {
        // Cut to the terminal's width, then centred: the first line's 24 characters on 60 columns
        // start at column (60 - 24) / 2 + 1 = 19.
        const int width = std::min<int>(static_cast<int>(lines[i].size()), columns_);
        const int column = std::max(1, (columns_ - width) / 2 + 1);
        out += "\x1b[";
        appendNumber(out, top + i);
        out += ';';
        appendNumber(out, column);
        out += 'H';
        out.append(lines[i], 0, width);
    }
    pen_ = Pen{};
    cursorRow_ = cursorColumn_ = 0;
    cursorShape_ = -1;
}

// Rows 1 to 24 move up in the terminal itself; row 25 stays put. Deleting
// lines inside the region keeps the old rows out of the scrollback.
void Renderer::scrollWindow(int by, std::string& out) {
    // `by` must lie between 1 and windowLastRow - 1, which frame() sees to. The region's bounds
    // are terminal rows, hence top_.
    out += "\x1b[";
    appendNumber(out, top_ + 1);
    out += ';';
    appendNumber(out, top_ + windowLastRow);
    out += 'r';
    if (top_ == 0) {
        out += "\x1b[H";
    } else {
        out += "\x1b[";
        appendNumber(out, top_ + 1);
        out += 'H';
    }
    out += "\x1b[";
    if (by > 1) appendNumber(out, by);
    // Lines are deleted from the cursor's row down, which is why it was put on the region's first
    // row. The region is then lifted at once: left in place, a line feed on its last row would
    // scroll it instead of reaching row 25.
    out += "M\x1b[r";
    // Upwards, so that each row is read before it is overwritten. With by = 2, rows 3 to 24 become
    // 1 to 22.
    for (int row = 0; row < windowLastRow; ++row)
        shown_[row] = row + by < windowLastRow ? shown_[row + by] : std::array<Cell, screenColumns>{};
    // The rows that came in are blank in a colour that depends on the terminal, so they count as
    // unknown and are written in full.
    for (int row = windowLastRow - by; row < windowLastRow; ++row) shown_[row].fill(unknownCell);
    cursorRow_ = cursorColumn_ = 0;
}

// The SGR parameters that select each PC colour in this colour mode.
std::string Renderer::colourParameter(int colour, bool foreground) const {
    std::string p = "";
    switch (kind_.colours) {
        case ColourMode::TrueColour: appendRgb(p, foreground ? 38 : 48, vgaPalette[colour]); break;
        case ColourMode::Colour256:
            p = foreground ? "38;5;" : "48;5;";
            appendNumber(p, vgaTo256[colour]);
            break;
        case ColourMode::Ansi16:
            // Bright backgrounds fall back to the dark ones: colour 12 is 90 + pcToAnsi[4] as a
            // foreground but 40 + pcToAnsi[4] as a background.
            appendNumber(p, (foreground ? (colour < 8 ? 30 : 90) : 40) + pcToAnsi[colour & 7]);
            break;
        // Colours 4 and 12 give the same parameter here; setPen tells them apart by bold.
        case ColourMode::Ansi16Bold: appendNumber(p, (foreground ? 30 : 40) + pcToAnsi[colour & 7]); break;
    }
    return p;
}

// Sends only what differs from the pen in force, joined in one sequence, and takes the opening
// bytes back when nothing does. A foreground of 0xFF marks an unknown pen and matches no colour,
// so the first call after invalidate() sends it.
void Renderer::setPen(std::uint8_t foreground, std::uint8_t background, std::string& out) {
    const bool penKnown = pen_.foreground != 0xFF;
    const std::size_t start = out.size();
    out += "\x1b[";
    auto parameter = [&](std::string_view p) {
        if (out.size() > start + 2) out += ';';
        out += p;
    };
    if (kind_.colours == ColourMode::Ansi16Bold) {
        const bool bold = foreground >= 8;
        // Going from 7 to 15 sends "1" and then the same colour parameter again, as the stored
        // foregrounds differ.
        if (!penKnown || bold != pen_.bold) parameter(bold ? "1" : "22");
        pen_.bold = bold;
    }
    if (foreground != pen_.foreground) parameter(foregroundParameters_[foreground]);
    if (background != pen_.background) parameter(backgroundParameters_[background]);
    pen_.foreground = foreground;
    pen_.background = background;
    if (out.size() > start + 2) out += 'm';
    else out.resize(start);
}

// Row and column count from 1 within the picture; cursorRow_ 0 means the position is unknown,
// matches no row and leads to the absolute move. `wanted` is the row's cells as the terminal has
// them up to `column`, since they may be written over again.
void Renderer::moveTo(int row, int column, const Cell* wanted, std::string& out) {
    if (cursorRow_ == row && cursorColumn_ == column) return;
    if (cursorRow_ == row && cursorColumn_ < column) {
        // A short gap is cheaper to write again than to jump, when its cells
        // are plain ASCII in the current colours.
        const int gap = column - cursorColumn_;
        // Three characters are no longer than the jump, which takes three bytes for one column
        // ("ESC [ C") and four for two or three.
        bool rewrite = gap <= 3;
        for (int c = cursorColumn_; rewrite && c < column; ++c) {
            const Cell w = wanted[c - 1];
            rewrite = glyphUtf8(w.glyph).size() == 1 &&
                      attributeBackground(w.attribute) == pen_.background &&
                      (isBlank(w.glyph) || attributeForeground(w.attribute) == pen_.foreground);
        }
        if (rewrite) {
            for (int c = cursorColumn_; c < column; ++c) out += glyphUtf8(wanted[c - 1].glyph)[0];
        } else {
            out += "\x1b[";
            if (gap > 1) appendNumber(out, gap);
            out += 'C';
        }
    } else if (cursorRow_ == row && column == 1 && left_ == 0) {
        // A carriage return goes to the terminal's first column, which is the picture's only when
        // there is no left margin.
        out += '\r';
    } else if (cursorRow_ != 0 && cursorRow_ + 1 == row && column == 1 && left_ == 0) {
        out += "\r\n";  // never on the terminal's last row, so it never scrolls
    } else {
        const int terminalRow = top_ + row, terminalColumn = left_ + column;
        out += "\x1b[";
        // Parameters left out count as 1: the top left corner is "ESC [ H", row 5 column 1 is "ESC
        // [ 5 H".
        if (terminalRow != 1 || terminalColumn != 1) appendNumber(out, terminalRow);
        if (terminalColumn != 1) {
            out += ';';
            appendNumber(out, terminalColumn);
        }
        out += 'H';
    }
    cursorRow_ = row;
    cursorColumn_ = column;
}

void Renderer::putGlyph(const Cell& c, std::string& out) {
    const std::uint8_t fg = attributeForeground(c.attribute);
    const std::uint8_t bg = attributeBackground(c.attribute);
    // A blank shows only its background: keep whatever foreground is set.
    setPen(isBlank(c.glyph) && pen_.foreground != 0xFF ? pen_.foreground : fg, bg, out);
    out += glyphUtf8(c.glyph);
    // With autowrap off the cursor stays on column 80; terminals differ on
    // what comes next, so it is placed afresh.
    if (++cursorColumn_ > screenColumns) cursorRow_ = cursorColumn_ = 0;
}

void Renderer::showCursor(const ConsoleState& model, std::string& out) {
    if (!model.cursorShown) {
        if (cursorShape_ != -1) out += "\x1b[?25l";
        // Hiding forgets the shape, so a cursor that comes back is sent both its shape and the
        // sequence that shows it.
        cursorShape_ = -1;
        return;
    }
    const int shape = model.insertMode ? 1 : 0;
    if (cursorShape_ != shape) {
        // A thin underline to type over, a bigger block to insert.
        if (kind_.linuxConsole) out += shape ? "\x1b[?4c" : "\x1b[?2c";
        else out += shape ? "\x1b[1 q" : "\x1b[3 q";
        if (cursorShape_ < 0) out += "\x1b[?25h";
        cursorShape_ = shape;
    }
    // The clamp keeps the index into shown_ valid and the cursor on a row that is on display,
    // wherever the model has it.
    const int row = std::clamp(model.cursorRow, 1, shownRows());
    const int column = std::clamp(model.cursorColumn, 1, screenColumns);
    moveTo(row, column, shown_[row - 1].data(), out);  // every shown row is known by now
}

void Renderer::frame(const ConsoleState& model, bool blinkOn, std::string& out) {
    const std::size_t start = out.size();
    if (tooSmall()) {
        // The message goes out once; later frames stay empty until resize() or invalidate() resets
        // cleared_.
        if (!cleared_) sizeMessage(out);
        cleared_ = true;
        scrollsKnown_ = false;
        return;
    }
    bool whole = false;  // more than one row changes: worth a synchronized frame
    if (!cleared_) {
        // Colours are reset before the clear, as many terminals fill the cleared screen with the
        // current background.
        out += "\x1b[0m\x1b[H\x1b[2J";
        cleared_ = true;
        whole = true;
    }
    // Scrolling comes before the comparison, so that rows which merely moved already match. A
    // count going from 10 to 12 moves the window by 2; from 24 on no old row is left to reuse.
    if (scrollsKnown_ && model.scrolls != scrolls_) {
        const std::uint64_t by = model.scrolls - scrolls_;
        if (by < static_cast<std::uint64_t>(windowLastRow)) {
            scrollWindow(static_cast<int>(by), out);
        } else {
            for (int row = 0; row < windowLastRow; ++row) shown_[row].fill(unknownCell);
        }
        whole = true;
    }
    scrolls_ = model.scrolls;
    scrollsKnown_ = true;

    std::array<Cell, screenColumns> wanted;
    int rowsChanged = 0;
    for (int row = 1; row <= shownRows(); ++row) {
        const auto& modelRow = model.cells[row - 1];
        auto& shownRow = shown_[row - 1];
        for (int c = 0; c < screenColumns; ++c) wanted[c] = resolve(modelRow[c], blinkOn);
        if (wanted == shownRow) continue;
        ++rowsChanged;
        for (int column = 1; column <= screenColumns; ++column) {
            const Cell& w = wanted[column - 1];
            if (shownRow[column - 1] == w) continue;
            moveTo(row, column, wanted.data(), out);
            putGlyph(w, out);
            // Recorded along with the bytes, so the next frame compares against what this one
            // sends.
            shownRow[column - 1] = w;
        }
    }
    showCursor(model, out);
    // An unchanged screen leaves `out` as it came, and the presenter then has nothing to write.
    if (out.size() == start) return;
    if (whole || rowsChanged > 1) {
        // Mode 2026 has a terminal that knows it show the frame in one go, without tearing. The
        // opening goes in at `start`, after whatever the caller had in `out`.
        out.insert(start, "\x1b[?2026h");
        out += "\x1b[?2026l";
    }
}

}  // namespace gourdfray
