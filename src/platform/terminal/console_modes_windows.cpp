/*
 * Switches the console to the game's modes and back, with `taken` deciding whether there is
 * anything to undo. takeConsole saves the user's modes and title before it sets the flag, and
 * giveConsoleBack clears the flag in one atomic step, so the normal end and a crash handler cannot
 * both restore. The crash and abort handlers go through the same function, after writing the bytes
 * that reset the screen.
 */
#include "platform/terminal/console_modes_windows.h"

#include <atomic>
#include <csignal>

namespace gourdfray {

namespace {

ConsoleModes userModes;
wchar_t userTitle[1024];
bool haveUserTitle = false;
std::atomic<bool> taken{false};
LPTOP_LEVEL_EXCEPTION_FILTER earlierFilter = nullptr;

// Written as the console is given back after a crash: colours, scrolling
// region, autowrap and the cursor as they were (the end's own restore also
// puts the cursor below the picture).
constexpr char crashRestore[] = "\x1b[0m\x1b[r\x1b[?7h\x1b[0 q\x1b[?25h\r\n";

HANDLE input() { return ::GetStdHandle(STD_INPUT_HANDLE); }
HANDLE output() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

// The bytes go out before the modes are given back: the user's output mode may lack
// virtual-terminal processing and would show them as text.
LONG WINAPI onCrash(EXCEPTION_POINTERS* e) {
    if (taken.load()) {
        DWORD n = 0;
        ::WriteFile(output(), crashRestore, sizeof crashRestore - 1, &n, nullptr);
    }
    giveConsoleBack();
    return earlierFilter ? earlierFilter(e) : EXCEPTION_CONTINUE_SEARCH;
}

void onAbort(int signal) {
    if (taken.load()) {
        DWORD n = 0;
        ::WriteFile(output(), crashRestore, sizeof crashRestore - 1, &n, nullptr);
    }
    giveConsoleBack();
    // With the default action back, abort() ends the process once this handler returns.
    std::signal(signal, SIG_DFL);
}

}  // namespace

ConsoleModes consoleModesNow() {
    ConsoleModes m;
    ::GetConsoleMode(input(), &m.input);
    ::GetConsoleMode(output(), &m.output);
    m.outputCodePage = ::GetConsoleOutputCP();
    return m;
}

ConsoleModes gameModes(const ConsoleModes& user) {
    ConsoleModes m;
    // Quick edit is switched off only if ENABLE_EXTENDED_FLAGS is set in the same call.
    m.input = (user.input & ~DWORD(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                   ENABLE_MOUSE_INPUT | ENABLE_QUICK_EDIT_MODE | ENABLE_VIRTUAL_TERMINAL_INPUT)) |
              ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
    m.output = user.output | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
    m.outputCodePage = CP_UTF8;
    return m;
}

bool consoleCanShowGame() {
    DWORD mode = 0;
    // Fails when output goes to a file or a pipe.
    if (!::GetConsoleMode(output(), &mode)) return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
    if (!::SetConsoleMode(output(), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
    ::SetConsoleMode(output(), mode);
    return true;
}

bool takeConsole() {
    if (taken.load()) return true;
    const ConsoleModes user = consoleModesNow();
    const ConsoleModes game = gameModes(user);
    // Consoles before the newline mode came take the rest without it.
    if (!::SetConsoleMode(output(), game.output) &&
        !::SetConsoleMode(output(), game.output & ~DWORD(DISABLE_NEWLINE_AUTO_RETURN)))
        return false;
    // Stored only once the output mode is accepted, so a refusal leaves the saved state alone.
    userModes = user;
    haveUserTitle = ::GetConsoleTitleW(userTitle, sizeof userTitle / sizeof userTitle[0]) > 0;
    ::SetConsoleMode(input(), game.input);
    ::SetConsoleOutputCP(game.outputCodePage);
    // Runs once however often the console is taken: a second installation would get onCrash back
    // as earlierFilter, and a crash would then call itself without end.
    static const bool watching = [] {
        earlierFilter = ::SetUnhandledExceptionFilter(onCrash);
        std::signal(SIGABRT, onAbort);
        return true;
    }();
    (void)watching;
    taken.store(true);
    return true;
}

void giveConsoleBack() {
    if (!taken.exchange(false)) return;
    ::SetConsoleMode(input(), userModes.input);
    ::SetConsoleMode(output(), userModes.output);
    ::SetConsoleOutputCP(userModes.outputCodePage);
    if (haveUserTitle) ::SetConsoleTitleW(userTitle);
}

}  // namespace gourdfray
