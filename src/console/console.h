// The Console: the 80 x 25 colour text screen the game draws on, the
// keyboard, the random source and the few helpers every routine of the game
// uses. The game calls these as plain procedures, one thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/host.h"

namespace gourdfray {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;
inline constexpr int windowLastRow = 24;   // rows 1 to 24 scroll; 25 never does
inline constexpr int pendingWrapColumn = 81;

struct Cell {
    std::uint8_t glyph = ' ';
    std::uint8_t attribute = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
constexpr std::uint8_t makeAttribute(int foreground, int background) {
    return static_cast<std::uint8_t>((foreground >= 16 ? 0x80 : 0) | (foreground % 16) |
                                     ((background % 8) << 4));
}
constexpr int attributeForeground(std::uint8_t a) { return a & 0x0F; }
constexpr int attributeBackground(std::uint8_t a) { return (a >> 4) & 0x07; }
constexpr bool attributeBlinks(std::uint8_t a) { return (a & 0x80) != 0; }

struct ConsoleState {
    std::array<std::array<Cell, screenColumns>, screenRows> cells{};  // [row - 1][column - 1]
    int cursorRow = 1;
    int cursorColumn = 1;   // 81: a byte landed in column 80, the wrap is pending
    int foreground = 7;     // 16 to 31: colour - 16, blinking
    int background = 0;
    std::uint32_t generatorState = 0x050000;
    bool cursorShown = false;   // only while promptLine reads a line
    bool insertMode = false;    // the line editor's mode, for the cursor's shape
    std::uint64_t scrolls = 0;  // how often the window has scrolled since start

    const Cell& cell(int row, int column) const { return cells[row - 1][column - 1]; }
    Cell& cell(int row, int column) { return cells[row - 1][column - 1]; }
};

// A cell blinks: the screen changes with the blink phase.
inline bool anyBlinking(const ConsoleState& s) {
    for (const auto& row : s.cells)
        for (const Cell& c : row)
            if (attributeBlinks(c.attribute)) return true;
    return false;
}

// The one console of the run. Only the game thread changes it; a presenter
// on another thread reads it through snapshotConsole.
ConsoleState& console();
// A consistent copy, never half a print.
ConsoleState snapshotConsole();
// How often the screen model has changed since the program started (a
// print, a clear, a move of the cursor, an edit of the line being read;
// colours set and random numbers drawn are no change to what is seen). A
// display that sleeps while the screen stands still compares it from frame
// to frame, and is woken by `onChange`, which runs on the game's thread
// after each change. Set it while no game runs; an empty one stops it.
std::uint64_t screenChanges();
void watchScreenChanges(std::function<void()> onChange);
// Back to the state at program start (tests, and a new headless run).
void resetConsole();

// Thrown by endProgram (and by a key script that runs out); main turns it
// into the exit status. The game itself never catches it.
struct ProgramEnd {
    int status = 0;
};

// A call the game never makes, such as locate(26, 1): stop with a message.
struct ProgrammingError : std::logic_error {
    using std::logic_error::logic_error;
};

void clearScreen();
void locate(int row, int column);
void setColour(int foreground);
void setColour(int foreground, int background);
void printText(std::string_view text);
void printLine(std::string_view text);
void printNumber(std::int16_t n);
void lineEnd();
std::string numberText(std::int16_t n);

// Shows the prompt and "? ", reads one edited line and gives back its item.
std::string promptLine(std::string_view prompt);
// One key, no echo: its character code, or byte 0 for a special key.
std::string waitKey();
// The text cursor and its shape (a half block in insert mode); the line
// editor shows it while it reads a line.
void showCursor(bool shown, bool insertMode = false);

double randomUnit();
void reseedFromClock();
std::int16_t roundToInt(double x);

[[noreturn]] void endProgram();

}  // namespace gourdfray
