// A game recorded on a clock with a real player's habits (work between
// readings, late wake-ups, thinking before keys, frames before scrolls, keys
// typed ahead) replays headless to the same screens at every wait and the
// same sound, record for record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
#include "platform/realtime/key_queue.h"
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
    void sleepUntil(Ticks t) override { now_ = std::max(now_, t) + below(2'400); }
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

// The player: answers each prompt, presses a key at each key wait after a
// while (or at once, or two ahead), and the screen takes a frame per scroll.
// It keeps the screens it was shown at every wait.
class Player final : public Display {
public:
    Player(KeyQueue& keys, JitteryClock& clock, std::vector<std::string> lines, bool quitByBreak)
        : keys_(keys), clock_(clock), lines_(std::move(lines)), quitByBreak_(quitByBreak) {}

    void waiting(WaitKind kind) override {
        if (kind == WaitKind::End) return;
        const ConsoleState screen = snapshotConsole();
        shown.push_back(screenOnly(dumpScreen(screen, static_cast<int>(shown.size()) + 1, kind, 0)));
        bannerSeen_ = false;
        clock_.pass(clock_.below(ticksPerSecond * 3 / 2));
        if (kind == WaitKind::Line) {
            if (fought_ && (gameState.beanHp <= 0 || gameState.harryHp <= 0)) ++seen.flashes;
            fought_ = false;
            if (next_ < lines_.size()) {
                type(lines_[next_++] + "\r");
            } else if (quitByBreak_) {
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
        if (bannerSeen_) return;
        const std::string rows = screenOnly(dumpScreen(snapshotConsole(), 0, WaitKind::Key, 0));
        // The oracle scrolls its picture once, between the turn's roll and
        // its own line.
        if (fought_ && gameState.beanHp == gameState.roll && std::count(rows.begin(), rows.end(), '!') < 20 &&
            rows.find("\u2584\u2588\u2588\u2588\u2588\u2584") != std::string::npos) {
            ++seen.oracles;
            bannerSeen_ = true;
            return;
        }
        if (rows.find("EVIL  POWER!") != std::string::npos) {
            ++seen.evilPowers;
            bannerSeen_ = true;
        } else if (rows.find("! ") != std::string::npos && rows.find("POWER") == std::string::npos &&
                   std::count(rows.begin(), rows.end(), '!') > 20) {
            ++seen.beanPowers;
            bannerSeen_ = true;
        }
    }

    // A dump screen without its header's time of day.
    static std::string screenOnly(const std::string& dump) {
        const std::size_t lineEnd = dump.find('\n');
        const std::string header = dump.substr(0, lineEnd);
        return header.substr(0, header.rfind(' ')) + dump.substr(lineEnd);
    }

    std::vector<std::string> shown;
    Seen seen;

private:
    void type(const std::string& text) {
        std::vector<Key> k;
        for (char c : text) k.push_back(Key::character(static_cast<std::uint8_t>(c == '\r' ? 13 : c)));
        keys_.push(k);
    }

    KeyQueue& keys_;
    JitteryClock& clock_;
    std::vector<std::string> lines_;
    bool quitByBreak_;
    std::size_t next_ = 0;
    int ahead_ = 0;
    bool fought_ = false;
    bool bannerSeen_ = false;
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
    bool quitByBreak;
    unsigned seed;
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
    Player player(keys, steady, game.answers, game.quitByBreak);
    std::unique_ptr<SoundOutput> realLog = openSoundLog((dir / "real.log").string(), error);
    ASSERT_TRUE(realLog) << error;
    resetConsole();
    resetSound();
    gameState = GameState{};
    installHost(run->host(keys, player, realLog.get()));
    int status = -1;
    try {
        gameLoop();
    } catch (const ProgramEnd& end) {
        status = end.status;
    }
    installHost({});
    realLog.reset();
    std::ostringstream told;
    EXPECT_FALSE(run->finish(told)) << told.str();
    ASSERT_EQ(status, exitStatusEnded);

    // Replayed.
    const std::optional<KeyScript> script = loadKeyScript(recording, error);
    ASSERT_TRUE(script) << error;
    std::unique_ptr<SoundOutput> replayLog = openSoundLog((dir / "replay.log").string(), error);
    ASSERT_TRUE(replayLog) << error;
    std::ostringstream dump;
    ScriptChecks checks;
    EXPECT_EQ(playHeadless(*script, 0, dump, replayLog.get(), gameLoop, &checks), exitStatusEnded);
    replayLog.reset();

    EXPECT_EQ(checks.failed, 0) << checksMessage(recording, checks);
    const std::vector<std::string> replayed = screensOf(dump.str());
    ASSERT_EQ(replayed.size(), player.shown.size() + 1) << "every wait, and the end";
    for (std::size_t i = 0; i < player.shown.size(); ++i) ASSERT_EQ(replayed[i], player.shown[i]) << "wait " << i + 1;
    const std::string realSound = contents(dir / "real.log");
    EXPECT_GT(realSound.size(), 1000u);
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
    // Seed 14 has two of the bean's powers, two EVIL POWERs, three oracles.
    Game{"a fight",             {"Bob", "GREEN"},   false, 14},
    Game{"another fight",       {"Al", "RED"},      false, 1234},
    Game{"the showcase",        {"VIXOR", "RED"},   false, 99},
    Game{"a game left by Break", {"Jo", "BLUE"},    true,  5}
), [](const ::testing::TestParamInfo<Game>& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});
// clang-format on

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
