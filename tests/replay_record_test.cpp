// A game recorded on a clock with a real player's habits (work between
// readings, late wake-ups, thinking before keys, frames before scrolls, keys
// typed ahead) replays headless to the same screens at every wait and the
// same sound, record for record.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/sound.h"
#include "game/game_state.h"
#include "platform/audio/audio.h"
#include "platform/exit_status.h"
#include "platform/file_clash.h"
#include "platform/headless/dump.h"
#include "platform/headless/headless.h"
#include "platform/options.h"
#include "platform/realtime/key_queue.h"
#include "platform/realtime/real_time.h"
#include "platform/replay/real_run.h"

namespace gourdfray {
namespace {

namespace fs = std::filesystem;

// Ticks of the steady clock as a busy machine gives them: every reading a
// little later than the last, every sleep a little late.
class JitteryClock final : public TimeSource {
public:
    explicit JitteryClock(unsigned seed) : draw_(seed) {}
    Ticks now() override { return now_ += below(40); }  // up to 33 µs of work
    void sleepUntil(Ticks t) override {
        if (duringSleep) duringSleep();
        now_ = std::max(now_, t) + below(2'400);
    }
    std::function<void()> duringSleep;
    std::int32_t timeOfDayHundredths() override { return 4'000'000 + static_cast<std::int32_t>(below(100'000)); }
    void pass(Ticks t) { now_ += t; }
    Ticks below(Ticks n) { return std::uniform_int_distribution<Ticks>(0, n - 1)(draw_); }

private:
    std::mt19937_64 draw_;
    Ticks now_ = 0;
};

struct Seen {
    int beanPowers = 0, evilPowers = 0, oracles = 0, flashes = 0;
};

// How the player leaves: QUIT at the name prompt; Ctrl+C there, or in the
// middle of a show (as a banner scrolls, or while an animation sounds), then
// a key; or the game is ended from outside (the window closed) at a key wait,
// at a banner's scroll or in a sleep, as the window ends it.
enum class Leave { Quit, BreakAtPrompt, BreakInBanner, BreakInSleep, ClosedAtKey, ClosedInScroll, ClosedInSleep, TermAtKey };

// The player: answers each prompt, presses a key at each key wait after a
// while (or at once, or two ahead), and the screen takes a frame per scroll.
// It keeps the screens it was shown at every wait.
class Player final : public Display {
public:
    Player(KeyQueue& keys, JitteryClock& clock, std::vector<std::string> lines, Leave leave, RealRun& run)
        : keys_(keys), clock_(clock), lines_(std::move(lines)), leave_(leave), run_(run) {
        clock_.duringSleep = [this] {
            // Well into the animation after the first banner.
            if (left_ || !bannerSeen_ || ++sleepsInShow_ < 20) return;
            if (leave_ == Leave::BreakInSleep) breakNow();
            if (leave_ == Leave::ClosedInSleep) closeNow();
        };
    }

    void waiting(WaitKind kind) override {
        if (kind == WaitKind::End) return;
        const ConsoleState screen = snapshotConsole();
        shown.push_back(screenOnly(dumpScreen(screen, static_cast<int>(shown.size()) + 1, kind, 0)));
        bannerSeen_ = false;
        clock_.pass(clock_.below(ticksPerSecond * 3 / 2));
        if (left_) {
            type(" ");  // the key after "*Break*"
            return;
        }
        if (leave_ == Leave::TermAtKey && kind == WaitKind::Key && ++keyWaits_ == 3) {
            // As the terminal's handler of SIGTERM does, before the process
            // ends by it (seen by a shell as 128 + 15).
            left_ = true;
            run_.endingBySignal(15);
            stopSound();
            throw ProgramEnd{128 + 15};
        }
        if (leave_ == Leave::ClosedAtKey && kind == WaitKind::Key && ++keyWaits_ == 3) {
            // As the window does: the wait is woken by a key of its own.
            left_ = true;
            run_.endedFromOutside(0);
            keys_.push({Key::special(KeyName::Other)});
            return;
        }
        if (kind == WaitKind::Line) {
            if (fought_ && (gameState.beanHp <= 0 || gameState.harryHp <= 0)) ++seen.flashes;
            fought_ = false;
            if (next_ < lines_.size()) {
                type(lines_[next_++] + "\r");
            } else if (leave_ == Leave::BreakAtPrompt) {
                type("\x03 ");
            } else {
                type("quit\r");
            }
            return;
        }
        fought_ = true;
        const Ticks roll = clock_.below(10);
        if (ahead_ > 0) {
            --ahead_;  // a key typed ahead is waiting already
        } else if (roll < 2) {
            type("  ");  // one more for a wait to come: typed during the show
            ahead_ = 1;
        } else {
            type(" ");
        }
    }

    void beforeScroll() override {
        clock_.pass(clock_.below(ticksPerSecond / 70));
        const std::string rows = screenOnly(dumpScreen(snapshotConsole(), 0, WaitKind::Key, 0));
        if (bannerSeen_ && !left_ && ++scrollsInShow_ == 40) {
            if (leave_ == Leave::BreakInBanner) breakNow();
            if (leave_ == Leave::ClosedInScroll) closeNow();
        }
        if (bannerSeen_) return;
        if (rows.find("EVIL  POWER!") != std::string::npos) {
            ++seen.evilPowers;
            bannerSeen_ = true;
        } else if (rows.find("! ") != std::string::npos && rows.find("POWER") == std::string::npos &&
                   std::count(rows.begin(), rows.end(), '!') > 20) {
            ++seen.beanPowers;
            bannerSeen_ = true;
        }
    }

    // The sound on its way to the log: the oracle's scene stands finished
    // (the moon's top on row 2) while its motif sounds.
    struct Ears final : SoundOutput {
        Ears(Player& player, SoundOutput& log) : player(player), log(log) {}
        void play(const SoundRecord& r) override {
            const ConsoleState s = snapshotConsole();
            const bool oracle = s.cell(2, 66).glyph == 0xDC && s.cell(2, 66).attribute == makeAttribute(15, 1);
            if (oracle && !player.oracleSeen_) ++player.seen.oracles;
            player.oracleSeen_ = oracle;
            log.play(r);
        }
        void silence(Ticks at) override { log.silence(at); }
        Player& player;
        SoundOutput& log;
    };

    // A dump screen without its header's time of day.
    static std::string screenOnly(const std::string& dump) {
        const std::size_t lineEnd = dump.find('\n');
        const std::string header = dump.substr(0, lineEnd);
        return header.substr(0, header.rfind(' ')) + dump.substr(lineEnd);
    }

    std::vector<std::string> shown;
    Seen seen;

private:
    void breakNow() {
        left_ = true;
        keys_.push({Key::character(3)});
    }
    // As the window's close does, on the game's thread at its next sleep or
    // scroll.
    [[noreturn]] void closeNow() {
        left_ = true;
        run_.endedFromOutside(0);
        endProgram();
    }
    void type(const std::string& text) {
        std::vector<Key> k;
        for (char c : text) k.push_back(Key::character(static_cast<std::uint8_t>(c == '\r' ? 13 : c)));
        keys_.push(k);
    }

    KeyQueue& keys_;
    JitteryClock& clock_;
    std::vector<std::string> lines_;
    Leave leave_;
    RealRun& run_;
    bool left_ = false;
    int keyWaits_ = 0, scrollsInShow_ = 0, sleepsInShow_ = 0;
    std::size_t next_ = 0;
    int ahead_ = 0;
    bool fought_ = false;
    bool bannerSeen_ = false;
    bool oracleSeen_ = false;
};

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> screensOf(const std::string& dump) {
    std::vector<std::string> screens;
    std::size_t at = 0;
    while ((at = dump.find("screen ", at)) != std::string::npos) {
        const std::size_t end = dump.find("\n\n", at);
        screens.push_back(Player::screenOnly(dump.substr(at, end + 2 - at)));
        at = end + 2;
    }
    return screens;
}

struct Game {
    const char* what;
    std::vector<std::string> answers;  // the prompts' lines before the quit
    Leave leave;
    unsigned seed;
    const char* recorded = "";  // a directive the recording holds
    int status = exitStatusEnded;
};

void PrintTo(const Game& g, std::ostream* os) { *os << g.what << ", seed " << g.seed; }

class RecordedGame : public ::testing::TestWithParam<Game> {
protected:
    fs::path dir;
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "gourdfray-record-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_P(RecordedGame, replaysHeadlessToTheSameScreensAndSound) {
    const Game& game = GetParam();
    const std::string recording = (dir / "game.keys").string();
    std::string error;

    // Played and recorded.
    JitteryClock steady(game.seed);
    std::unique_ptr<RealRun> run = recordGame(recording, steady, error);
    ASSERT_TRUE(run) << error;
    KeyQueue keys;
    Player player(keys, steady, game.answers, game.leave, *run);
    std::unique_ptr<SoundOutput> realLog = openSoundLog((dir / "real.log").string(), error);
    ASSERT_TRUE(realLog) << error;
    resetConsole();
    resetSound();
    gameState = GameState{};
    Player::Ears ears(player, *realLog);
    installHost(run->host(keys, player, &ears));
    int status = -1;
    try {
        gameLoop();
    } catch (const ProgramEnd& end) {
        status = end.status;
    }
    const ConsoleState realEnd = snapshotConsole();
    installHost({});
    realLog.reset();
    std::ostringstream told;
    EXPECT_FALSE(run->finish(told)) << told.str();
    ASSERT_EQ(status, game.status);
    const std::string recorded = contents(recording);
    EXPECT_NE(recorded.find(game.recorded), std::string::npos) << recorded.substr(recorded.size() - 300);
    EXPECT_EQ(recorded.find("{OtherKey}"), std::string::npos) << "a key nobody pressed";

    // Replayed.
    const std::optional<KeyScript> script = loadKeyScript(recording, error);
    ASSERT_TRUE(script) << error;
    std::unique_ptr<SoundOutput> replayLog = openSoundLog((dir / "replay.log").string(), error);
    ASSERT_TRUE(replayLog) << error;
    std::ostringstream dump;
    ScriptChecks checks;
    EXPECT_EQ(playHeadless(*script, 0, dump, replayLog.get(), gameLoop, &checks), game.status);
    replayLog.reset();

    EXPECT_EQ(checks.failed, 0) << checksMessage(recording, checks);
    const std::vector<std::string> replayed = screensOf(dump.str());
    // A wait the game was ended at is the end screen of the dump.
    const bool endedAtWait = game.leave == Leave::ClosedAtKey || game.leave == Leave::TermAtKey;
    ASSERT_EQ(replayed.size(), player.shown.size() + (endedAtWait ? 0 : 1)) << "every wait, and the end";
    for (std::size_t i = 0; i + 1 < replayed.size(); ++i) ASSERT_EQ(replayed[i], player.shown[i]) << "wait " << i + 1;
    EXPECT_EQ(replayed.back(),
              Player::screenOnly(dumpScreen(realEnd, static_cast<int>(replayed.size()), WaitKind::End, 0)))
        << "the end";
    const std::string realSound = contents(dir / "real.log");
    EXPECT_GT(realSound.size(), 500u) << "the title melody at least";
    EXPECT_EQ(contents(dir / "replay.log"), realSound);

    // The fight this table stands on shows all that depends on the clock.
    if (std::string(game.what) == "a fight") {
        EXPECT_GE(player.seen.beanPowers, 2);
        EXPECT_GE(player.seen.evilPowers, 1);
        EXPECT_GE(player.seen.oracles, 1);
        EXPECT_GE(player.seen.flashes, 1);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Games, RecordedGame, ::testing::Values(
    // Seed 1 has the bean's powers, EVIL POWER, an oracle and a flash.
    Game{"a fight",               {"Bob", "GREEN"}, Leave::Quit,           1},
    Game{"another fight",         {"Al", "RED"},    Leave::Quit,           1234},
    Game{"the showcase",          {"VIXOR", "RED"}, Leave::Quit,           99},
    Game{"a game left by Break",  {"Jo", "BLUE"},   Leave::BreakAtPrompt,  5, "{KeyboardBreak}"},
    Game{"Break as a banner scrolls", {"VIXOR", "RED"}, Leave::BreakInBanner, 6, "{BreakAt "},
    Game{"Break as a show sounds", {"VIXOR", "RED"}, Leave::BreakInSleep,  7, "{BreakAt "},
    Game{"closed at a key wait",  {"Bob", "GREEN"}, Leave::ClosedAtKey,    8, "{Ended 0 "},
    Game{"closed as a banner scrolls", {"VIXOR", "RED"}, Leave::ClosedInScroll, 9, "{Ended 0 "},
    Game{"closed as a show sounds", {"VIXOR", "RED"}, Leave::ClosedInSleep, 10, "{Ended 0 "},
    Game{"ended by SIGTERM at a key wait", {"Bob", "GREEN"}, Leave::TermAtKey, 11, "{Ended 143 ", 143}
), [](const ::testing::TestParamInfo<Game>& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});
// clang-format on

// A screen that calls `onWait` at every key or line wait.
struct OnWaits final : Display {
    explicit OnWaits(std::function<void()> onWait) : onWait(std::move(onWait)) {}
    void waiting(WaitKind kind) override {
        if (kind != WaitKind::End) onWait();
    }
    std::function<void()> onWait;
};

// Watched with --replay, a Break recorded in the middle of the title's
// melody shows "*Break*" no sooner than its recorded instant, and the replay
// ends at the recorded key after it, no sooner; nothing is told after.
TEST_F(RecordedGame, aReplayShowsARecordedBreakAtItsInstant) {
    const std::string recording = (dir / "game.keys").string();
    std::string error;
    JitteryClock steady(3);
    std::unique_ptr<RealRun> run = recordGame(recording, steady, error);
    ASSERT_TRUE(run) << error;
    KeyQueue keys;
    // Break on the 30th sleep of the melody, a key once it is shown.
    int sleeps = 0;
    steady.duringSleep = [&] {
        if (++sleeps == 30) keys.push({Key::character(3)});
    };
    OnWaits player([&] {
        steady.pass(ticksPerSecond / 2);
        keys.push({Key::character(' ')});
    });
    resetConsole();
    resetSound();
    installHost(run->host(keys, player, nullptr));
    EXPECT_THROW(gameLoop(), ProgramEnd);
    installHost({});
    std::ostringstream told;
    EXPECT_FALSE(run->finish(told)) << told.str();
    const std::string recorded = contents(recording);
    const std::size_t breakAt = recorded.find("{BreakAt ");
    ASSERT_NE(breakAt, std::string::npos) << recorded;
    const double breakSeconds = std::stod(recorded.substr(recorded.find(' ', breakAt + 9) + 1));
    const double endSeconds = std::stod(recorded.substr(recorded.rfind("{At ") + 4));

    Options watching;
    watching.replayFile = recording;
    RealTime clock;
    std::unique_ptr<RealRun> replay = RealRun::open(watching, clock, error);
    ASSERT_TRUE(replay) << error;
    KeyQueue viewer;
    std::optional<double> breakShown;
    OnWaits screen([&] {
        const ConsoleState s = snapshotConsole();
        std::string rows;
        for (const auto& row : s.cells)
            for (const Cell& c : row) rows += static_cast<char>(c.glyph);
        if (!breakShown && rows.find("*Break*") != std::string::npos)
            breakShown = std::chrono::duration<double>(RealTime::Clock::now() - clock.start()).count();
    });
    resetConsole();
    resetSound();
    installHost(replay->host(viewer, screen, nullptr));
    int status = -1;
    try {
        gameLoop();
    } catch (const ProgramEnd& end) {
        status = end.status;
    }
    installHost({});
    const double ended = std::chrono::duration<double>(RealTime::Clock::now() - clock.start()).count();
    EXPECT_EQ(status, exitStatusEnded);
    ASSERT_TRUE(breakShown) << "the *Break* screen";
    std::printf("Break recorded at %.3f s, shown at %.3f s; game ended at %.3f s, replay at %.3f s\n", breakSeconds,
                *breakShown, endSeconds, ended);
    EXPECT_GE(*breakShown, breakSeconds);
    EXPECT_GE(ended, endSeconds);
    std::ostringstream replayTold;
    EXPECT_FALSE(replay->finish(replayTold));
    EXPECT_EQ(replayTold.str(), "");
}

// A recording that cannot be read is called what it is, with its reason.
TEST_F(RecordedGame, aRecordingThatCannotBeReadIsToldAsTheRecording) {
    Options o;
    o.replayFile = dir.string();
    RealTime steady;
    std::string error;
    EXPECT_EQ(RealRun::open(o, steady, error), nullptr);
    EXPECT_EQ(error, "cannot read the recording " + dir.string() + ": Is a directory");
}

// A recording is one of the game's output files: it may not be another, nor
// the recording being replayed.
TEST_F(RecordedGame, aRecordingCannotBeAnotherOfTheRunsFiles) {
    const std::string keys = (dir / "game.keys").string();
    std::ofstream(keys) << "quit\n";
    struct Case {
        std::string Options::*other;
        const char* what;
    };
    for (const Case& c : {Case{&Options::wavFile, "--wav"}, Case{&Options::soundLogFile, "--sound-log"},
                          Case{&Options::replayFile, "--replay"}}) {
        Options o;
        o.recordFile = keys;
        o.*c.other = keys;
        EXPECT_NE(findFileClash(o).find("the same file"), std::string::npos) << c.what;
    }
    Options apart;
    apart.recordFile = keys;
    apart.wavFile = (dir / "game.wav").string();
    EXPECT_EQ(findFileClash(apart), "");
}

}  // namespace
}  // namespace gourdfray
