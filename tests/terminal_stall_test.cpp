// A terminal that stops reading (a frozen emulator, a stalled ssh link)
// cannot keep the game from ending: the game on a pty whose master is never
// read, sent a signal once the terminal takes nothing more.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto patience = 60s;  // for the game to start and to fill the terminal

// A signal, sent once or twice in a row (the second while the first is
// still putting the terminal right).
struct Sending {
    int signal;
    int times;
};

void PrintTo(const Sending& s, std::ostream* os) { *os << sigabbrev_np(s.signal) << " x" << s.times; }

class StalledTerminal : public ::testing::TestWithParam<Sending> {
protected:
    int master = -1, slave = -1;
    pid_t game = 0;

    void SetUp() override {
        winsize size{25, 80, 0, 0};
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0) << std::strerror(errno);
    }
    void TearDown() override {
        if (game > 0 && ::waitpid(game, nullptr, WNOHANG) == 0) {
            ::kill(game, SIGKILL);
            ::waitpid(game, nullptr, 0);
        }
        ::close(master);
        ::close(slave);
    }

    void startGame() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&actions, slave, fd);
        posix_spawn_file_actions_addclose(&actions, master);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        std::vector<std::string> args = {GOURDFRAY_BINARY, "--mute"};
        std::vector<std::string> env = {"TERM=xterm-256color", "COLORTERM=truecolor", "LC_ALL=C.UTF-8",
                                        "SDL_AUDIODRIVER=dummy"};
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        for (std::string& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const int spawned = ::posix_spawn(&game, GOURDFRAY_BINARY, &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ASSERT_EQ(spawned, 0) << std::strerror(spawned);
    }

    bool rawModeOn() const {
        termios mode{};
        return ::tcgetattr(slave, &mode) == 0 && !(mode.c_lflag & ICANON);
    }

    // True once a byte written to the terminal's output is refused: the
    // master has been read from never and holds all it can.
    bool terminalFull() const {
        const int probe = ::open(::ptsname(master), O_WRONLY | O_NONBLOCK | O_NOCTTY);
        if (probe < 0) return false;
        const bool full = ::write(probe, " ", 1) < 0 && errno == EAGAIN;
        ::close(probe);
        return full;
    }
};

TEST_P(StalledTerminal, ASignalStillEndsTheGameAndPutsTheModeBack) {
    const int signal = GetParam().signal;
    startGame();
    const auto until = Clock::now() + patience;
    while (!rawModeOn() && Clock::now() < until) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(rawModeOn()) << "the game never took the terminal";
    // The showcase's banners, with no key waited for, until the terminal is full.
    const std::string answers = "VIXOR\rRED\r";
    ASSERT_EQ(::write(master, answers.data(), answers.size()), ssize_t(answers.size()));
    bool full = false;
    while (!(full = terminalFull()) && Clock::now() < until) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(full) << "the game's output never filled the terminal";

    const auto sent = Clock::now();
    for (int i = 0; i < GetParam().times; ++i) {
        if (i > 0) std::this_thread::sleep_for(100ms);  // not one pending signal: a second one
        ASSERT_EQ(::kill(game, signal), 0);
    }
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(game, &status, WNOHANG)) == 0 && Clock::now() - sent < 20s)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(ended, game) << "still running " << sigabbrev_np(signal) << " and 20 s later";
    game = 0;
    std::cout << "ended " << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()
              << " ms after " << sigabbrev_np(signal) << "\n";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    termios mode{};
    ASSERT_EQ(::tcgetattr(slave, &mode), 0);
    EXPECT_TRUE((mode.c_lflag & ICANON) && (mode.c_lflag & ECHO)) << "the line mode is back";
}

INSTANTIATE_TEST_SUITE_P(TerminalStall, StalledTerminal,
                         ::testing::Values(Sending{SIGTERM, 1}, Sending{SIGHUP, 1}, Sending{SIGSEGV, 1},
                                           Sending{SIGTERM, 2}),
                         [](const ::testing::TestParamInfo<Sending>& info) {
                             return std::string(sigabbrev_np(info.param.signal)) + (info.param.times == 2 ? "Twice" : "");
                         });

}  // namespace
