#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "game/game_state.h"
#include "platform/realtime/key_queue.h"
#include "platform/terminal/ending_signals.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/presenter.h"
#include "platform/terminal/renderer.h"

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
// the picture (its last row is `lastRow`).
std::string restoreText(bool linuxConsole, int lastRow) {
    std::string s = "\x1b[?2026l\x1b[0m\x1b[r\x1b[?7h\x1b[?2004l";
    s += linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
    s += "\x1b[?25h\x1b[" + std::to_string(lastRow) + "H\r\n";
    return s;
}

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
    explicit Session(const Options& options)
        : kind_(detectTerminal([](const char* name) -> const char* { return std::getenv(name); })),
          output_(openTerminalOutput()),
          presenter_(output_, makeRenderer(), !options.fastBanner, [] { hangUp(); }) {}

    void start() {
        ::tcgetattr(inputFd, &savedMode);
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) signalPipe[0] = signalPipe[1] = -1;
        updateRestoreBytes(presenter_.shownRows());
        handleSignals(output_);
        rawMode();
        // The terminal's earlier contents go up into its scrollback: from
        // the cursor's row, one line feed a row pushes all of it off the top.
        std::string begin = "\r";
        begin.append(static_cast<std::size_t>(rows_), '\n');
        begin += "\x1b[H";
        begin += modesOn;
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

    int lastRow() {
        const int shown = presenter_.shownRows();
        return shown > 0 ? shown : rows_;
    }

    void updateRestoreBytes(int shownRows) {
        setRestoreBytes(restoreText(kind_.linuxConsole, shownRows > 0 ? shownRows : rows_));
    }

    void restore() {
        writeAll(outputFd, restoreText(kind_.linuxConsole, lastRow()));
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
            keys_.push(keys);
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

    void onSignal(int signal) {
        switch (signal) {
            case SIGWINCH: {
                terminalSize(rows_, columns_);
                presenter_.resize(rows_, columns_);
                updateRestoreBytes(shownRowsFor(rows_, columns_));
                break;
            }
            case SIGTSTP: {
                // Frames stay out while the terminal belongs to the shell.
                std::lock_guard output(presenter_.outputMutex());
                restore();
                ::signal(SIGTSTP, SIG_DFL);
                ::raise(SIGTSTP);
                // Going on again after SIGCONT.
                handleSignals(output_);
                takeBack();
                break;
            }
            case SIGCONT: {
                std::lock_guard output(presenter_.outputMutex());
                takeBack();
                break;
            }
        }
    }

    void takeBack() {
        rawMode();
        writeAll(outputFd, std::string(modesOn));
        terminalSize(rows_, columns_);
        presenter_.resize(rows_, columns_);
    }

    TerminalKind kind_;
    int rows_ = 0, columns_ = 0;
    int output_;  // the presenter's, which does not block
    Presenter presenter_;
    KeyQueue keys_;
    KeyDecoder decoder_;
    std::thread reader_;
};

}  // namespace

bool haveTerminal() { return ::isatty(inputFd) && ::isatty(outputFd); }

int runTerminal(const Options& options, SoundOutput* sound, RealTime* time) {
    if (!haveTerminal()) {
        std::fputs("gourdfray needs a terminal; see --help for --headless\n", stderr);
        return 2;
    }
    RealTime ownTime;
    Session session(options);
    session.start();
    installHost({&session.keys(), time ? time : &ownTime, &session.presenter(), sound});
    int status = 0;
    try {
        gameLoop();
    } catch (const ProgramEnd& end) {
        status = end.status;
    } catch (...) {
        session.end();
        installHost({});
        throw;
    }
    session.end();
    installHost({});
    return status;
}

}  // namespace gourdfray
