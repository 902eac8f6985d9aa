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
#include "platform/outside_ending.h"
#include "platform/realtime/key_queue.h"
#include "platform/realtime/sound_keys.h"
#include "platform/terminal/console_modes_windows.h"
#include "platform/terminal/held_keys.h"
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

class Session {
public:
    Session(const Options& options, std::function<void(const SoundSetting&)> soundChanged)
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
    }

    // The game has ended: the last frame, then the console as it was.
    void end() {
        ::SetEvent(stop_);
        if (reader_.joinable()) reader_.join();
        presenter_.finish();
        writeAll(outputFd, restoreText(presenter_.bottomRow()));
        giveConsoleBack();
    }

    // The console has gone (a read or a write failed): the game ends as
    // when it is closed (outside_ending.h), its outputs whole.
    static void endFromOutside() { deliverSignal(SIGTERM); }

    KeyQueue& keys() { return keys_; }
    // Before start: the game held while the console is too small to show it.
    void hold(HeldKeys* held) {
        held_ = held;
        held_->setTooSmall(shownRowsFor(rows_, columns_) == 0);
    }
    // Break, from a key or the console's Ctrl+Break: it goes through a hold.
    void pushBreak() {
        if (held_) held_->breakPressed();
        keys_.push({Key::special(KeyName::Break)});
    }
    // A key wait woken for the ending, on a console too small to show the
    // game too: the key is nobody's, and the ending takes it.
    void wakeForEnding() {
        if (held_) held_->breakPressed();
        keys_.push({Key::special(KeyName::Other)});
    }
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
            if (held_)
                for (const Key& k : keys)
                    if (isBreakKey(k)) held_->breakPressed();
            if (!keys.empty()) keys_.push(keys);
            if (resized) {
                consoleSize(out_, rows_, columns_);
                presenter_.resize(rows_, columns_);
                if (held_) held_->setTooSmall(shownRowsFor(rows_, columns_) == 0);
            }
        }
    }

    HANDLE in_, out_;
    int rows_ = 0, columns_ = 0;
    Presenter presenter_;
    SoundKeys soundKeys_;
    KeyQueue keys_;
    HeldKeys* held_ = nullptr;
    HANDLE stop_;
    std::thread reader_;
};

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
    Session session(options, std::move(soundChanged));
    // Ctrl+Break (and a Ctrl+C the console did not give as a key) is Break;
    // the console closing ends the game as closing the window does, with
    // status 0, its outputs whole (outside_ending.h).
    OutsideEnding ending;
    ending.wake = [&session] { session.wakeForEnding(); };
    takeSentSignals();
    routeSignals([run, &session, &ending](int signal) {
        if (signal == SIGINT) return session.pushBreak();
        if (!endsLikeClosing(signal)) endBySignalLater(signal);
        const int status = endsLikeClosing(signal) ? 0 : 128 + signal;
        if (ending.asked()) return;
        if (run) run->endedFromOutside(status);
        ending.ask(status);
    });
    Display& shown = ending.screen(session.presenter());
    Host host = run ? run->host(session.keys(), shown, sound) : Host{&session.keys(), &clock, &shown, sound};
    HeldKeys held(*host.keys);
    host.keys = &held;
    // Before the reader starts, which tells it of every change of size.
    session.hold(&held);
    session.start();
    installHost(ending.wrap(host, false));
    int status = 0;
    auto finish = [&] {
        session.end();
        routeSignals({});
        installHost({});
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
