// The terminal renderer against a real terminal emulator: its bytes are fed
// to libvterm, and what that terminal then shows is compared, cell by cell,
// glyph and colour, with the Console's model.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "platform/terminal/renderer.h"

#if __has_include(<vterm.h>)
#include "support/vterm_terminal.h"

namespace gourdfray {
namespace {

using testing::Vt;

// The nearest xterm colours of the 16 VGA ones, worked out by hand.
constexpr std::uint8_t expected256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// What a terminal in this mode reports for PC colour c.
struct ShownColour {
    // Chooses which of the next two fields counts: value when true, index when false.
    bool rgb;
    int index;  // indexed colours
    Rgb value;  // RGB colours
    // Set only in the mode that shows bright foregrounds as a dark colour plus bold.
    bool bold;
};

// Colour 12 as a foreground is vgaPalette[12] in true colour, 203 in 256 colours, pcToAnsi[4] + 8
// with 16 colours, and pcToAnsi[4] in bold in the last mode.
ShownColour expectedColour(ColourMode mode, int c, bool foreground) {
    switch (mode) {
        case ColourMode::TrueColour: return {true, 0, vgaPalette[c], false};
        case ColourMode::Colour256: return {false, expected256[c], {}, false};
        case ColourMode::Ansi16: return {false, pcToAnsi[c & 7] + (c >= 8 ? 8 : 0), {}, false};
        // Bold brightens only the foreground here, so a background never asks for it.
        case ColourMode::Ansi16Bold: return {false, pcToAnsi[c & 7], {}, foreground && c >= 8};
    }
    return {};
}

bool colourIs(const VTermColor& shown, const ShownColour& want) {
    // The kind is checked before the components, because libvterm keeps RGB and indexed colours in
    // the same storage.
    if (want.rgb)
        return VTERM_COLOR_IS_RGB(&shown) && shown.rgb.red == want.value.red &&
               shown.rgb.green == want.value.green && shown.rgb.blue == want.value.blue;
    return VTERM_COLOR_IS_INDEXED(&shown) && shown.indexed.idx == want.index;
}

// Every shown row of the terminal against the model: the glyph, the
// background, and the foreground wherever a glyph has one to show; no
// cell left to the terminal's own blinking.
void expectShows(const Vt& vt, const ConsoleState& model, bool blinkOn, ColourMode mode, int shownRows,
                 int top = 0, int left = 0) {
    // Both loops stop at five faults, so a frame that is wrong everywhere does not print some 2000
    // failures.
    int faults = 0;
    for (int row = 1; row <= shownRows && faults < 5; ++row) {
        for (int column = 1; column <= screenColumns && faults < 5; ++column) {
            const Cell m = model.cell(row, column);
            // In the off phase a blinking cell is expected as a space in its own background; even
            // a full block disappears.
            const bool hidden = attributeBlinks(m.attribute) && !blinkOn;
            const std::uint8_t glyph = hidden ? ' ' : m.glyph;
            // Rows and columns count from 1 in both; top and left are the terminal rows and
            // columns before the picture.
            const VTermScreenCell c = vt.cell(top + row, left + column);
            // libvterm reports a cell that was erased or never written as 0, which looks the same
            // as a space.
            const char32_t shown = c.chars[0] ? c.chars[0] : U' ';
            const char32_t wanted = cp437Unicode[glyph];
            const ShownColour bg = expectedColour(mode, attributeBackground(m.attribute), false);
            const ShownColour fg = expectedColour(mode, attributeForeground(m.attribute), true);
            // Nothing of the foreground can be seen in a blank, so the renderer may leave any
            // colour or boldness there.
            const bool blank = wanted == U' ' || wanted == U'\u00A0';
            // The blink attribute must be off because the renderer draws both phases itself; the
            // terminal's own blinking would run on another clock.
            const bool ok = shown == wanted && c.width == 1 && colourIs(c.bg, bg) && !c.attrs.blink &&
                            (blank || (colourIs(c.fg, fg) && c.attrs.bold == fg.bold));
            if (!ok) {
                ++faults;
                // The stream goes back to decimal after the code point, or later numbers would
                // print in hex.
                ADD_FAILURE() << "row " << row << " column " << column << ": byte " << int(glyph) << " attribute "
                              << int(m.attribute) << " shows U+" << std::hex << int(shown) << std::dec
                              << (colourIs(c.bg, bg) ? "" : ", wrong background")
                              << (blank || colourIs(c.fg, fg) ? "" : ", wrong foreground")
                              << (c.attrs.bold == fg.bold || blank ? "" : ", wrong bold");
            }
        }
    }
}

ConsoleState blankModel() { return ConsoleState{}; }

// Keeps one renderer and one emulator together. A frame holds only changes from the frame before,
// so the emulator has to be fed every one of them, in order.
struct RenderedTerminal {
    ColourMode mode;
    int rows;
    Vt vt;
    Renderer renderer;
    // The bytes of the latest frame alone, kept so that tests can measure or search them.
    std::string last;

    explicit RenderedTerminal(ColourMode m = ColourMode::TrueColour, int rows_ = 25)
        : mode(m), rows(rows_), vt(rows_, screenColumns), renderer({m, false}, rows_, screenColumns) {}

    void show(const ConsoleState& model, bool blinkOn = true) {
        // Emptied first, so an empty string afterwards means that this frame wrote nothing.
        last.clear();
        renderer.frame(model, blinkOn, last);
        vt.feed(last);
    }
    void check(const ConsoleState& model, bool blinkOn = true) {
        // A terminal of 24 rows has no place for row 25, which is then left unchecked.
        expectShows(vt, model, blinkOn, mode, rows >= 25 ? 25 : 24);
    }
};

TEST(TerminalRenderer, ShowsAll256Glyphs) {
    ConsoleState model = blankModel();
    // The 256 bytes fill three rows and 16 cells of a fourth, in yellow on blue (0x1E). Bytes such
    // as 7 and 10 must come out as pictures, not as a bell or a line feed.
    for (int b = 0; b < 256; ++b) model.cells[b / 80][b % 80] = Cell{static_cast<std::uint8_t>(b), 0x1E};
    RenderedTerminal t;
    t.show(model);
    t.check(model);
    EXPECT_EQ(t.vt.pushedLines, 0);
}

TEST(TerminalRenderer, ShowsEveryForegroundOnEveryBackgroundInEachColourMode) {
    ConsoleState model = blankModel();
    // Each pair gets a block of two rows and two columns: background 7 with foreground 15 starts
    // at row 15, column 31.
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            // A letter and a block, so both the glyph and its colours count.
            model.cell(1 + bg * 2, 1 + fg * 2) = Cell{'A', makeAttribute(fg, bg)};
            model.cell(2 + bg * 2, 1 + fg * 2) = Cell{219, makeAttribute(fg, bg)};
            // The space shows the background with no glyph over it.
            model.cell(1 + bg * 2, 2 + fg * 2) = Cell{' ', makeAttribute(fg, bg)};
        }
    for (ColourMode mode : {ColourMode::TrueColour, ColourMode::Colour256, ColourMode::Ansi16, ColourMode::Ansi16Bold}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // A new terminal for each mode, so no colours are left over from the one before.
        RenderedTerminal t(mode);
        t.show(model);
        t.check(model);
    }
}

TEST(TerminalRenderer, TheNearest256ColoursAreTheOnesWorkedOut) {
    // Compares the renderer's own table with the hand-made one, which the 256-colour checks above
    // also rely on.
    for (int c = 0; c < 16; ++c) EXPECT_EQ(vgaTo256[c], expected256[c]) << "colour " << c;
}

TEST(TerminalRenderer, BlinkingCellsShowTheirBackgroundInTheOffPhase) {
    ConsoleState model = blankModel();
    // Foregrounds from 16 up are the same colours blinking: 20 is red 4 plus 16, and 30 is yellow
    // 14 plus 16.
    model.cell(3, 10) = Cell{'B', makeAttribute(20, 1)};   // blinking red on blue
    model.cell(3, 11) = Cell{219, makeAttribute(30, 2)};   // blinking yellow block on green
    model.cell(3, 12) = Cell{'n', makeAttribute(14, 1)};   // steady
    RenderedTerminal t;
    t.show(model, true);
    t.check(model, true);
    t.show(model, false);
    t.check(model, false);
    EXPECT_LT(t.last.size(), 40u) << "only the two blinking cells change";
    t.show(model, true);
    t.check(model, true);
    t.show(model, true);
    EXPECT_EQ(t.last, "") << "an unchanged frame writes nothing";

    // Without blinking cells the phases look the same: nothing is written.
    model.cell(3, 10).attribute = makeAttribute(4, 1);
    model.cell(3, 11).attribute = makeAttribute(14, 2);
    // The first call takes in the steady colours; the second changes only the phase, and its bytes
    // are the ones tested.
    t.show(model, true);
    t.show(model, false);
    EXPECT_EQ(t.last, "");
}

TEST(TerminalRenderer, BottomRightCellsDoNotScrollTheTerminal) {
    // The terminal's last cell is row 25, column 80 on one size and row 24, column 80 on the
    // other. A glyph written there can make a terminal wrap and scroll.
    for (int rows : {25, 24}) {
        SCOPED_TRACE(rows);
        ConsoleState model = blankModel();
        // Each row's letters are one further on than those of the row above, so a picture shifted
        // by a row would fail the check. Foregrounds stay below 16, so nothing blinks.
        for (int row = 1; row <= screenRows; ++row)
            for (int column = 1; column <= screenColumns; ++column)
                model.cell(row, column) = Cell{static_cast<std::uint8_t>('a' + (row + column) % 26), makeAttribute(row % 16, column % 8)};
        RenderedTerminal t(ColourMode::TrueColour, rows);
        t.show(model);
        t.check(model);
        EXPECT_EQ(t.vt.pushedLines, 0);
        // Only the bottom-right cells change in the second frame.
        model.cell(24, 80).glyph = '#';
        // With 24 rows this change is outside what is shown, and only the # is looked at.
        model.cell(25, 80).glyph = '$';
        t.show(model);
        t.check(model);
        EXPECT_EQ(t.vt.pushedLines, 0);
    }
}

// A screen printed by the Console itself, the way the game prints.
ConsoleState printedScreen(int lines) {
    // Starts from a reset Console and an empty host, so the same number of lines gives the same
    // picture whatever ran before.
    resetConsole();
    installHost({});
    // Row 25 is outside the scrolling window of rows 1 to 24, so this text must survive every
    // scroll that follows.
    locate(25, 1);
    setColour(10, 0);
    printText("row 25 stays");
    locate(1, 1);
    for (int i = 0; i < lines; ++i) {
        // Colours and shade glyphs change from line to line, so a row left behind by a wrong
        // scroll differs from the one that belongs there.
        setColour(1 + i % 15, i % 3);
        std::string line = "line " + std::to_string(i) + " ";
        line.resize(screenColumns, static_cast<char>(176 + i % 3));
        printText(line);  // 80 bytes: the next print goes on at the next row
    }
    return snapshotConsole();
}

// On a terminal larger than the picture it stands in the middle, scrolls
// there, and nothing is drawn around it.
TEST(TerminalRenderer, CentresThePictureOnALargerTerminal) {
    struct Size {
        int rows, columns, top, left;
    };
    // Spare space is halved and rounded down: 30 rows leave 5 and give top 2, and 81 columns leave
    // 1 and give left 0. With 24 rows only 24 are shown, so top is 0.
    for (const Size size : {Size{30, 100, 2, 10}, Size{25, 81, 0, 0}, Size{24, 120, 0, 20}, Size{40, 80, 7, 0}}) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        Vt vt(size.rows, size.columns);
        Renderer renderer({ColourMode::TrueColour, false}, size.rows, size.columns);
        const int shown = size.rows >= 25 ? 25 : 24;
        // The same renderer draws all three: a full window, the same scrolled once, then six
        // scrolls more. The later two have to be drawn as changes at the offset.
        for (const int lines : {24, 25, 31}) {
            ConsoleState model = printedScreen(lines);
            model.cursorShown = true;
            model.cursorRow = 24;
            model.cursorColumn = 7;
            std::string bytes;
            renderer.frame(model, true, bytes);
            vt.feed(bytes);
            expectShows(vt, model, true, ColourMode::TrueColour, shown, size.top, size.left);
            // libvterm counts the cursor from 0, so row 24 and column 7 of the picture are 23 and
            // 6 past its corner.
            EXPECT_EQ(vt.cursor().row, size.top + 23);
            EXPECT_EQ(vt.cursor().col, size.left + 6);
        }
        for (int row = 1; row <= size.rows; ++row)
            for (int column = 1; column <= size.columns; ++column) {
                const bool inside = row > size.top && row <= size.top + shown && column > size.left &&
                                    column <= size.left + screenColumns;
                if (!inside) {
                    // Stricter than the check of the picture: 0 means that no glyph, not even a
                    // space, stands there.
                    ASSERT_EQ(vt.cell(row, column).chars[0], 0u) << "row " << row << " column " << column;
                }
            }
        // Counted from 1 on the terminal: with 30 rows the picture ends at row 27.
        EXPECT_EQ(renderer.bottomRow(), size.top + shown);
    }
}

TEST(TerminalRenderer, ShowsAScrolledWindowAsATerminalScroll) {
    RenderedTerminal t;
    const ConsoleState before = printedScreen(24);
    t.show(before);
    t.check(before);
    // The first frame draws the whole screen and is the measure for the size of the scrolled one.
    const std::size_t fullRepaint = t.last.size();

    const ConsoleState after = printedScreen(25);  // one more line: the window scrolled once
    // The checks below mean something only if the two screens are exactly one scroll apart, so the
    // test ends here otherwise.
    ASSERT_EQ(after.scrolls, before.scrolls + 1);
    t.show(after);
    t.check(after);
    // The scroll region leaves out row 25, which would otherwise move up with the rest.
    EXPECT_NE(t.last.find("\x1b[1;24r"), std::string::npos) << "scrolled within rows 1 to 24";
    EXPECT_LT(t.last.size() * 4, fullRepaint);

    const ConsoleState further = printedScreen(30);  // five scrolls in one frame
    // The renderer has last seen 25 lines, so it must catch up with five scrolls at once.
    t.show(further);
    t.check(further);
}

// A run of frames, each changing the last at random places: glyphs,
// colours, blinking, the cursor, whole rows.
TEST(TerminalRenderer, EachFrameAfterAnotherShowsTheModel) {
    // The seed is fixed, so a failure comes back on every run. It is not reset between the modes,
    // so the second gets other frames.
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a few steps, so they are dropped.
        return (seed >> 8) % n;
    };
    for (ColourMode mode : {ColourMode::TrueColour, ColourMode::Ansi16Bold}) {
        SCOPED_TRACE(static_cast<int>(mode));
        RenderedTerminal t(mode);
        ConsoleState model = blankModel();
        for (int frame = 0; frame < 60; ++frame) {
            // Every tenth frame makes 800 changes, enough to alter much of the screen; the others
            // make 0 to 39.
            const int changes = frame % 10 == 0 ? 800 : static_cast<int>(next(40));
            for (int k = 0; k < changes; ++k) {
                const int row = 1 + static_cast<int>(next(25)), column = 1 + static_cast<int>(next(80));
                model.cell(row, column) = Cell{static_cast<std::uint8_t>(next(256)), static_cast<std::uint8_t>(next(256))};
            }
            model.cursorShown = next(2) == 0;
            model.cursorRow = 1 + static_cast<int>(next(25));
            // Up to 81, one past the right edge. The terminal has no such column, so the cursor is
            // expected at 80 below.
            model.cursorColumn = 1 + static_cast<int>(next(81));
            // The phase changes every three frames, so both a steady phase and a switch meet
            // changed cells.
            const bool blinkOn = (frame / 3) % 2 == 0;
            t.show(model, blinkOn);
            SCOPED_TRACE(frame);
            t.check(model, blinkOn);
            // A hidden cursor may be left anywhere, so its place counts only while it is shown;
            // its visibility is checked in each frame.
            if (model.cursorShown) {
                const VTermPos p = t.vt.cursor();
                EXPECT_EQ(p.row + 1, model.cursorRow);
                EXPECT_EQ(p.col + 1, std::min(model.cursorColumn, 80));
            }
            EXPECT_EQ(t.vt.cursorVisible, model.cursorShown);
        }
        EXPECT_EQ(t.vt.pushedLines, 0);
    }
}

// One cell is a move, at most both colours and the glyph: never its row.
TEST(TerminalRenderer, OneChangedCellIsWrittenAlone) {
    RenderedTerminal t;
    ConsoleState model = printedScreen(10);
    t.show(model);
    model.cell(5, 40).glyph = 'Q';
    t.show(model);
    t.check(model);
    // A whole row would need at least 80 bytes for its glyphs alone, so this limit rules one out.
    EXPECT_LE(t.last.size(), 40u) << t.last;
}

TEST(TerminalRenderer, TheCursorIsAnUnderlineToOverwriteAndABlockToInsert) {
    RenderedTerminal t;
    ConsoleState model = blankModel();
    t.show(model);
    // A default model has its cursor hidden, and the terminal has to be told so.
    EXPECT_FALSE(t.vt.cursorVisible);
    model.cursorShown = true;
    model.cursorRow = 7;
    model.cursorColumn = 12;
    t.show(model);
    EXPECT_TRUE(t.vt.cursorVisible);
    EXPECT_EQ(t.vt.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_EQ(t.vt.cursor().row, 6);
    EXPECT_EQ(t.vt.cursor().col, 11);
    // Only the mode changes between these frames, so the new shape must be sent though no cell or
    // position differs.
    model.insertMode = true;
    t.show(model);
    EXPECT_EQ(t.vt.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
    model.cursorShown = false;
    t.show(model);
    EXPECT_FALSE(t.vt.cursorVisible);
}

TEST(TerminalRenderer, ATooSmallTerminalShowsTheSizeNeededUntilItGrows) {
    Vt vt(20, 60);
    Renderer renderer({ColourMode::TrueColour, false}, 20, 60);
    const ConsoleState model = printedScreen(12);
    std::string out;
    renderer.frame(model, true, out);
    vt.feed(out);
    // Both lines are centred on the middle rows of 20: 24 characters leave 18 spaces before them,
    // and 25 leave 17. Sizes are given as columns by rows.
    EXPECT_EQ(vt.rowText(10), U"                  Gourdfray needs 80 x 24.                  ");
    EXPECT_EQ(vt.rowText(11), U"                 This terminal is 60 x 20.                  ");
    out.clear();
    renderer.frame(model, true, out);
    EXPECT_EQ(out, "") << "the message is written once";

    vt.resize(24, 80);
    // The emulator and the renderer are resized together, as the renderer learns the size only
    // from this call. The model is the same, yet the picture must now replace the message.
    renderer.resize(24, 80);
    out.clear();
    renderer.frame(model, true, out);
    vt.feed(out);
    expectShows(vt, model, true, ColourMode::TrueColour, 24);
}

TEST(TerminalRenderer, AfterInvalidatingEverythingIsDrawnAgain) {
    RenderedTerminal t;
    const ConsoleState model = printedScreen(20);
    t.show(model);
    // Stands for another program writing on the screen, which the renderer cannot notice.
    t.vt.feed("\x1b[0m\x1b[2J\x1b[5;5Hshell was here");
    // Without this the unchanged model would give an empty frame and the foreign text would stay.
    t.renderer.invalidate();
    t.show(model);
    t.check(model);
}

TEST(TerminalRenderer, DetectsTheColoursATerminalHas) {
    struct Env {
        const char* term;
        const char* colorterm;
        const char* extra;  // one more variable that is set
        ColourMode mode;
        bool linux;
    };
    // COLORTERM raises xterm-256color to true colour, and so does WT_SESSION without it;
    // xterm-kitty needs neither. A plain name gets 16 colours, and linux gets the bold form of
    // them.
    const Env cases[] = {
        {"xterm-256color", "truecolor", nullptr, ColourMode::TrueColour, false},
        {"xterm-256color", "24bit", nullptr, ColourMode::TrueColour, false},
        {"xterm-256color", nullptr, nullptr, ColourMode::Colour256, false},
        {"tmux-256color", nullptr, nullptr, ColourMode::Colour256, false},
        {"xterm-kitty", nullptr, nullptr, ColourMode::TrueColour, false},
        {"xterm-256color", nullptr, "WT_SESSION", ColourMode::TrueColour, false},
        {"xterm-256color", nullptr, "VTE_VERSION", ColourMode::Colour256, false},  // "1": older than 0.36
        {"xterm", nullptr, nullptr, ColourMode::Ansi16, false},
        {"screen", nullptr, nullptr, ColourMode::Ansi16, false},
        {"linux", nullptr, nullptr, ColourMode::Ansi16Bold, true},
    };
    for (const Env& e : cases) {
        // The lambda below captures nothing, so it reaches the current case through a static
        // pointer.
        static const Env* current;
        current = &e;
        // Answers for the case's own variables and gives null for all others, so the environment
        // the tests run in has no influence.
        const TerminalKind k = detectTerminal([](const char* name) -> const char* {
            if (std::string(name) == "TERM") return current->term;
            if (std::string(name) == "COLORTERM") return current->colorterm;
            if (current->extra && std::string(name) == current->extra) return "1";
            return nullptr;
        });
        EXPECT_EQ(k.colours, e.mode) << e.term << " " << (e.colorterm ? e.colorterm : "");
        EXPECT_EQ(k.linuxConsole, e.linux) << e.term;
    }
}

}  // namespace
}  // namespace gourdfray

#else

// Built only when the header vterm.h is not found: the suite then fails instead of passing with
// the renderer untested.
TEST(TerminalRenderer, NeedsLibvterm) {
    FAIL() << "libvterm is missing: install libvterm-dev (tools/setup-debian.sh) to check the renderer";
}

#endif
