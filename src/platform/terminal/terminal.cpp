#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <clocale>
#include <cstring>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "game/game_state.h"
#include "platform/realtime/key_queue.h"
#include "platform/realtime/sound_keys.h"
#include "platform/terminal/ending_signals.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/presenter.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_check.h"

namespace gourdfray {

namespace {

constexpr int inputFd = 0;
constexpr int outputFd = 1;

// What a signal handler may touch: the pipe that hands signals to the key
// reader and the terminal's old mode. The signals that end the program are
// not handed on: their handler (ending_signals.h) puts the terminal right.
int signalPipe[2] = {-1, -1};
termios savedMode{};
constexpr std::uint8_t stopReading = 0;  // not a signal number: the reader is to end

constexpr int passedSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

void passSignal(int signal) {
    const int saved = errno;
    const auto b = static_cast<std::uint8_t>(signal);
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &b, 1);
    errno = saved;
}

void handleSignals(int terminalFd) {
    struct sigaction passing {};
    passing.sa_handler = passSignal;
    sigemptyset(&passing.sa_mask);
    passing.sa_flags = SA_RESTART;
    for (int s : passedSignals) ::sigaction(s, &passing, nullptr);
    catchEndingSignals(terminalFd, savedMode);
}

void defaultSignals() {
    for (int s : passedSignals) ::signal(s, SIG_DFL);
    releaseEndingSignals();
}

void terminalSize(int& rows, int& columns) {
    winsize w{};
    if (::ioctl(outputFd, TIOCGWINSZ, &w) == 0 && w.ws_row > 0 && w.ws_col > 0) {
        rows = w.ws_row;
        columns = w.ws_col;
    } else {
        rows = windowLastRow;
        columns = screenColumns;
    }
}

// Our modes on: no autowrap, no cursor, bracketed paste.
constexpr std::string_view modesOn = "\x1b[?7l\x1b[?25l\x1b[?2004h";

// Everything back as the user had it, and the cursor on a fresh line below
// the picture (its last row is `lastRow`); with `popTitle`, the title the
// terminal had, taken back off its title stack.
std::string restoreText(bool linuxConsole, int lastRow, bool popTitle) {
    std::string s = "\x1b[?2026l\x1b[0m\x1b[r\x1b[?7h\x1b[?2004l";
    s += linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
    if (popTitle && !linuxConsole) s += "\x1b[23;0t";
    s += "\x1b[?25h\x1b[" + std::to_string(lastRow) + "H\r\n";
    return s;
}

// xterm's OSC 2; the Linux console has no title.
std::string titleText(bool linuxConsole, const SoundSetting& sound) {
    if (linuxConsole) return "";
    return std::string("\x1b]2;") + soundTitle(sound) + "\x07";
}

// Keys of the terminal's own: Ctrl+\ is Break, as Ctrl+C is.
constexpr std::uint8_t ctrlBackslash = 28;
constexpr std::uint8_t ctrlZ = 26;

void rawMode() {
    termios raw = savedMode;
    // No echo, no line editing, no signals from Ctrl+C/Z/\, no flow control,
    // bytes out as they are.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(inputFd, TCSAFLUSH, &raw);
}

class Session {
public:
    Session(const Options& options, RealTime& time, std::function<void(const SoundSetting&)> soundChanged)
        : kind_(detectTerminal([](const char* name) -> const char* { return std::getenv(name); })),
          time_(time),
          output_(openTerminalOutput()),
          presenter_(output_, makeRenderer(), !options.fastBanner, [] { hangUp(); }),
          soundKeys_({options.volume, options.mute},
                     [this, changed = std::move(soundChanged)](const SoundSetting& s) {
                         if (changed) changed(s);
                         std::lock_guard output(presenter_.outputMutex());
                         writeAll(outputFd, titleText(kind_.linuxConsole, s));
                     }),
          keys_(!options.noTypeAhead, {[this](const Key& k) { return soundKeys_.take(k); },
                                       [this] { presenter_.bell(); }}) {}

    void start() {
        ::tcgetattr(inputFd, &savedMode);
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) signalPipe[0] = signalPipe[1] = -1;
        updateRestoreBytes(presenter_.bottomRow());
        handleSignals(output_);
        rawMode();
        // The terminal's earlier contents go up into its scrollback: from
        // the cursor's row, one line feed a row pushes all of it off the top.
        std::string begin = "\r";
        begin.append(static_cast<std::size_t>(rows_), '\n');
        begin += "\x1b[H";
        begin += modesOn;
        begin += titleOn();
        writeAll(outputFd, begin);
        presenter_.start();
        reader_ = std::thread([this] { readKeys(); });
    }

    // The game has ended: the last frame, then the terminal as it was.
    void end() {
        stopReader();
        presenter_.finish();
        restore();
        defaultSignals();
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
        if (output_ != outputFd) ::close(output_);
    }

    KeyQueue& keys() { return keys_; }
    Presenter& presenter() { return presenter_; }

private:
    Renderer makeRenderer() {
        terminalSize(rows_, columns_);
        return Renderer(kind_, rows_, columns_);
    }

    int lastRow() { return presenter_.bottomRow(); }

    // The terminal's title is kept on its title stack and ours put up, once
    // for each time the terminal is taken (a SIGCONT that follows our own
    // resume, or one with no stop before it, pushes nothing more).
    std::string titleOn() {
        if (kind_.linuxConsole) return "";
        const bool push = !titlePushed_;
        titlePushed_ = true;
        updateRestoreBytes(bottomRow_);
        return (push ? "\x1b[22;0t" : "") + titleText(false, soundKeys_.setting());
    }

    void updateRestoreBytes(int bottomRow) {
        bottomRow_ = bottomRow;
        setRestoreBytes(restoreText(kind_.linuxConsole, bottomRow, titlePushed_));
    }

    // The terminal as it was, the user's title popped once for each push.
    void restore() {
        writeAll(outputFd, restoreText(kind_.linuxConsole, lastRow(), titlePushed_));
        titlePushed_ = false;
        updateRestoreBytes(bottomRow_);
        ::tcsetattr(inputFd, TCSADRAIN, &savedMode);
    }

    void stopReader() {
        const std::uint8_t b = stopReading;
        [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &b, 1);
        if (reader_.joinable()) reader_.join();
    }

    // The terminal is gone: nothing to restore on it and nobody to tell.
    [[noreturn]] static void hangUp() {
        ::signal(SIGHUP, SIG_DFL);
        ::raise(SIGHUP);
        std::_Exit(128 + SIGHUP);
    }

    // The reader owns the terminal's input and hears the signals.
    void readKeys() {
        std::vector<Key> keys;
        char bytes[4096];
        for (;;) {
            pollfd fds[2] = {{inputFd, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
            const int wait = decoder_.waitMs();
            const int n = ::poll(fds, 2, wait > 0 ? wait : -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                hangUp();
            }
            keys.clear();
            if (n == 0) decoder_.timeout(keys);
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::read(inputFd, bytes, sizeof bytes);
                if (got > 0) decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(got)), keys);
                else if (got == 0 || (errno != EINTR && errno != EAGAIN)) hangUp();
            }
            pushKeys(keys);
            if (fds[1].revents & POLLIN) {
                std::uint8_t signals[64];
                const ssize_t got = ::read(signalPipe[0], signals, sizeof signals);
                for (ssize_t i = 0; i < got; ++i) {
                    if (signals[i] == stopReading) return;
                    onSignal(signals[i]);
                }
            }
        }
    }

    // Ctrl+Z suspends as SIGTSTP does and is not a key; what came after it
    // in the same read was typed for the shell. Ctrl+\ is Break.
    void pushKeys(std::vector<Key>& keys) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const Key k = keys[i];
            if (k == Key::character(ctrlBackslash)) keys[i] = Key::special(KeyName::Break);
            if (k == Key::character(ctrlZ)) {
                keys.resize(i);
                keys_.push(keys);
                suspend();
                return;
            }
        }
        keys_.push(keys);
    }

    // The terminal goes back to the shell and the game's clock stands still
    // until the shell continues it.
    void suspend() {
        time_.pause();
        {
            // Frames stay out while the terminal belongs to the shell.
            std::lock_guard output(presenter_.outputMutex());
            restore();
            ::signal(SIGTSTP, SIG_DFL);
            ::raise(SIGTSTP);
            // Going on again after SIGCONT.
            handleSignals(output_);
            takeBack();
        }
        time_.resume();
    }

    void onSignal(int signal) {
        switch (signal) {
            case SIGWINCH: {
                terminalSize(rows_, columns_);
                presenter_.resize(rows_, columns_);
                updateRestoreBytes(pictureBottomFor(rows_, columns_));
                break;
            }
            case SIGTSTP: suspend(); break;
            case SIGCONT: {
                std::lock_guard output(presenter_.outputMutex());
                takeBack();
                break;
            }
        }
    }

    void takeBack() {
        rawMode();
        writeAll(outputFd, std::string(modesOn) + titleOn());
        terminalSize(rows_, columns_);
        presenter_.resize(rows_, columns_);
    }

    TerminalKind kind_;
    RealTime& time_;
    int rows_ = 0, columns_ = 0;
    int output_;  // the presenter's, which does not block
    Presenter presenter_;
    SoundKeys soundKeys_;
    KeyQueue keys_;
    KeyDecoder decoder_;
    std::thread reader_;
    // Our title is on the terminal, the user's on its title stack; touched
    // by the reader (suspend, resume) and, once the reader has ended, at exit.
    bool titlePushed_ = false;
    int bottomRow_ = 0;  // of the restore bytes the ending signals send
};

}  // namespace

bool haveTerminal() { return ::isatty(inputFd) && ::isatty(outputFd); }

std::optional<std::string> terminalCannotShowGame() {
    if (!haveTerminal()) return "gourdfray needs a terminal; see --help for --headless";
    const char* term = std::getenv("TERM");
    // The character set the locale promises the terminal uses; the game's
    // own formatting stays in the C locale.
    std::setlocale(LC_ALL, "");
    const char* set = nl_langinfo(CODESET);
    const std::string codeset = set ? set : "";
    std::setlocale(LC_ALL, "C");
    return terminalProblem(term, codeset, term ? findTerminfoEntry(term) : std::nullopt);
}

// The run a signal ends, for the handler to tell (--record).
static std::atomic<RealRun*> signalledRun{nullptr};

int runTerminal(const Options& options, SoundOutput* sound, RealTime* time,
                std::function<void(const SoundSetting&)> soundChanged, RealRun* run) {
    if (const std::optional<std::string> problem = terminalCannotShowGame()) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 2;
    }
    RealTime ownTime;
    RealTime& clock = time ? *time : ownTime;
    Session session(options, clock, std::move(soundChanged));
    signalledRun = run;
    onEndingSignal([](int signal) {
        if (RealRun* r = signalledRun.load()) r->endingBySignal(signal);
    });
    session.start();
    installHost(run ? run->host(session.keys(), session.presenter(), sound)
                    : Host{&session.keys(), &clock, &session.presenter(), sound});
    int status = 0;
    try {
        gameLoop();
    } catch (const ProgramEnd& end) {
        status = end.status;
    } catch (...) {
        session.end();
        signalledRun = nullptr;
        installHost({});
        throw;
    }
    session.end();
    signalledRun = nullptr;
    installHost({});
    return status;
}

}  // namespace gourdfray
