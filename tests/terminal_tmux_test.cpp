// gourdfray played end to end in a real terminal: a tmux pane of its own,
// on a private tmux server, driven by send-keys and read by capture-pane.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "support/disk_audio.h"
#include "support/needs_tool.h"
#include "support/shell.h"
#include "support/tmux_pane.h"
#include "support/wait.h"

namespace {

using gourdfray::testing::shell;
using gourdfray::testing::shellQuoted;
using gourdfray::testing::readFile;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto patience = 60s;  // for a screen to appear; generous on a busy machine

// One cell of a captured pane, with the colours tmux reported for it.
struct Shown {
    std::string glyph;
    std::string fg = "default";
    std::string bg = "default";
};

// Reads `capture-pane -e` output, SGR sequences and UTF-8, into cells.
std::vector<std::vector<Shown>> cellsOf(const std::string& capture) {
    std::vector<std::vector<Shown>> rows(1);
    std::string fg = "default", bg = "default";
    for (std::size_t i = 0; i < capture.size();) {
        const unsigned char b = capture[i];
        if (b == '\n') {
            rows.emplace_back();
            ++i;
        } else if (b == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
            const std::size_t end = capture.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
            if (end == std::string::npos) break;
            if (capture[end] == 'm') {
                std::vector<int> p;
                std::stringstream ps(capture.substr(i + 2, end - i - 2));
                std::string part;
                while (std::getline(ps, part, ';')) p.push_back(part.empty() ? 0 : std::stoi(part));
                if (p.empty()) p.push_back(0);
                for (std::size_t k = 0; k < p.size(); ++k) {
                    const int v = p[k];
                    auto colour = [&](std::string& target) {
                        if (k + 1 < p.size() && p[k + 1] == 2 && k + 4 < p.size()) {
                            target = std::to_string(p[k + 2]) + "," + std::to_string(p[k + 3]) + "," + std::to_string(p[k + 4]);
                            k += 4;
                        } else if (k + 1 < p.size() && p[k + 1] == 5 && k + 2 < p.size()) {
                            target = "index " + std::to_string(p[k + 2]);
                            k += 2;
                        }
                    };
                    if (v == 0) fg = bg = "default";
                    else if (v == 38) colour(fg);
                    else if (v == 48) colour(bg);
                    else if (v == 39) fg = "default";
                    else if (v == 49) bg = "default";
                    else if (v >= 30 && v <= 37) fg = "ansi " + std::to_string(v - 30);
                    else if (v >= 90 && v <= 97) fg = "ansi " + std::to_string(v - 90 + 8);
                    else if (v >= 40 && v <= 47) bg = "ansi " + std::to_string(v - 40);
                }
            }
            i = end + 1;
        } else {
            std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            rows.back().push_back({capture.substr(i, len), fg, bg});
            i += len;
        }
    }
    return rows;
}

// gourdfray in a pane of a tmux server of the test's own.
class Pane : public gourdfray::testing::TmuxPane {
public:
    // The game started by `sh -c`, or typed at an interactive bash, which
    // has job control (for Ctrl+Z and fg); with these arguments, in this
    // environment, in a pane this wide; `typed`, when given, is typed at the
    // interactive bash in place of the game's own command.
    Pane(const std::string& name, int rows, bool interactive = false, const std::string& arguments = "",
         const std::string& environment = "COLORTERM=truecolor LC_ALL=C.UTF-8", int columns = 80,
         const std::string& typed = "")
        : TmuxPane(name, commandFor(gameOf(arguments), interactive, environment), columns, rows),
          game_(gameOf(arguments)) {
        if (interactive && started() && waitForText("$ ")) {
            // Every byte the pane is sent from here on, the game's included.
            tmux("pipe-pane -O -t game " + shellQuoted("cat > " + shellQuoted((dir() / "written").string())));
            type(typed.empty() ? game_ : typed);
            send("Enter");
        }
    }

    // At the interactive shell's prompt, once the game is over.
    void typeAfterGame() const {
        waitForText("\n$ ");
        type(afterGame);
        send("Enter");
    }

    // Without its trailing blanks, which tmux 3.5 keeps under -N and 3.3 drops.
    std::string row(int r) const {
        std::stringstream s(text());
        std::string line;
        for (int i = 0; i < r && std::getline(s, line);) ++i;
        return line.erase(line.find_last_not_of(' ') + 1);
    }

    // Polls the pane until `ready` holds; false when patience runs out.
    bool waitFor(const std::function<bool(const std::string&)>& ready, std::chrono::seconds limit = patience) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (ready(text())) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    bool waitForText(const std::string& s, std::chrono::seconds limit = patience) const {
        return waitFor([&](const std::string& t) { return t.find(s) != std::string::npos; }, limit);
    }
    bool waitForFile(const std::string& name, std::chrono::seconds limit = patience) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (fs::exists(dir() / name) && fs::file_size(dir() / name) > 0) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    static constexpr const char* afterGame = "echo $? > status; stty -a > stty; echo AFTER-THE-GAME";
    static std::string gameOf(const std::string& arguments) {
        return arguments.empty() ? "\"$GOURDFRAY\"" : "\"$GOURDFRAY\" " + arguments;
    }
    // The game, then what the terminal looks like after it, then a mark
    // where the shell's prompt would be.
    static std::string commandFor(const std::string& game, bool interactive, const std::string& environment) {
        const std::string run = interactive ? "PS1='$ ' bash --norc --noprofile -i"
                                            : "sh -c " + shellQuoted(game + "; " + afterGame + "; exec sleep 600");
        return "env " + environment + " GOURDFRAY=" + shellQuoted(GOURDFRAY_BINARY) + " " + run;
    }
    std::string game_;
};

// Two captures show the same: glyphs and backgrounds everywhere, and
// foregrounds wherever a glyph shows one.
bool sameScreen(const std::string& a, const std::string& b) {
    const auto x = cellsOf(a), y = cellsOf(b);
    if (x.size() != y.size()) return false;
    for (std::size_t r = 0; r < x.size(); ++r) {
        if (x[r].size() != y[r].size()) return false;
        for (std::size_t c = 0; c < x[r].size(); ++c) {
            const Shown &p = x[r][c], &q = y[r][c];
            if (p.glyph != q.glyph || p.bg != q.bg || (p.glyph != " " && p.fg != q.fg)) return false;
        }
    }
    return true;
}

constexpr const char* white = "255,255,255";
constexpr const char* red = "170,0,0";
constexpr const char* lightMagenta = "255,85,255";
constexpr const char* black = "0,0,0";

std::string textOf(const std::vector<Shown>& row, int column, int length) {
    std::string s;
    for (int c = column; c < column + length && c <= static_cast<int>(row.size()); ++c) s += row[c - 1].glyph;
    return s;
}

// Every cell from `column` on, `length` of them, in this foreground on black.
void expectColours(const std::vector<Shown>& row, int column, int length, const char* fg) {
    for (int c = column; c < column + length; ++c) {
        ASSERT_LE(c, static_cast<int>(row.size()));
        if (row[c - 1].glyph == " ") continue;  // a blank shows no foreground
        EXPECT_EQ(row[c - 1].fg, fg) << "column " << c << " '" << row[c - 1].glyph << "'";
        EXPECT_EQ(row[c - 1].bg, black) << "column " << c;
    }
}

// Name Bo (a bean of 1 hit point, so the fight is short), colour RED; then
// the announcement as the terminal shows it.
void createRedBo(const Pane& pane) {
    ASSERT_TRUE(pane.waitForText("What is your bean's name?")) << pane.text();
    pane.type("Bo");
    pane.send("Enter");
    ASSERT_TRUE(pane.waitForText("What colour is your bean?")) << pane.text();
    pane.type("RED");
    pane.send("Enter");
    ASSERT_TRUE(pane.waitFor([](const std::string& t) { return std::regex_search(t, std::regex("Bo has [A-Z -]+\\.")); }))
        << pane.text();

    const auto cells = cellsOf(pane.capture());
    ASSERT_GE(cells.size(), 20u);
    const auto& icons = cells[12];
    EXPECT_EQ(textOf(icons, 16, 8), "\u263b <- Bo ");
    EXPECT_EQ(icons[15].fg, red) << "the bean in its colour";
    expectColours(icons, 17, 6, white);
    EXPECT_EQ(textOf(icons, 36, 26), "Harry the Evil Spleen -> \u00a7");
    expectColours(icons, 36, 25, white);
    EXPECT_EQ(icons[60].fg, lightMagenta) << "Harry's icon";

    EXPECT_EQ(textOf(cells[16], 5, 20), "Bo has 1 hit points.");
    expectColours(cells[16], 5, 20, white);
    EXPECT_TRUE(std::regex_match(textOf(cells[17], 5, 24), std::regex("Harry has (1[2-9]|2[01]) hit points\\.")))
        << textOf(cells[17], 5, 24);
    expectColours(cells[17], 5, 24, white);
}

bool hasFlag(const std::string& stty, const std::string& flag) {
    return std::regex_search(stty, std::regex("(^|[^-])\\b" + flag + "\\b"));
}

// After the game the terminal is the user's again.
void expectTerminalRestored(const Pane& pane) {
    ASSERT_TRUE(pane.waitForFile("stty"));
    const std::string stty = pane.file("stty");
    EXPECT_TRUE(hasFlag(stty, "echo") && hasFlag(stty, "icanon")) << stty;
    EXPECT_TRUE(pane.waitForText("AFTER-THE-GAME"));
    EXPECT_EQ(pane.display("#{cursor_flag} #{wrap_flag}"), "1 1\n") << "cursor shown, autowrap on";
}

// Keys until the next game's title screen: one whenever the screen has
// stood still a while, so that keys go to the fight's key waits. Blinking
// cells flip between two pictures; a picture seen lately is no change.
bool fightToTheNextGame(const Pane& pane) {
    const auto until = std::chrono::steady_clock::now() + 240s;
    std::vector<std::string> recent;
    auto still = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        const std::string now = pane.capture();  // with colours: the flashes change only those
        if (now.find("G O U R D F R A Y") != std::string::npos) return true;
        if (std::find(recent.begin(), recent.end(), now) == recent.end()) {
            recent.push_back(now);
            if (recent.size() > 3) recent.erase(recent.begin());
            still = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - still > 600ms) {
            pane.send("Space");
            still = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void playAGameAndQuit(int rows) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("play" + std::to_string(rows), rows);
    ASSERT_TRUE(pane.started());
    createRedBo(pane);
    pane.send("Space");
    ASSERT_TRUE(pane.waitFor([](const std::string& t) { return t.find("G O U R D F R A Y") == std::string::npos; }));
    ASSERT_TRUE(fightToTheNextGame(pane)) << pane.text();
    ASSERT_TRUE(pane.waitForText("What is your bean's name?")) << pane.text();
    pane.type("quit");
    pane.send("Enter");
    ASSERT_TRUE(pane.waitForFile("status"));
    EXPECT_EQ(pane.file("status"), "0\n");
    expectTerminalRestored(pane);
    // The last screen stays, the shell's prompt below it.
    // (A key sent while the fight's end stood still is typed ahead into the
    // prompt as a blank, which the prompt skips.)
    const std::string screen = pane.text();
    std::smatch prompt;
    ASSERT_TRUE(std::regex_search(screen, prompt, std::regex("What is your bean's name\\? +quit"))) << screen;
    EXPECT_LT(static_cast<std::size_t>(prompt.position(0)), screen.find("AFTER-THE-GAME")) << screen;
}

TEST(TerminalTmux, PlaysAGameInA25RowPaneAndQuits) { playAGameAndQuit(25); }

TEST(TerminalTmux, PlaysAGameInA24RowPaneAndQuits) { playAGameAndQuit(24); }

// A signal from outside during a key wait: the terminal is put right and
// the program ends by that signal, as it would have without us.
class TerminalSignal : public ::testing::TestWithParam<int> {};

TEST_P(TerminalSignal, DuringAKeyWaitRestoresTheTerminalAndEndsByIt) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    const int signal = GetParam();
    Pane pane("signal" + std::to_string(signal), 25);
    ASSERT_TRUE(pane.started());
    createRedBo(pane);
    const pid_t game = pane.gamePid();
    ASSERT_GT(game, 0);
    ASSERT_EQ(::kill(game, signal), 0);
    ASSERT_TRUE(pane.waitForFile("status"));
    EXPECT_EQ(pane.file("status"), std::to_string(128 + signal) + "\n");
    expectTerminalRestored(pane);
    EXPECT_NE(pane.text().find("Bo has 1 hit points."), std::string::npos) << "the last screen stays";
}

INSTANTIATE_TEST_SUITE_P(TerminalTmux, TerminalSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// Every other signal whose default ends a process, sent while the banner
// scrolls and frames go out as fast as the terminal takes them: the terminal
// is put right all the same and the program ends by that signal.
class TerminalSignalDuringBanner : public ::testing::TestWithParam<int> {};

TEST_P(TerminalSignalDuringBanner, RestoresTheTerminalAndEndsByIt) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    const int signal = GetParam();
    Pane pane("banner" + std::to_string(signal), 25);
    ASSERT_TRUE(pane.started());
    // The showcase: every power's banner and animation, no key waited for.
    ASSERT_TRUE(pane.waitForText("What is your bean's name?")) << pane.text();
    pane.type("VIXOR");
    pane.send("Enter");
    ASSERT_TRUE(pane.waitForText("What colour is your bean?")) << pane.text();
    pane.type("RED");
    pane.send("Enter");
    ASSERT_TRUE(pane.waitForText("ATTRACTIVENESS!")) << pane.text();
    const pid_t game = pane.gamePid();
    ASSERT_GT(game, 0);
    ASSERT_EQ(::kill(game, signal), 0);
    ASSERT_TRUE(pane.waitForFile("status"));
    EXPECT_EQ(pane.file("status"), std::to_string(128 + signal) + "\n");
    expectTerminalRestored(pane);
}

INSTANTIATE_TEST_SUITE_P(TerminalTmux, TerminalSignalDuringBanner,
                         ::testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR,
                                           SIGSYS, SIGTRAP, SIGTERM, SIGSEGV),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// Stopped from a shell with job control: the terminal is the shell's while
// the game is stopped, and the game's again, drawn whole, after fg.
TEST(TerminalTmux, StoppingGivesTheTerminalBackUntilFg) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("sigtstp", 25, true);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForText("What is your bean's name?")) << pane.text();
    std::string tty = pane.display("#{pane_tty}");
    tty.pop_back();
    const std::string whole = pane.capture();
    EXPECT_EQ(pane.display("#{wrap_flag}"), "0\n");
    const pid_t game = pane.gamePid();
    ASSERT_GT(game, 0);

    ASSERT_EQ(::kill(game, SIGTSTP), 0);
    ASSERT_TRUE(pane.waitForText("Stopped")) << pane.text();
    EXPECT_EQ(pane.display("#{cursor_flag} #{wrap_flag}"), "1 1\n") << "cursor shown, autowrap on";

    pane.type("fg");
    pane.send("Enter");
    ASSERT_TRUE(pane.waitFor([&](const std::string&) { return pane.display("#{wrap_flag}") == "0\n"; }));
    const std::string going = shell("stty -a -F " + shellQuoted(tty));
    EXPECT_FALSE(hasFlag(going, "echo") || hasFlag(going, "icanon")) << going;
    EXPECT_TRUE(pane.waitFor([&](const std::string&) { return sameScreen(pane.capture(), whole); }, 20s))
        << pane.capture();

    pane.type("quit");
    pane.send("Enter");
    pane.typeAfterGame();
    ASSERT_TRUE(pane.waitForFile("status"));
    EXPECT_EQ(pane.file("status"), "0\n");
    expectTerminalRestored(pane);
}

// Ctrl+Z stops the game's whole process group, as a shell's job stops: run
// by `sh -c` (or by make), the shell's prompt comes back at once, fg brings
// the game back where it was, and what the script does after the game
// happens only when the game has ended.
TEST(TerminalTmux, CtrlZStopsTheScriptThatRunsTheGameWithIt) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    // AFTER is said only by the script: the typed line reads AF"T"ER.
    Pane pane("group", 25, true, "", "COLORTERM=truecolor LC_ALL=C.UTF-8", 80, "sh -c '\"$GOURDFRAY\"; echo AF\"T\"ER'");
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForText("What is your bean's name?")) << pane.text();
    const std::string whole = pane.capture();
    pane.type("Bo");
    pane.send("C-z");
    ASSERT_TRUE(pane.waitForText("Stopped")) << pane.text();
    ASSERT_TRUE(pane.waitForText("\n$ ")) << "the shell's prompt: " << pane.text();
    EXPECT_EQ(pane.text().find("AFTER"), std::string::npos) << pane.text();

    pane.type("fg");
    pane.send("Enter");
    ASSERT_TRUE(pane.waitForText("Bo")) << pane.text();
    ASSERT_TRUE(pane.waitFor([&](const std::string& t) { return t.find("Stopped") == std::string::npos; }))
        << pane.text();
    EXPECT_EQ(pane.text().find("AFTER"), std::string::npos) << pane.text();
    pane.send("BSpace");
    pane.send("BSpace");
    EXPECT_TRUE(pane.waitFor([&](const std::string&) { return sameScreen(pane.capture(), whole); }, 20s))
        << pane.capture();
    pane.type("quit");
    pane.send("Enter");
    ASSERT_TRUE(pane.waitForText("AFTER")) << pane.text();
}

// The terminal's own title goes on its title stack once as the game starts
// and once at each fg, and comes off once at each Ctrl+Z and at the end:
// after two suspensions the terminal shows its own title again.
TEST(TerminalTmux, TheTitleStackIsPushedOncePerStartAndPoppedOncePerStop) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("titles", 25, true);
    ASSERT_TRUE(pane.started());
    const std::string ownTitle = pane.display("#{pane_title}");
    ASSERT_TRUE(pane.waitForText("What is your bean's name?")) << pane.text();
    ASSERT_TRUE(pane.waitFor([&](const std::string&) { return pane.display("#{pane_title}") == "Gourdfray\n"; }));
    for (int stop = 1; stop <= 2; ++stop) {
        SCOPED_TRACE(stop);
        pane.send("C-z");
        ASSERT_TRUE(pane.waitForText("Stopped")) << pane.text();
        EXPECT_EQ(pane.display("#{pane_title}"), ownTitle);
        pane.type("fg");
        pane.send("Enter");
        ASSERT_TRUE(pane.waitFor([&](const std::string&) { return pane.display("#{wrap_flag}") == "0\n"; }));
        ASSERT_TRUE(pane.waitFor([&](const std::string&) { return pane.display("#{pane_title}") == "Gourdfray\n"; }));
        // The SIGCONT that fg sends reaches the game after it has gone on;
        // the screen drawn again has no "Stopped" left on it.
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(pane.waitFor([](const std::string& t) { return t.find("Stopped") == std::string::npos; }));
    }
    pane.type("quit");
    pane.send("Enter");
    pane.typeAfterGame();
    ASSERT_TRUE(pane.waitForFile("status"));
    EXPECT_EQ(pane.file("status"), "0\n");
    EXPECT_EQ(pane.display("#{pane_title}"), ownTitle) << "the terminal's own title is back";

    // What the game wrote: pushes and pops in turn, three of each.
    const std::string written = pane.file("written");
    std::string order;
    for (std::size_t at = written.find("\x1b[2"); at != std::string::npos; at = written.find("\x1b[2", at + 1)) {
        if (written.compare(at, 7, "\x1b[22;0t") == 0) order += '+';
        if (written.compare(at, 7, "\x1b[23;0t") == 0) order += '-';
    }
    EXPECT_EQ(order, "+-+-+-");
}

TEST(TerminalTmux, ATooSmallPaneShowsTheSizeNeededAndTheScreenComesBackWhole) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("resize", 24);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForText("What is your bean's name?")) << pane.text();
    const std::string whole = pane.capture();

    pane.tmux("resize-window -t game -x 60 -y 20");
    ASSERT_TRUE(pane.waitForText("Gourdfray needs 80 x 24.")) << pane.text();
    EXPECT_NE(pane.text().find("This terminal is 60 x 20."), std::string::npos);

    pane.tmux("resize-window -t game -x 80 -y 24");
    EXPECT_TRUE(pane.waitFor([&](const std::string&) { return sameScreen(pane.capture(), whole); }, 20s))
        << "before:\n" << whole << "\nafter:\n" << pane.capture();

    pane.type("exit");
    pane.send("Enter");
    ASSERT_TRUE(pane.waitForFile("status"));
    EXPECT_EQ(pane.file("status"), "0\n");
}

// The bytes typed into the pane that the program in it has not read yet.
int unreadInput(const Pane& pane) {
    std::string tty = pane.display("#{pane_tty}");
    if (!tty.empty()) tty.pop_back();
    const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    int unread = -1;
    if (::ioctl(fd, FIONREAD, &unread) != 0) unread = -1;
    ::close(fd);
    return unread;
}

// No thread of the process is running or about to run.
bool everyThreadAsleep(pid_t pid) {
    std::error_code ignored;
    bool any = false;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        const std::string stat = readFile(task.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'S') return false;
        any = true;
    }
    return any;
}

// While the terminal is too small the game is held at its next key: what is
// typed waits in the queue and is taken when the game can be seen again.
TEST(TerminalTmux, ATooSmallPaneHoldsTheGameUntilItCanBeSeen) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("held", 24);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForText("What is your bean's name?")) << pane.text();
    pane.tmux("resize-window -t game -x 79 -y 24");
    ASSERT_TRUE(pane.waitForText("Gourdfray needs 80 x 24.")) << pane.text();
    const pid_t game = pane.gamePid();
    ASSERT_GT(game, 0);
    pane.type("exit");
    pane.send("Enter");
    // The game reads what was typed off its terminal into its queue and
    // goes on waiting, every thread of it asleep; had it taken the keys, it
    // would have ended.
    ASSERT_TRUE(gourdfray::testing::waitUntil(
        [&] { return pane.ended() || (unreadInput(pane) == 0 && everyThreadAsleep(game)); }));
    EXPECT_EQ(pane.file("status"), "") << "the game went on unseen";
    EXPECT_NE(pane.text().find("Gourdfray needs 80 x 24."), std::string::npos) << pane.text();
    pane.tmux("resize-window -t game -x 80 -y 24");
    ASSERT_TRUE(pane.waitForFile("status")) << pane.text();
    EXPECT_EQ(pane.file("status"), "0\n") << "the keys typed meanwhile, taken: exit";
}

TEST(TerminalTmux, ATerminalThatGoesAwayEndsTheGame) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("hangup", 25);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForText("What is your bean's name?")) << pane.text();
    const pid_t game = pane.gamePid();
    ASSERT_GT(game, 0);
    pane.tmux("kill-server");
    const auto until = std::chrono::steady_clock::now() + patience;
    while (::kill(game, 0) == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    EXPECT_NE(::kill(game, 0), 0) << "still running without its terminal";
}

// The showcase (name VIXOR, colour RED): every power's show back to back,
// some forty seconds with no key wait; returns once the first banner shows.
void startShowcase(const Pane& pane) {
    ASSERT_TRUE(pane.waitForText("What is your bean's name?")) << pane.text();
    pane.type("VIXOR");
    pane.send("Enter");
    ASSERT_TRUE(pane.waitForText("What colour is your bean?")) << pane.text();
    pane.type("RED");
    pane.send("Enter");
    ASSERT_TRUE(pane.waitForText("ATTRACTIVENESS! ATTRACTIVENESS!")) << pane.text();
}

// The row after "*Break*" asks for a key; a key ends the program with 0
// and the terminal is the user's again.
void expectBreakThenKeyEnds(const Pane& pane) {
    ASSERT_TRUE(pane.waitFor([](const std::string& t) {
        return std::regex_search(t, std::regex("\\n\\*Break\\*[^\\n]*\\nHit any key to return to system"));
    })) << pane.text();
    EXPECT_FALSE(pane.waitForFile("status", 1s)) << "ended before the key";
    pane.send("Space");
    ASSERT_TRUE(pane.waitForFile("status"));
    EXPECT_EQ(pane.file("status"), "0\n");
    expectTerminalRestored(pane);
}

// The name the prompt shows, as typed.
std::string nameTyped(const Pane& pane) {
    std::smatch m;
    const std::string t = pane.text();
    return std::regex_search(t, m, std::regex("What is your bean's name\\? ([^ \\n]*)")) ? m[1].str() : "(no prompt)";
}

TEST(TerminalKeyboard, BreakAtAKeyWaitEndsAfterItsTwoLinesAndAKey) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("break-key", 25);
    ASSERT_TRUE(pane.started());
    createRedBo(pane);
    pane.send("C-c");
    expectBreakThenKeyEnds(pane);
    EXPECT_NE(pane.text().find("Bo has 1 hit points."), std::string::npos) << "the screen stays as it was";
}

// Ctrl+C and Ctrl+\ in the middle of a show stop it there: the show's
// screen stays, and no prompt came first.
TEST(TerminalKeyboard, BreakDuringABannerStopsTheShowThere) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("break-banner", 25);
    ASSERT_TRUE(pane.started());
    startShowcase(pane);
    pane.send("C-c");
    expectBreakThenKeyEnds(pane);
    const std::string t = pane.text();
    EXPECT_NE(t.find("ATTRACTIVENESS!"), std::string::npos) << t;
    EXPECT_EQ(t.find("What is your bean's name?"), std::string::npos) << t;
}

TEST(TerminalKeyboard, BreakDuringAnAnimationIsActedOnAtOnce) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("break-animation", 25);
    ASSERT_TRUE(pane.started());
    startShowcase(pane);
    // Once the banner is gone the first animation plays.
    ASSERT_TRUE(pane.waitFor([](const std::string& t) { return t.find("ATTRACTIVENESS!") == std::string::npos; }))
        << pane.text();
    pane.send("'C-\\'");
    expectBreakThenKeyEnds(pane);
    const std::string t = pane.text();
    EXPECT_EQ(t.find("What is your bean's name?"), std::string::npos) << "Break waited for a prompt:\n" << t;
    EXPECT_EQ(t.find("G O U R D F R A Y"), std::string::npos) << t;
}

// Twenty keys pressed during a show: fifteen wait for the game (the next
// name prompt gets them), the rest are dropped with the bell. With
// --no-type-ahead none wait.
struct TypedAhead {
    const char* name;
    const char* arguments;
    const char* kept;
};

void PrintTo(const TypedAhead& c, std::ostream* out) { *out << c.name; }

class TerminalTypeAhead : public ::testing::TestWithParam<TypedAhead> {};

TEST_P(TerminalTypeAhead, KeysTypedDuringAShowAreKeptUpToFifteen) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    const TypedAhead& c = GetParam();
    Pane pane(std::string("type-ahead-") + c.name, 25, false, c.arguments);
    ASSERT_TRUE(pane.started());
    startShowcase(pane);
    pane.type("abcdefghijklmnopqrst");
    ASSERT_TRUE(pane.waitForText("What is your bean's name?", 120s)) << pane.text();
    std::this_thread::sleep_for(500ms);  // the typed-ahead keys are echoed
    EXPECT_EQ(nameTyped(pane), c.kept);
    pane.send("C-c");
    expectBreakThenKeyEnds(pane);
}

INSTANTIATE_TEST_SUITE_P(TerminalKeyboard, TerminalTypeAhead,
                         ::testing::Values(TypedAhead{"Kept", "", "abcdefghijklmno"},
                                           TypedAhead{"NoTypeAhead", "--no-type-ahead", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl+Z in the middle of a show gives the shell its terminal; what is
// typed there stays the shell's; fg takes the game back, where the show goes
// on to its end and the next game's prompt.
TEST(TerminalKeyboard, CtrlZSuspendsAShowAndFgGoesOnWithIt) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("ctrl-z", 25, true);
    ASSERT_TRUE(pane.started());
    startShowcase(pane);
    pane.send("C-z");
    ASSERT_TRUE(pane.waitForText("Stopped")) << pane.text();
    EXPECT_EQ(pane.display("#{cursor_flag} #{wrap_flag}"), "1 1\n") << "cursor shown, autowrap on";
    pane.type("echo typed at the shell");
    pane.send("Enter");
    ASSERT_TRUE(pane.waitForText("\ntyped at the shell")) << pane.text();
    pane.type("fg");
    pane.send("Enter");
    ASSERT_TRUE(pane.waitFor([&](const std::string&) { return pane.display("#{wrap_flag}") == "0\n"; }));
    ASSERT_TRUE(pane.waitForText("What is your bean's name?", 120s)) << pane.text();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(nameTyped(pane), "") << "Ctrl+Z or the shell's keys reached the game";
    pane.type("quit");
    pane.send("Enter");
    pane.typeAfterGame();
    ASSERT_TRUE(pane.waitForFile("status"));
    EXPECT_EQ(pane.file("status"), "0\n");
}

// The sound keys never reach the game; the title says when it is muted.
TEST(TerminalKeyboard, SoundKeysChangeTheTitleAndNotTheGame) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("sound-keys", 25);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForText("What is your bean's name?")) << pane.text();
    EXPECT_TRUE(pane.waitFor([&](const std::string&) { return pane.display("#{pane_title}") == "Gourdfray\n"; }))
        << pane.display("#{pane_title}");
    pane.send("M-m");
    EXPECT_TRUE(pane.waitFor([&](const std::string&) { return pane.display("#{pane_title}") == "Gourdfray (muted)\n"; }))
        << pane.display("#{pane_title}");
    pane.send("M--");
    pane.send("M-=");
    pane.send("M-m");
    EXPECT_TRUE(pane.waitFor([&](const std::string&) { return pane.display("#{pane_title}") == "Gourdfray\n"; }))
        << pane.display("#{pane_title}");
    // A change of the volume is told in the title for a moment.
    pane.send("M-=");
    EXPECT_TRUE(pane.waitFor([&](const std::string&) {
        return pane.display("#{pane_title}") == "Gourdfray - volume 50\n";
    })) << pane.display("#{pane_title}");
    EXPECT_TRUE(pane.waitFor([&](const std::string&) { return pane.display("#{pane_title}") == "Gourdfray\n"; }))
        << pane.display("#{pane_title}");
    pane.type("Bo");
    ASSERT_TRUE(pane.waitForText("name? Bo"));
    EXPECT_EQ(nameTyped(pane), "Bo");
    pane.send("C-c");
    expectBreakThenKeyEnds(pane);
}

// A larger terminal shows the picture in its middle; the end leaves the
// shell's prompt below it.
TEST(TerminalKeyboard, TheScreenStandsCentredOnALargerTerminal) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("centred", 29, false, "", "COLORTERM=truecolor LC_ALL=C.UTF-8 SDL_AUDIODRIVER=dummy", 100);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForText("What is your bean's name?")) << pane.text();
    // Two rows above the picture and ten columns left of it.
    EXPECT_EQ(pane.row(2), "");
    EXPECT_EQ(pane.row(4), std::string(10, ' ') + "\u2588\u2588" + std::string(76, ' ') + "\u2588\u2588")
        << pane.text();
    EXPECT_EQ(pane.row(12).substr(0, 12 + 6 + 25), std::string(10, ' ') + "\u2588\u2588  What is your bean's name?");
    pane.type("quit");
    pane.send("Enter");
    ASSERT_TRUE(pane.waitForFile("status"));
    EXPECT_EQ(pane.file("status"), "0\n");
    EXPECT_TRUE(pane.waitForText("AFTER-THE-GAME"));
    EXPECT_EQ(pane.row(28), "AFTER-THE-GAME") << "the prompt right below the picture\n" << pane.text();
}

// What cannot show the game is told in one line before anything is drawn.
TEST(TerminalKeyboard, ATerminalThatCannotShowTheGameIsToldSo) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    struct Case {
        const char* name;
        const char* environment;
        const char* says;
    };
    for (const Case& c : {Case{"dumb", "TERM=dumb LC_ALL=C.UTF-8", "but TERM is dumb"},
                          Case{"unset", "-u TERM LC_ALL=C.UTF-8", "but TERM is not set"},
                          Case{"ascii", "LC_ALL=C", "needs a UTF-8 locale (such as C.UTF-8), but the character set is ANSI_X3.4-1968"}}) {
        SCOPED_TRACE(c.name);
        Pane pane(std::string("cannot-") + c.name, 25, false, "2>err", c.environment);
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.waitForFile("status"));
        EXPECT_EQ(pane.file("status"), "2\n");
        const std::string err = pane.file("err");
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(pane.text().find("\u2588"), std::string::npos) << "something was drawn";
    }
}

// Every thread of a process: its name (comm) and how often it was woken
// (voluntary and forced context switches).
struct TaskFigures {
    std::vector<std::string> names;
    long wakeUps = 0;
};

TaskFigures tasksOf(pid_t pid) {
    TaskFigures f;
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::string name = readFile(task.path() / "comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        f.names.push_back(name);
        std::istringstream status(readFile(task.path() / "status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                f.wakeUps += std::atol(line.substr(line.find(':') + 1).c_str());
    }
    return f;
}

// At the hit points' key wait nothing can change: no thread of the game
// wakes but to look at a key (none comes), with no audio device.
TEST(TerminalTmux, AStillKeyWaitWakesNoThread) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("still", 25, false, "", "COLORTERM=truecolor LC_ALL=C.UTF-8 SDL_AUDIODRIVER=none");
    ASSERT_TRUE(pane.started());
    createRedBo(pane);
    const pid_t game = pane.gamePid();
    ASSERT_GT(game, 0);
    std::this_thread::sleep_for(1s);  // the announcement's last tone
    const TaskFigures before = tasksOf(game);
    std::this_thread::sleep_for(5s);
    const TaskFigures after = tasksOf(game);
    EXPECT_EQ(after.names, before.names);
    EXPECT_LE(after.wakeUps - before.wakeUps, 10) << "wake-ups of all threads in 5 s";
}

bool hasAudioThread(const TaskFigures& f) {
    return std::any_of(f.names.begin(), f.names.end(), [](const std::string& n) { return n.rfind("SDLAudio", 0) == 0; });
}

// Alt+M closes the audio device, so that a muted game costs what a game
// without a device does; Alt+M again opens it, and the next tone (the first
// turn's, 33 counts) reaches the device whole. SDL's disk driver is the
// device: it starts its file again at each opening.
TEST(TerminalKeyboard, AltMClosesTheDeviceAndTheNextToneAfterItIsWhole) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    // --verbose: SDL names the format it writes on stderr.
    Pane pane("mute", 25, false, "--verbose 2>stderr",
              "COLORTERM=truecolor LC_ALL=C.UTF-8 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=device.raw");
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForText("What is your bean's name?")) << pane.text();
    const pid_t game = pane.gamePid();
    ASSERT_GT(game, 0);
    const auto audioThread = [&](bool wanted) {
        return pane.waitFor([&](const std::string&) { return hasAudioThread(tasksOf(game)) == wanted; }, 10s);
    };
    ASSERT_TRUE(audioThread(true)) << "the device is open at the start";
    pane.send("M-m");
    EXPECT_TRUE(pane.waitFor([&](const std::string&) { return pane.display("#{pane_title}") == "Gourdfray (muted)\n"; }));
    EXPECT_TRUE(audioThread(false)) << "muted: SDL's audio thread has stopped";
    pane.send("M-m");
    EXPECT_TRUE(pane.waitFor([&](const std::string&) { return pane.display("#{pane_title}") == "Gourdfray\n"; }));
    ASSERT_TRUE(audioThread(true)) << "the sound back on: the device is open again";

    createRedBo(pane);
    pane.send("Space");
    ASSERT_TRUE(pane.waitForText("It's now Bo's turn")) << pane.text();
    pane.send("Space");
    ASSERT_TRUE(pane.waitFor([](const std::string& t) { return t.find("It's now Bo's turn") == std::string::npos; }));
    std::this_thread::sleep_for(500ms);  // the tone, and the device's latency after it
    const gourdfray::testing::DiskAudioFormat format = gourdfray::testing::diskAudioFormatIn(pane.file("stderr"));
    const std::vector<std::int16_t> given = gourdfray::testing::diskAudioSamples(pane.file("device.raw"), format);
    const auto first = std::find_if(given.begin(), given.end(), [](std::int16_t v) { return v != 0; });
    ASSERT_NE(first, given.end()) << "nothing sounded after the sound came back";
    // The run of sound up to the first millisecond of silence.
    auto last = first;
    for (auto i = first; i != given.end() && i - last < 48; ++i)
        if (*i != 0) last = i;
    const double toneSamples = 33.0 * 2048 * 48'000 / 1'193'180;
    EXPECT_NEAR(double(last - first + 1), toneSamples, 48.0) << "the turn's tone, within 1 ms";
}

TEST(TerminalTmux, RefusesToRunWithoutATerminal) {
    int status = -1;
    const std::string err = shell(std::string("'") + GOURDFRAY_BINARY + "' </dev/null 2>&1 >/dev/null", &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "gourdfray: the game needs a terminal; see --help for --headless\n");
}

}  // namespace
