// Games played in a real terminal (a tmux pane) with --record, then replayed
// headless: every screen the pane showed at a wait is the replay's dump of
// that wait, and the sound logs are the same. And --replay in a pane shows
// the recorded game at its own pace.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "support/needs_tool.h"
#include "support/private_dir.h"
#include "support/shell.h"
#include "support/tmux_pane.h"

namespace {

using gourdfray::testing::shell;
using gourdfray::testing::shellQuoted;
using gourdfray::testing::readFile;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// gourdfray in an 80 x 25 pane, its exit status written to `status` when
// it ends.
class Pane : public gourdfray::testing::TmuxPane {
public:
    Pane(const std::string& name, const std::string& arguments)
        : TmuxPane("replay-" + name, "env COLORTERM=truecolor LC_ALL=C.UTF-8 " + shellQuoted(GOURDFRAY_BINARY) + " " +
                                         arguments + "; echo $? > status; exec sleep 600") {}
};

// What the pane showed while the game was waiting: the wait's number (as the
// recording's checks count them) and the pane's rows.
struct Capture {
    int wait;
    std::vector<std::string> rows;
};

struct Seen {
    int beanPowers = 0, evilPowers = 0, oracles = 0, flashes = 0, fights = 0;
};

// Banners stand for a second or two: a look every few hundredths sees each.
void look(const std::string& pane, Seen& seen, std::string& showing) {
    static const char* const beanPowers[] = {"SUGARLIPS!", "WATERNOSE!", "FLATULENCE!", "THIRD EYE!",
                                             "VAMPIRISM!", "LAVA BREATH!", "ATTRACTIVENESS!", "FROG TONGUE!",
                                             "BIRTHMARK!", "GLASSES!"};
    static const char* const oracleLines[] = {"Look To La Luna", "You Must Find Me To Beat Me", "Mottob Fo Eht Neelps",
                                              "1,000,000 Points If You Beat Me", "Somewhere, Over The Rainbow",
                                              "I Will Swallow Your Soul", "You Will Die", "Nice Daisies",
                                              "Zog Is Stupid", "You Must Go Midway To Find Me"};
    // A banner is its name over and over.
    auto banner = [&](const std::string& name) {
        int n = 0;
        for (std::size_t at = pane.find(name); at != std::string::npos && n < 10; at = pane.find(name, at + 1)) ++n;
        return n >= 10;
    };
    std::string now;
    int* count = nullptr;
    if (banner("EVIL  POWER!")) {
        now = "evil";
        count = &seen.evilPowers;
    }
    for (const char* p : beanPowers)
        if (!count && banner(p)) {
            now = p;
            count = &seen.beanPowers;
        }
    for (const char* o : oracleLines)
        if (!count && pane.find(o) != std::string::npos) {
            now = o;
            count = &seen.oracles;
        }
    if (!count && (pane.find("Y  O  U         W  I  N") != std::string::npos ||
                   pane.find("Y  O  U       L  O  S  E") != std::string::npos)) {
        now = "flash";
        count = &seen.flashes;
    }
    if (count && now != showing) ++*count;
    showing = now;
}

struct Player {
    std::vector<std::string> answers;  // name and colour, game after game
    int fights = 1;                    // then quit at the name prompt
    bool breakOut = false;             // quit with Ctrl+C and a key instead
    unsigned seed = 1;
    int thinkMs = 700;                 // at most, before a key
    bool typeAhead = true;             // now and then a key during a show
    int letterMs = 250;                // at most (and half at least), between the letters of an answer
    // Play on past `fights` until the pane has shown these (or time is up).
    int beanPowers = 0, evilPowers = 0;
};

// Plays in the pane as a player would, with random pauses, and keeps what
// the pane showed at each wait it caught. The game waits whenever the
// recording's last word is a {Check}: it is written as the wait begins, and
// the key taken after it is written before anything else happens.
std::vector<Capture> play(const Pane& pane, const Player& player, Seen& seen, std::chrono::seconds limit = 420s) {
    std::mt19937 draw(player.seed);
    auto below = [&](int n) { return static_cast<int>(draw() % static_cast<unsigned>(n)); };
    std::vector<Capture> captures;
    int handled = 0;
    std::size_t next = 0;  // the next of the player's answers
    std::string showing;
    auto extraAt = Clock::time_point::max();
    const auto until = Clock::now() + limit;
    auto waitsIn = [](const std::string& rec) {
        int n = 0;
        for (std::size_t at = rec.find("{Check "); at != std::string::npos; at = rec.find("{Check ", at + 1)) ++n;
        return n;
    };
    std::string last;  // the recording when it last changed
    auto lastChange = Clock::now();
    std::size_t answeredAt = 0;  // the recording's size when a line was last answered
    // A prompt: its answer, or the quit once the game has shown enough.
    auto answer = [&](const std::vector<std::string>& rows) {
        std::string prompt;
        for (const std::string& r : rows)
            if (r.find("What colour is your bean?") != std::string::npos) prompt = "colour";
            else if (r.find("What is your bean's name?") != std::string::npos) prompt = "name";
        if (prompt == "name" && next > 0) ++seen.fights;
        const bool quitting = prompt == "name" && seen.fights >= player.fights &&
                              seen.beanPowers >= player.beanPowers && seen.evilPowers >= player.evilPowers;
        if (quitting && player.breakOut) {
            pane.send("C-c");
            std::this_thread::sleep_for(400ms);
            pane.send("Space");
        } else if (quitting) {
            pane.type("quit");
            pane.send("Enter");
        } else {
            // Letter by letter, as a player types.
            for (char c : player.answers[next++ % player.answers.size()]) {
                pane.type(std::string(1, c));
                std::this_thread::sleep_for(std::chrono::milliseconds(player.letterMs / 2 + below(player.letterMs / 2)));
            }
            pane.send("Enter");
        }
    };
    while (!pane.ended() && Clock::now() < until) {
        look(pane.text(), seen, showing);
        if (Clock::now() >= extraAt) {
            pane.send("Space");
            extraAt = Clock::time_point::max();
        }
        const std::string rec = pane.file("game.keys");
        if (rec != last) {
            last = rec;
            lastChange = Clock::now();
        }
        const int waits = waitsIn(rec);
        const std::size_t check = rec.rfind("{Check "), key = rec.rfind("{At ");
        const bool waiting = check != std::string::npos && (key == std::string::npos || check > key) && rec.back() == '}';
        if (waiting && waits > handled) {
            handled = waits;
            std::this_thread::sleep_for(80ms);  // the frame of the wait reaches the pane
            Capture c{waits, linesOf(pane.text())};
            const bool line = pane.cursorShown();
            if (pane.file("game.keys") == rec) captures.push_back(c);  // still the same wait
            std::this_thread::sleep_for(std::chrono::milliseconds(below(player.thinkMs)));
            if (line) {
                answeredAt = rec.size();
                answer(c.rows);
            } else {
                pane.send("Space");
                if (player.typeAhead && below(5) == 0)
                    extraAt = Clock::now() + std::chrono::milliseconds(300 + below(1500));
            }
            continue;
        }
        // A line begun by keys typed ahead: the prompt stands, nothing new comes.
        if (!waiting && rec.size() != answeredAt && Clock::now() - lastChange > 500ms && pane.cursorShown()) {
            answeredAt = rec.size();
            answer(linesOf(pane.text()));
            continue;
        }
        std::this_thread::sleep_for(15ms);
    }
    return captures;
}

// The dump's screens: glyph rows and attribute rows, screen by screen.
struct DumpScreen {
    std::vector<std::string> glyphs;  // between the bars
    std::vector<std::string> attributes;
};

std::vector<DumpScreen> screensOf(const std::string& dump) {
    std::vector<DumpScreen> screens;
    const std::vector<std::string> lines = linesOf(dump);
    for (std::size_t i = 0; i + 53 < lines.size() + 1; ++i) {
        if (lines[i].rfind("screen ", 0) != 0) continue;
        DumpScreen s;
        for (int r = 0; r < 25; ++r) {
            const std::string& row = lines[i + 2 + r];
            s.glyphs.push_back(row.substr(1, row.size() - 2));
            s.attributes.push_back(lines[i + 28 + r]);
        }
        screens.push_back(s);
        i += 53;
    }
    return screens;
}

// The UTF-8 characters of a row.
std::vector<std::string> glyphsOf(const std::string& row) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < row.size();) {
        const unsigned char b = row[i];
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        out.push_back(row.substr(i, n));
        i += n;
    }
    return out;
}

// The pane shows the dumped screen: every glyph, but a blinking one may be
// in its off phase (a blank).
std::string differences(const Capture& c, const DumpScreen& d) {
    std::string why;
    for (int r = 0; r < 25; ++r) {
        const std::vector<std::string> shown = glyphsOf(r < static_cast<int>(c.rows.size()) ? c.rows[r] : "");
        const std::vector<std::string> dumped = glyphsOf(d.glyphs[r]);
        for (int col = 0; col < 80; ++col) {
            const std::string s = col < static_cast<int>(shown.size()) ? shown[col] : " ";
            const std::string& g = dumped[col];
            const bool blinks = std::stoi(d.attributes[r].substr(col * 2, 2), nullptr, 16) & 0x80;
            if (s != g && !(blinks && s == " ")) {
                why += "row " + std::to_string(r + 1) + " column " + std::to_string(col + 1) + ": pane '" + s +
                       "', dump '" + g + "'\n";
                break;
            }
        }
    }
    return why;
}

struct Checked {
    int captures = 0;
    bool matched = false;
};

// Replays the pane's recording headless and holds it against what the pane
// showed and played.
void expectReplayMatches(const Pane& pane, const std::vector<Capture>& captures, Checked* checked = nullptr) {
    ASSERT_TRUE(pane.ended());
    EXPECT_EQ(pane.file("status"), "0\n");
    const std::string run = "cd " + shellQuoted(pane.dir().string()) + " && " + shellQuoted(GOURDFRAY_BINARY) +
                            " --headless --keys game.keys --dump replay.dump --sound-log replay.log 2>replay.err";
    int status = -1;
    shell(run, &status);
    EXPECT_EQ(status, 0) << pane.file("replay.err");
    EXPECT_EQ(pane.file("replay.err"), "") << "a recorded check failed";
    const std::vector<DumpScreen> screens = screensOf(pane.file("replay.dump"));
    ASSERT_FALSE(screens.empty());
    EXPECT_FALSE(captures.empty()) << "no wait was caught to compare";
    bool all = true;
    for (const Capture& c : captures) {
        ASSERT_LE(c.wait, static_cast<int>(screens.size()));
        const std::string why = differences(c, screens[c.wait - 1]);
        EXPECT_EQ(why, "") << "wait " << c.wait;
        all = all && why.empty();
    }
    const std::string played = pane.file("played.log");
    EXPECT_GT(played.size(), 1000u);
    EXPECT_EQ(pane.file("replay.log"), played) << "the sound, record for record";
    if (checked) *checked = {static_cast<int>(captures.size()), all && !::testing::Test::HasFailure()};
}

const std::string recordArguments = "--mute --record game.keys --sound-log played.log";

TEST(ReplayTmux, AFightWithPowersOraclesAndAFlashReplaysHeadless) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("fight", recordArguments);
    ASSERT_TRUE(pane.started());
    Seen seen;
    Player player{{"Bob", "GREEN"}, 1, false, 5, 500, true, 250, 2, 1};
    const std::vector<Capture> captures = play(pane, player, seen);
    ASSERT_TRUE(pane.ended()) << "still playing after the time allowed";
    EXPECT_GE(seen.beanPowers, 2);
    EXPECT_GE(seen.evilPowers, 1);
    EXPECT_GE(seen.flashes, 1);
    std::printf("seen: %d of the bean's powers, %d EVIL POWER, %d oracles, %d flashes in %d fights\n",
                seen.beanPowers, seen.evilPowers, seen.oracles, seen.flashes, seen.fights);
    expectReplayMatches(pane, captures);
}

TEST(ReplayTmux, TheShowcaseReplaysHeadless) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("showcase", recordArguments);
    ASSERT_TRUE(pane.started());
    Seen seen;
    const std::vector<Capture> captures = play(pane, {{"VIXOR", "RED"}, 1, false, 3, 400, true}, seen);
    expectReplayMatches(pane, captures);
}

TEST(ReplayTmux, AGameLeftWithCtrlCReplaysHeadless) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("break", recordArguments);
    ASSERT_TRUE(pane.started());
    Seen seen;
    const std::vector<Capture> captures = play(pane, {{"Bo", "RED"}, 1, true, 11, 400, true}, seen);
    EXPECT_NE(pane.file("game.keys").find("{KeyboardBreak}"), std::string::npos);
    expectReplayMatches(pane, captures);
}

// Random games, as many as GOURDFRAY_REPLAY_GAMES says, each seeded by
// GOURDFRAY_REPLAY_SEED and the game's number (tools/replay-games runs many).
TEST(ReplayTmux, RandomlyTimedGamesReplayHeadless) {
    const char* games = std::getenv("GOURDFRAY_REPLAY_GAMES");
    if (!games) GTEST_SKIP() << "set GOURDFRAY_REPLAY_GAMES (tools/replay-games does)";
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    const char* seedText = std::getenv("GOURDFRAY_REPLAY_SEED");
    const unsigned seed = seedText ? static_cast<unsigned>(std::atoi(seedText)) : 1;
    static const char* const colours[] = {"BLUE", "GREEN", "CYAN", "RED", "MAGENTA", "BROWN", "WHITE", "GRAY", "YELLOW"};
    for (int g = 0; g < std::atoi(games); ++g) {
        const unsigned s = seed * 1000 + static_cast<unsigned>(g);
        Pane pane("random" + std::to_string(s), recordArguments);
        ASSERT_TRUE(pane.started());
        std::mt19937 draw(s);
        const std::string name = std::string(1, static_cast<char>('A' + draw() % 26)) + "o";
        Seen seen;
        const auto start = Clock::now();
        const std::vector<Capture> captures =
            play(pane, {{name, colours[draw() % 9]}, 1, false, s, 900, true}, seen);
        Checked checked;
        expectReplayMatches(pane, captures, &checked);
        std::printf("game %u: %s, %d waits compared, %.1f s, %s\n", s, checked.matched ? "matched" : "DIFFERED",
                    checked.captures, std::chrono::duration<double>(Clock::now() - start).count(),
                    checked.matched ? "" : pane.dir().c_str());
    }
}

// --replay: the recording's keys come at their recorded instants; keys
// from the keyboard are dropped, Ctrl+C leaves.
TEST(ReplayTmux, ReplayShowsTheGameAtItsOwnPace) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane recorded("paced", recordArguments);
    ASSERT_TRUE(recorded.started());
    Seen seen;
    // A second or two between the letters of the name.
    const std::vector<Capture> captures = play(recorded, {{"Bo", "RED"}, 1, false, 17, 900, true, 2400}, seen);
    ASSERT_TRUE(recorded.ended());
    ASSERT_FALSE(captures.empty());

    // Watched up to the last prompt, where the recording is cut.
    std::string keys = recorded.file("game.keys");
    keys.resize(keys.rfind("{Check "));
    std::ofstream(recorded.dir() / "cut.keys") << keys;
    Pane replay("watch", "--mute --replay " + shellQuoted((recorded.dir() / "cut.keys").string()));
    ASSERT_TRUE(replay.started());
    // The name typed letter by letter, at the pace it was typed.
    auto instant = [&](const std::string& key) {
        const std::size_t k = keys.find("}" + key);
        const std::size_t at = keys.rfind("{At ", k);
        return std::stod(keys.substr(at + 4, k - at - 4));
    };
    const double typed = instant("o") - instant("B");
    auto shownAt = [&](const std::string& text) {
        const auto until = Clock::now() + 60s;
        while (replay.text().find(text) == std::string::npos && Clock::now() < until) std::this_thread::sleep_for(2ms);
        return Clock::now();
    };
    const auto b = shownAt("name? B");
    replay.type("x");  // dropped
    const auto o = shownAt("name? Bo ");
    const double replayed = std::chrono::duration<double>(o - b).count();
    std::printf("B to o: typed %.3f s apart, replayed %.3f s apart\n", typed, replayed);
    // A frame is 14 ms; the margin is for looking at the pane on a busy machine.
    EXPECT_GT(typed, 1.0);
    EXPECT_NEAR(replayed, typed, 0.25);

    // To the cut, where the last screen stays until Ctrl+C.
    const auto until = Clock::now() + 300s;
    while (Clock::now() < until && linesOf(replay.text()) != captures.back().rows) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(linesOf(replay.text()), captures.back().rows);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(replay.ended()) << "the last screen stays";
    replay.send("C-c");
    const auto end = Clock::now() + 10s;
    while (!replay.ended() && Clock::now() < end) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(replay.ended());
    EXPECT_EQ(replay.file("status"), "0\n");
}

// Waits up to `limit` for `done`; whether it came.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A headless replay of a pane's recording: its status, standard error and
// dump.
struct Replayed {
    int status = -1;
    std::string err;
    std::vector<DumpScreen> screens;
};
Replayed replayHeadless(const Pane& pane) {
    Replayed r;
    shell("cd " + shellQuoted(pane.dir().string()) + " && " + shellQuoted(GOURDFRAY_BINARY) +
              " --headless --keys game.keys --dump replay.dump 2>replay.err",
          &r.status);
    r.err = pane.file("replay.err");
    r.screens = screensOf(pane.file("replay.dump"));
    return r;
}

const std::string breakScreen = "Hit any key to return to system";

// The name typed at its prompt, then the colour (if any) at its own; false
// when a prompt did not come.
bool answerPrompts(const Pane& pane, const std::string& name, const std::string& colour) {
    if (!waitFor([&] { return pane.text().find("What is your bean's name?") != std::string::npos; })) return false;
    pane.type(name);
    pane.send("Enter");
    if (!waitFor([&] { return pane.text().find("What colour is your bean?") != std::string::npos; })) return false;
    if (colour.empty()) return true;
    pane.type(colour);
    pane.send("Enter");
    return true;
}

// Ctrl+C 7 s into the showcase, in the middle of a show, then a key: the
// recording says where the Break acted, and the headless replay ends there on
// the terminal's "*Break*" screen, with status 0 and nothing to tell. Watched
// with --replay, the viewer's own Ctrl+C leaves at once, in the middle of a
// show, and tells of no screen that differs.
TEST(ReplayTmux, ABreakInTheMiddleOfTheShowcaseReplaysToItsBreakScreen) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("showbreak", recordArguments);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(answerPrompts(pane, "VIXOR", "RED"));
    std::this_thread::sleep_for(7s);
    pane.send("C-c");
    ASSERT_TRUE(waitFor([&] { return pane.text().find(breakScreen) != std::string::npos; }));
    std::this_thread::sleep_for(100ms);  // the last frame
    const Capture shown{0, linesOf(pane.text())};
    pane.send("Space");
    ASSERT_TRUE(waitFor([&] { return pane.ended(); }));
    EXPECT_EQ(pane.file("status"), "0\n");
    EXPECT_NE(pane.file("game.keys").find("{BreakAt "), std::string::npos);

    const Replayed replayed = replayHeadless(pane);
    EXPECT_EQ(replayed.status, 0);
    EXPECT_EQ(replayed.err, "");
    ASSERT_FALSE(replayed.screens.empty());
    EXPECT_EQ(differences(shown, replayed.screens.back()), "") << "the end is the terminal's Break screen";

    Pane watch("showwatch", "--mute --replay " + shellQuoted((pane.dir() / "game.keys").string()) + " 2>watch.err");
    ASSERT_TRUE(watch.started());
    ASSERT_TRUE(waitFor([&] { return watch.text().find("ATTRACTIVENESS!") != std::string::npos; }));
    std::this_thread::sleep_for(300ms);
    const auto pressed = Clock::now();
    watch.send("C-c");
    ASSERT_TRUE(waitFor([&] { return watch.ended(); }, 5s));
    const double took = std::chrono::duration<double>(Clock::now() - pressed).count();
    std::printf("the viewer's Ctrl+C left in %.3f s\n", took);
    EXPECT_LT(took, 1.0) << "at once, in the middle of a show";
    EXPECT_EQ(watch.file("status"), "0\n");
    EXPECT_EQ(watch.file("watch.err"), "");
    EXPECT_EQ(watch.text().find(breakScreen), std::string::npos) << "the viewer's Break is no Break of the game";
}

// Ctrl+C at the hit points, then a key: --replay shows "*Break*" when it came
// and ends when the recorded game ended, no sooner.
TEST(ReplayTmux, ReplayShowsARecordedBreakAndEndsNoSoonerThanTheGame) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("hpbreak", recordArguments);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(answerPrompts(pane, "Bob", "GREEN"));
    // The hit points: the third wait.
    ASSERT_TRUE(waitFor([&] {
        const std::string rec = pane.file("game.keys");
        int n = 0;
        for (std::size_t at = rec.find("{Check "); at != std::string::npos; at = rec.find("{Check ", at + 1)) ++n;
        return n >= 3 && rec.back() == '}';
    }));
    std::this_thread::sleep_for(500ms);
    pane.send("C-c");
    ASSERT_TRUE(waitFor([&] { return pane.text().find(breakScreen) != std::string::npos; }));
    std::this_thread::sleep_for(1s);
    pane.send("Space");
    ASSERT_TRUE(waitFor([&] { return pane.ended(); }));
    ASSERT_EQ(pane.file("status"), "0\n");
    const std::string keys = pane.file("game.keys");
    ASSERT_NE(keys.find("{KeyboardBreak}"), std::string::npos);
    const std::size_t lastAt = keys.rfind("{At ");
    ASSERT_NE(lastAt, std::string::npos);
    const double length = std::stod(keys.substr(lastAt + 4));

    const auto started = Clock::now();
    Pane watch("hpwatch", "--mute --replay " + shellQuoted((pane.dir() / "game.keys").string()) + " 2>watch.err");
    ASSERT_TRUE(watch.started());
    bool sawBreak = false;
    ASSERT_TRUE(waitFor([&] {
        sawBreak = sawBreak || watch.text().find(breakScreen) != std::string::npos;
        return watch.ended();
    }, 60s));
    const double took = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("recorded game %.3f s, replayed in %.3f s\n", length, took);
    EXPECT_TRUE(sawBreak) << "the *Break* screen";
    EXPECT_GE(took, length);
    EXPECT_EQ(watch.file("status"), "0\n");
    EXPECT_EQ(watch.file("watch.err"), "");
}

// SIGTERM to a recorded game in the terminal, at the colour prompt: the
// recording ends with how it ended, and the headless replay ends on that
// screen with the status a shell saw (128 + 15), telling of no key wait.
TEST(ReplayTmux, AGameEndedBySigtermReplaysToItsLastScreenWithItsStatus) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    Pane pane("term", recordArguments);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(answerPrompts(pane, "Bo", ""));
    std::this_thread::sleep_for(100ms);
    const Capture shown{0, linesOf(pane.text())};
    const pid_t game = pane.gamePid();
    ASSERT_GT(game, 0);
    ASSERT_EQ(::kill(game, SIGTERM), 0);
    ASSERT_TRUE(waitFor([&] { return pane.ended(); }));
    EXPECT_EQ(pane.file("status"), "143\n");
    EXPECT_NE(pane.file("game.keys").find("{Ended 143 "), std::string::npos) << pane.file("game.keys");

    const Replayed replayed = replayHeadless(pane);
    EXPECT_EQ(replayed.status, 143);
    EXPECT_EQ(replayed.err, "");
    ASSERT_EQ(replayed.screens.size(), 2u) << "the name prompt, and the end at the colour prompt";
    EXPECT_EQ(differences(shown, replayed.screens.back()), "");
}

// A recording whose next key lies years ahead: the replay waits for it, and
// Ctrl+C leaves there as anywhere, the terminal put back, status 0.
TEST(ReplayTmux, AFarOffInstantIsWaitedForAndCtrlCLeaves) {
    GOURDFRAY_NEEDS_TOOL("tmux", "tmux");
    const gourdfray::testing::PrivateDir dir;
    const fs::path keys = dir.path() / "far.keys";
    std::ofstream(keys) << "{At 161100000}x";
    Pane replay("far", "--replay " + shellQuoted(keys.string()));
    ASSERT_TRUE(replay.started());
    const auto until = Clock::now() + 60s;
    while (replay.text().find("What is your bean's name?") == std::string::npos && Clock::now() < until)
        std::this_thread::sleep_for(20ms);
    ASSERT_NE(replay.text().find("What is your bean's name?"), std::string::npos) << replay.text();
    std::this_thread::sleep_for(300ms);
    replay.send("C-c");
    const auto end = Clock::now() + 10s;
    while (!replay.ended() && Clock::now() < end) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(replay.ended()) << replay.text();
    EXPECT_EQ(replay.file("status"), "0\n");
    EXPECT_NE(replay.text().find("What is your bean's name?"), std::string::npos) << "the last screen left standing";
}

}  // namespace
