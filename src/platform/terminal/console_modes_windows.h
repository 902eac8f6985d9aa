// The Windows console as the game runs it, and as the user had it: its input
// and output modes, its output code page and its title, taken as the game
// starts and given back on every way out (the end, an exception, a crash,
// an abort).
#pragma once

#include <windows.h>

namespace gourdfray {

struct ConsoleModes {
    DWORD input = 0;
    DWORD output = 0;
    UINT outputCodePage = 0;
    friend bool operator==(const ConsoleModes&, const ConsoleModes&) = default;
};

// The standard input's and output's, as they are now.
ConsoleModes consoleModesNow();

// The game's, from the user's: key events with Ctrl+C among them (not a
// signal), new sizes told, no mouse, no selecting with it (which would hold
// the game's output); output through the virtual-terminal mode in UTF-8,
// with line feeds that only feed lines.
ConsoleModes gameModes(const ConsoleModes& user);

// The console takes the virtual-terminal mode (tried, and put back).
bool consoleCanShowGame();

// The game's modes on, the user's kept; false when the console refused them
// (nothing is changed then).
bool takeConsole();
// The user's modes, code page and title back; once, however often called.
void giveConsoleBack();

}  // namespace gourdfray
