// Playing in the Windows console gourdfray was started from: the terminal's
// renderer and key names, through the console's virtual-terminal mode and
// its key events.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "game/game_state.h"
#include "platform/realtime/key_queue.h"
#include "platform/realtime/sound_keys.h"
#include "platform/terminal/console_modes_windows.h"
#include "platform/terminal/outside_ending.h"
#include "platform/terminal/presenter.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/win_console_keys.h"

namespace gourdfray {

static_assert(consoleKey::rightAlt == RIGHT_ALT_PRESSED && consoleKey::leftAlt == LEFT_ALT_PRESSED &&
              consoleKey::rightCtrl == RIGHT_CTRL_PRESSED && consoleKey::leftCtrl == LEFT_CTRL_PRESSED &&
              consoleKey::shift == SHIFT_PRESSED && consoleKey::enhanced == ENHANCED_KEY);
static_assert(consoleKey::cancel == VK_CANCEL && consoleKey::back == VK_BACK && consoleKey::tab == VK_TAB &&
              consoleKey::clear == VK_CLEAR && consoleKey::enter == VK_RETURN && consoleKey::menu == VK_MENU &&
              consoleKey::pause == VK_PAUSE && consoleKey::esc == VK_ESCAPE && consoleKey::space == VK_SPACE &&
              consoleKey::pageUp == VK_PRIOR && consoleKey::pageDown == VK_NEXT && consoleKey::end == VK_END &&
              consoleKey::home == VK_HOME && consoleKey::left == VK_LEFT && consoleKey::up == VK_UP &&
              consoleKey::right == VK_RIGHT && consoleKey::down == VK_DOWN && consoleKey::insert == VK_INSERT &&
              consoleKey::del == VK_DELETE && consoleKey::f1 == VK_F1 && consoleKey::f12 == VK_F12 &&
              consoleKey::f24 == VK_F24);

namespace {

constexpr int outputFd = 1;

// Our modes on: no autowrap, no cursor. (No bracketed paste: the console
// gives a paste as key events, and a console that passed the markers on
// would type them.)
constexpr std::string_view modesOn = "\x1b[?7l\x1b[?25l";

// Everything back as the user had it, the cursor on a fresh line below the
// picture (its last row is `lastRow`).
std::string restoreText(int lastRow) {
    return "\x1b[?2026l\x1b[0m\x1b[r\x1b[?7h\x1b[0 q\x1b[?25h\x1b[" + std::to_string(lastRow) + "H\r\n";
}

void consoleSize(HANDLE out, int& rows, int& columns) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(out, &info) && info.srWindow.Bottom >= info.srWindow.Top) {
        rows = info.srWindow.Bottom - info.srWindow.Top + 1;
        columns = info.srWindow.Right - info.srWindow.Left + 1;
    } else {
        rows = windowLastRow;
        columns = screenColumns;
    }
}

void setTitle(const SoundSetting& s) {
    const std::string title = soundTitle(s);
    ::SetConsoleTitleW(std::wstring(title.begin(), title.end()).c_str());
}

class Session;
// The session the console's events go to, under its lock: the handler runs
// on a thread of the system's own.
std::mutex sessionLock;
Session* currentSession = nullptr;
// The console closed before a game had its session: it ends at once.
std::atomic<bool> consoleGone{false};

class Session {
public:
    Session(const Options& options, std::function<void(const SoundSetting&)> soundChanged, RealRun* run)
        : in_(::GetStdHandle(STD_INPUT_HANDLE)),
          out_(::GetStdHandle(STD_OUTPUT_HANDLE)),
          presenter_(outputFd, makeRenderer(), !options.fastBanner, [this] { endFromOutside(); }),
          soundKeys_({options.volume, options.mute},
                     [changed = std::move(soundChanged)](const SoundSetting& s) {
                         if (changed) changed(s);
                         setTitle(s);
                     }),
          keys_(!options.noTypeAhead, {[this](const Key& k) { return soundKeys_.take(k); },
                                       [this] { presenter_.bell(); }}),
          ending_(keys_, run),
          stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    ~Session() { ::CloseHandle(stop_); }

    void start() {
        takeConsole();
        setTitle(soundKeys_.setting());
        // The console's earlier contents go up into its scrollback.
        std::string begin = "\r";
        begin.append(static_cast<std::size_t>(rows_), '\n');
        begin += "\x1b[H";
        begin += modesOn;
        writeAll(outputFd, begin);
        presenter_.start();
        reader_ = std::thread([this] { readKeys(); });
        if (consoleGone.load()) endFromOutside();
    }

    // The game has ended: the last frame, then the console as it was.
    void end() {
        ::SetEvent(stop_);
        if (reader_.joinable()) reader_.join();
        presenter_.finish();
        writeAll(outputFd, restoreText(presenter_.bottomRow()));
        giveConsoleBack();
    }

    // The console is closing (or gone): the game ends at its next key, sleep
    // or scroll as it does when the window is closed, its outputs whole.
    void endFromOutside() { ending_.endGame(); }

    KeyQueue& keys() { return keys_; }
    OutsideEnding& ending() { return ending_; }
    Presenter& presenter() { return presenter_; }

private:
    Renderer makeRenderer() {
        consoleSize(out_, rows_, columns_);
        // The console's virtual-terminal mode takes 24-bit colours.
        return Renderer(TerminalKind{ColourMode::TrueColour, false}, rows_, columns_);
    }

    // The reader owns the console's input: key events and new sizes.
    void readKeys() {
        ConsoleKeyState state;
        std::vector<Key> keys;
        INPUT_RECORD records[128];
        const HANDLE waitFor[2] = {stop_, in_};
        for (;;) {
            const DWORD woke = ::WaitForMultipleObjects(2, waitFor, FALSE, INFINITE);
            if (woke == WAIT_OBJECT_0) return;
            DWORD n = 0;
            if (woke != WAIT_OBJECT_0 + 1 || !::ReadConsoleInputW(in_, records, 128, &n)) {
                endFromOutside();  // the console has gone
                return;
            }
            keys.clear();
            bool resized = false;
            for (DWORD i = 0; i < n; ++i) {
                if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
                if (records[i].EventType != KEY_EVENT) continue;
                const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
                translateConsoleKey({k.wVirtualKeyCode, static_cast<char16_t>(k.uChar.UnicodeChar),
                                     k.dwControlKeyState, k.bKeyDown != FALSE, k.wRepeatCount},
                                    state, keys);
            }
            if (!keys.empty()) keys_.push(keys);
            if (resized) {
                consoleSize(out_, rows_, columns_);
                presenter_.resize(rows_, columns_);
            }
        }
    }

    HANDLE in_, out_;
    int rows_ = 0, columns_ = 0;
    Presenter presenter_;
    SoundKeys soundKeys_;
    KeyQueue keys_;
    OutsideEnding ending_;
    HANDLE stop_;
    std::thread reader_;
};

// Ctrl+C (when another program left the console processing it) and
// Ctrl+Break are Break; closing the console, logging off and shutting down
// end the game as closing the window does. Windows ends the process when the
// handler returns, so it returns only when the program has ended (or
// Windows' own limit of a few seconds has run out).
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: {
            std::lock_guard lock(sessionLock);
            if (!currentSession) return FALSE;
            currentSession->keys().push({Key::special(KeyName::Break)});
            return TRUE;
        }
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: {
            {
                std::lock_guard lock(sessionLock);
                consoleGone = true;
                if (currentSession) currentSession->endFromOutside();
            }
            for (;;) ::Sleep(INFINITE);
        }
        default: return FALSE;
    }
}

}  // namespace

bool haveTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) &&
           ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

std::optional<std::string> terminalCannotShowGame() {
    if (!haveTerminal()) return "gourdfray needs a terminal; see --help for --headless";
    if (!consoleCanShowGame())
        return "gourdfray needs a console with a virtual-terminal mode (Windows 10 1809 and later have it)";
    return std::nullopt;
}

int runTerminal(const Options& options, SoundOutput* sound, RealTime* time,
                std::function<void(const SoundSetting&)> soundChanged, RealRun* run) {
    if (const std::optional<std::string> problem = terminalCannotShowGame()) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 2;
    }
    RealTime ownTime;
    RealTime& clock = time ? *time : ownTime;
    Session session(options, std::move(soundChanged), run);
    // Kept for the rest of the program: a console closed while the outputs
    // are being finished waits for them too.
    static const bool handling = ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    (void)handling;
    {
        std::lock_guard lock(sessionLock);
        currentSession = &session;
    }
    session.start();
    const Host inner = run ? run->host(session.keys(), session.presenter(), sound)
                           : Host{&session.keys(), &clock, &session.presenter(), sound};
    installHost(session.ending().host(inner));
    int status = 0;
    auto finish = [&] {
        session.end();
        installHost({});
        std::lock_guard lock(sessionLock);
        currentSession = nullptr;
    };
    try {
        gameLoop();
    } catch (const ProgramEnd& end) {
        status = end.status;
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return status;
}

}  // namespace gourdfray
