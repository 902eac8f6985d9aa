// The keyboard every real front end shares: keys typed ahead and their
// limit, --no-type-ahead, Break at any moment, the sound keys, and the clock
// that stands still while the game is suspended.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/sound.h"
#include "platform/realtime/key_queue.h"
#include "platform/realtime/real_time.h"
#include "platform/realtime/sound_keys.h"
#include "support/fixture.h"

namespace gourdfray {
namespace {

using testing::KeepingDisplay;
using testing::KeepingSound;

std::vector<Key> typed(std::string_view text) {
    std::vector<Key> keys;
    for (char ch : text) keys.push_back(Key::character(ch == '\n' ? 13 : static_cast<std::uint8_t>(ch)));
    return keys;
}

const Key ctrlC = Key::character(3);

// What the game gets of keys pressed at a moment it waits for something (or
// nothing: busy).
struct TypeAheadCase {
    const char* name;
    bool typeAhead;
    std::optional<WaitKind> gameWaits;  // nothing: busy with a show
    std::string pressed;
    std::string delivered;
    int bells;
};

void PrintTo(const TypeAheadCase& c, std::ostream* out) { *out << c.name; }

class TypeAhead : public ::testing::TestWithParam<TypeAheadCase> {};

TEST_P(TypeAhead, KeepsWhatAPcKeyboardKept) {
    const TypeAheadCase& c = GetParam();
    int bells = 0;
    KeyQueue queue(c.typeAhead, {{}, [&] { ++bells; }});
    if (c.gameWaits) queue.waiting(*c.gameWaits);
    queue.push(typed(c.pressed));
    std::string delivered;
    while (queue.waitingKeys() > 0) delivered += static_cast<char>(queue.nextKey()->code);
    EXPECT_EQ(delivered, c.delivered);
    EXPECT_EQ(bells, c.bells);
}

INSTANTIATE_TEST_SUITE_P(
    KeyQueue, TypeAhead,
    ::testing::Values(
        TypeAheadCase{"TwentyDuringAShowLeaveFifteen", true, std::nullopt, "abcdefghijklmnopqrst", "abcdefghijklmno", 5},
        TypeAheadCase{"FifteenAllWait", true, std::nullopt, "abcdefghijklmno", "abcdefghijklmno", 0},
        TypeAheadCase{"AtALinePromptTheLimitHoldsToo", true, WaitKind::Line, "abcdefghijklmnopq", "abcdefghijklmno", 2},
        TypeAheadCase{"NoTypeAheadDropsKeysDuringAShow", false, std::nullopt, "abcdefghijklmnopqrst", "", 0},
        TypeAheadCase{"NoTypeAheadKeepsTheOneKeyAwaited", false, WaitKind::Key, "xyz", "x", 0},
        TypeAheadCase{"NoTypeAheadKeepsALineUpToItsEnter", false, WaitKind::Line, "Bo\nRED", "Bo\r", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyQueue, AfterTheAwaitedKeyNoTypeAheadDropsUntilTheNextWait) {
    KeyQueue queue(false);
    queue.waiting(WaitKind::Key);
    queue.push(typed("a"));
    EXPECT_EQ(queue.nextKey(), Key::character('a'));
    queue.push(typed("b"));  // the game is busy again
    EXPECT_EQ(queue.waitingKeys(), 0u);
    queue.waiting(WaitKind::Key);
    queue.push(typed("c"));
    EXPECT_EQ(queue.nextKey(), Key::character('c'));
}

TEST(KeyQueue, SoundKeysNeverReachTheGame) {
    std::vector<SoundSetting> changes;
    SoundKeys sound({40, false}, [&](const SoundSetting& s) { changes.push_back(s); });
    KeyQueue queue(true, {[&](const Key& k) { return sound.take(k); }, {}});
    const auto alt = [](char c) { return Key::special(KeyName::Alt, static_cast<std::uint8_t>(c)); };
    queue.push({alt('m'), Key::character('a'), alt('-'), alt('M'), alt('='), alt('='), alt('x')});
    EXPECT_EQ(queue.nextKey(), Key::character('a'));
    EXPECT_EQ(queue.nextKey(), alt('x')) << "other Alt keys are the game's";
    EXPECT_EQ(queue.waitingKeys(), 0u);
    const std::vector<SoundSetting> expected = {{40, true}, {30, true}, {30, false}, {40, false}, {50, false}};
    EXPECT_EQ(changes, expected);
}

TEST(SoundKeys, TurnTheVolumeWithinZeroToAHundredInStepsOfTen) {
    struct Case {
        int start;
        char key;
        int presses;
        int volume;
    };
    for (const Case c : {Case{40, '-', 3, 10}, Case{40, '-', 5, 0}, Case{5, '-', 1, 0}, Case{95, '=', 1, 100},
                         Case{40, '=', 9, 100}, Case{0, '=', 2, 20}}) {
        SoundKeys sound({c.start, false}, {});
        for (int i = 0; i < c.presses; ++i)
            EXPECT_TRUE(sound.take(Key::special(KeyName::Alt, static_cast<std::uint8_t>(c.key))));
        EXPECT_EQ(sound.setting().volume, c.volume) << c.start << " " << c.key << " x" << c.presses;
    }
}

TEST(SoundKeys, TheTitleSaysWhenTheSoundIsOff) {
    EXPECT_STREQ(soundTitle({40, false}), "Gourdfray");
    EXPECT_STREQ(soundTitle({40, true}), "Gourdfray (muted)");
}

// A console on virtual time whose keys come from the real keyboard's queue.
class BreakTest : public ::testing::Test {
protected:
    VirtualTime time{0};
    KeyQueue keys;
    KeepingDisplay display;
    KeepingSound sound;

    void SetUp() override {
        resetConsole();
        resetSound();
        installHost({&keys, &time, &display, &sound});
    }
    void TearDown() override {
        resetConsole();
        resetSound();
        installHost({});
    }
    static std::string rowText(int row) {
        std::string s;
        for (int c = 1; c <= screenColumns; ++c) s += static_cast<char>(console().cell(row, c).glyph);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // Runs `step` after Break and a key were pressed; true when it ended
    // the program with status 0.
    static bool endsByBreak(const std::function<void()>& step) {
        try {
            step();
        } catch (const ProgramEnd& end) {
            return end.status == 0;
        }
        return false;
    }
};

// Whatever the game does next, Break pressed before it stops it there.
TEST_F(BreakTest, StopsTheGameAtItsNextPrintToneOrWait) {
    struct Case {
        const char* what;
        std::function<void()> step;
    };
    const std::vector<Case> cases = {
        {"print", [] { printText("drawn"); }},
        {"line", [] { printLine("drawn"); }},
        {"clear", [] { clearScreen(); }},
        {"tone", [] { tone(440, 2); }},
        {"melody", [] { playMusic("cde"); }},
        {"key wait", [] { waitKey(); }},
        {"prompt", [] { promptLine("What is your bean's name"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        locate(10, 30);
        setColour(0, 0);  // a show's black on black
        printText("show");
        keys.push(typed("abc"));
        keys.push({ctrlC});
        EXPECT_EQ(keys.waitingKeys(), 0u) << "keys typed before Break are forgotten";
        keys.push(typed("k"));  // the key that ends the program
        const std::size_t recordsBefore = sound.records.size();
        EXPECT_TRUE(endsByBreak(c.step));
        EXPECT_EQ(sound.records.size(), recordsBefore) << "no tone after Break";
        EXPECT_EQ(rowText(10).substr(29), "show");
        EXPECT_EQ(rowText(11), "*Break*");
        EXPECT_EQ(rowText(12), "Hit any key to return to system");
        EXPECT_EQ(console().cell(11, 1).attribute, 0x07) << "readable after the show's colours";
        EXPECT_EQ(keys.waitingKeys(), 0u) << "the key was read";
        EXPECT_FALSE(breakRequested());
    }
}

// Threaded: Break comes from another thread while the prompt reads.
using BreakThreadedTest = BreakTest;

TEST_F(BreakThreadedTest, AtAPromptTheLinesFollowTheTypedLine) {
    keys.push(typed("Bo"));
    std::thread presser([&] {
        while (snapshotConsole().cursorColumn < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        keys.push({Key::special(KeyName::Break)});
        keys.push(typed("k"));
    });
    locate(3, 1);
    EXPECT_TRUE(endsByBreak([] { promptLine("N"); }));
    presser.join();
    EXPECT_EQ(rowText(3), "N? Bo");
    EXPECT_EQ(rowText(4), "*Break*");
    EXPECT_EQ(rowText(5), "Hit any key to return to system");
}

// Break while the game sleeps through a long show on the real clock: it
// ends the show at once instead of after its hundred seconds of tones.
TEST(BreakThreaded, EndsAShowOnTheRealClockAtOnce) {
    RealTime clock;
    KeyQueue keys;
    KeepingSound sound;
    resetConsole();
    resetSound();
    installHost({&keys, &clock, nullptr, &sound});
    std::atomic<bool> started{false};
    int status = -1;
    std::thread game([&] {
        try {
            for (int i = 0; i < 1000; ++i) {
                printText("x");
                tone(1000, 2);  // 0.11 s a step
                started = true;
            }
        } catch (const ProgramEnd& end) {
            status = end.status;
        }
    });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    keys.push({ctrlC});
    keys.push(typed(" "));
    game.join();
    EXPECT_EQ(status, 0);
    EXPECT_LT(sound.records.size(), 100u) << "the show ran on";
    EXPECT_FALSE(sound.silencedAt.empty()) << "the speaker was stopped";
    resetConsole();
    resetSound();
    installHost({});
}

// A run with no real keyboard is not changed: Break is a key like any other
// at a key wait, as a key script types it.
TEST(BreakWithoutAKeyboard, IsOnlyAKeyAtAKeyWait) {
    VirtualTime time;
    ListedKeys keys;
    resetConsole();
    resetSound();
    installHost({&keys, &time, nullptr, nullptr});
    keys.push(Key::special(KeyName::Break));
    keys.push(ctrlC);
    EXPECT_EQ(waitKey(), std::string(1, '\0'));
    EXPECT_EQ(waitKey(), std::string(1, '\3'));
    installHost({});
}

TEST(RealTimeThreaded, StandsStillWhilePausedAndGoesOnFromThere) {
    RealTime clock;
    clock.pause();
    const Ticks stopped = clock.now();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(clock.now(), stopped);
    const auto before = RealTime::Clock::now();
    clock.resume();
    const Ticks after = clock.now();
    const auto since = RealTime::Clock::now() - before;
    EXPECT_GE(after, stopped);
    const Ticks mostSince = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() * ticksPerSecond /
                                1'000'000'000 + 2;
    EXPECT_LE(after - stopped, mostSince) << "the pause was counted as time gone by";

    // A sleep across the pause ends as far after it as it had still to go.
    const Ticks wake = clock.now() + ticksPerSecond / 20;
    std::thread sleeper([&] { clock.sleepUntil(wake); });
    clock.pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(clock.now(), wake);
    clock.resume();
    sleeper.join();
    EXPECT_GE(clock.now(), wake);
}

}  // namespace
}  // namespace gourdfray
