// Bad input never crashes: random keys at a prompt, random key scripts and
// random melodies, from fixed seeds so that every run tries the same cases.
// Run these under AddressSanitizer and UndefinedBehaviorSanitizer too.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <deque>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/sound_schedule.h"
#include "game/game_state.h"
#include "platform/exit_status.h"
#include "platform/headless/headless.h"
#include "platform/recording/script_parser.h"
#include "support/fixture.h"

namespace gourdfray::testing {
namespace {

// Draws from a fixed-seed engine with no distribution object in between, so
// that the cases are the same with every standard library.
struct Draw {
    std::mt19937 engine;
    explicit Draw(std::uint32_t seed) : engine(seed) {}
    std::uint32_t below(std::uint32_t n) { return engine() % n; }
    bool chance(std::uint32_t inThousand) { return below(1000) < inThousand; }
};

// ---------------------------------------------------------------------------
// promptLine

// Checks the console each time the line editor asks for a key.
class CheckingKeys final : public KeySource {
public:
    std::deque<Key> keys;
    bool inLine = false;
    bool lineStartsInWindow = false;
    long lineStart = 0;  // place of the line's first character, see placeOf
    int longestLine = 0;
    int checks = 0;
    std::vector<std::string> faults;

    // Where the cursor stands counted in cells from the top of the screen as
    // it was at the start: a scroll moves the row up but the place stays.
    static long placeOf(const ConsoleState& c) {
        return (static_cast<long>(c.cursorRow) + static_cast<long>(c.scrolls)) * 80 + c.cursorColumn;
    }

    void lineBegins() {
        const ConsoleState& c = console();
        inLine = true;
        lineStartsInWindow = c.cursorRow <= windowLastRow;
        lineStart = placeOf(c);
    }

    std::optional<Key> nextKey() override {
        const ConsoleState& c = console();
        ++checks;
        if (c.cursorRow < 1 || c.cursorRow > screenRows) fault("cursor row " + std::to_string(c.cursorRow));
        if (c.cursorColumn < 1 || c.cursorColumn > pendingWrapColumn)
            fault("cursor column " + std::to_string(c.cursorColumn));
        if (c.cursorShown != inLine) fault("cursor shown " + std::to_string(c.cursorShown));
        if (inLine && lineStartsInWindow) {
            // The editing cursor never stands before the line or past its
            // 255th character.
            const long along = placeOf(c) - lineStart;
            if (along < 0 || along > 255) fault("cursor " + std::to_string(along) + " cells into the line");
            if (lastWasEnd) longestLine = std::max(longestLine, static_cast<int>(along));
        }
        if (keys.empty()) return std::nullopt;
        const Key k = keys.front();
        keys.pop_front();
        lastWasEnd = k.name == KeyName::End;
        return k;
    }

private:
    bool lastWasEnd = false;
    void fault(const std::string& what) {
        if (faults.size() < 10) faults.push_back(what);
    }
};

class LineWatch final : public Display {
public:
    explicit LineWatch(CheckingKeys& k) : keys(k) {}
    void waiting(WaitKind kind) override {
        if (kind == WaitKind::Line) keys.lineBegins();
        if (kind == WaitKind::Key) keys.inLine = false;
    }
    CheckingKeys& keys;
};

// In a busy run editing keys come often; in a calm one the line mostly grows,
// up to its limit.
Key randomKey(Draw& draw, bool calm) {
    static constexpr KeyName specials[] = {
        KeyName::Up,  KeyName::Down,     KeyName::Left,      KeyName::Right,   KeyName::Home,
        KeyName::End, KeyName::PgUp,     KeyName::PgDn,      KeyName::Ins,     KeyName::Del,
        KeyName::CtrlLeft, KeyName::CtrlRight, KeyName::CtrlEnd, KeyName::Function, KeyName::Alt,
        KeyName::Other};
    const std::uint32_t roll = draw.below(10'000);
    if (roll < 3) return draw.chance(500) ? Key::special(KeyName::Break) : Key::character(3);
    if (roll < 40) return Key::character(13);  // Enter
    if (roll < (calm ? 9'700u : 7'000u)) return Key::character(static_cast<std::uint8_t>(32 + draw.below(224)));
    if (roll < 7'600) {
        const auto code = static_cast<std::uint8_t>(draw.below(32));
        return Key::character(code == 3 || code == 13 ? 8 : code);  // Break and Enter are drawn above
    }
    const KeyName name = specials[draw.below(std::size(specials))];
    return Key::special(name, static_cast<std::uint8_t>(draw.below(256)));
}

using PromptFuzzTest = ConsoleTest;

TEST_F(PromptFuzzTest, RandomKeysNeverBreakTheLineOrTheScreen) {
    CheckingKeys checking;
    LineWatch watch(checking);
    installHost({&checking, &time, &watch, &sound});
    Draw draw(20'261'222);
    int breaks = 0;
    int lines = 0;
    for (int run = 0; run < 400; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        resetConsole();
        checking.inLine = false;
        checking.keys.clear();  // what a Break left over
        checking.faults.clear();
        // Every row a letter of its own, so that a stray write shows.
        for (int row = 1; row <= screenRows; ++row) {
            locate(row, 1);
            printText(std::string(80, static_cast<char>('A' + row - 1)));
        }
        const int startRow = 1 + static_cast<int>(draw.below(screenRows));
        const int startColumn = 1 + static_cast<int>(draw.below(screenColumns));
        locate(startRow, startColumn);
        const int foreground = static_cast<int>(draw.below(32));
        const int background = static_cast<int>(draw.below(16));
        setColour(foreground, background);
        const std::string prompt(draw.below(90), 'p');
        const std::uint64_t scrollsBefore = console().scrolls;
        const std::uint32_t count = draw.below(1500);
        const bool calm = run % 2 == 1;
        for (std::uint32_t i = 0; i < count; ++i) checking.keys.push_back(randomKey(draw, calm));

        int status = -1;
        try {
            for (;;) {
                const std::string item = promptLine(prompt);
                ++lines;
                EXPECT_LE(item.size(), 255u);
                EXPECT_FALSE(console().cursorShown);
            }
        } catch (const ProgramEnd& end) {
            status = end.status;
        }
        EXPECT_TRUE(status == 0 || status == 3) << status;
        if (status == 0) ++breaks;
        EXPECT_EQ(checking.faults, std::vector<std::string>{});

        // The rows above the prompt, as far as they are still on the
        // screen, are untouched; so is row 25 unless the line began there.
        const auto scrolled = static_cast<int>(console().scrolls - scrollsBefore);
        for (int row = 1; row + scrolled < startRow; ++row)
            EXPECT_EQ(rowText(row), std::string(80, static_cast<char>('A' + row + scrolled - 1))) << row;
        if (startRow < screenRows) {
            EXPECT_EQ(rowText(25), std::string(80, 'Y'));
        }
        EXPECT_EQ(console().foreground, foreground);
        EXPECT_EQ(console().background, background);
    }
    // The cases reach what they are meant to: full lines, Break, many lines.
    EXPECT_EQ(checking.longestLine, 255);
    EXPECT_GT(breaks, 0);
    EXPECT_GT(lines, 100);
}

// ---------------------------------------------------------------------------
// Key scripts

// Pieces of scripts, good and bad, joined at random.
std::string randomScript(Draw& draw) {
    static const char* const pieces[] = {
        "a", "Z", "7", " ", "\t", "\n", "\r\n", "\r", "{", "}", "{{", "{Enter}", "{Esc}", "{Break}",
        "{CtrlEnd}", "{Ctrl+", "C}", "{F", "1", "12}", "{Wait ", "{Wait 1.5}", "{Wait 0.000000001}",
        "{Wait 86400}", "0", "9", ".", "{#", " note}", "\xC3\xA9", "\xE2\x96\x88", "\xE2\x82\xAC",
        "\x80", "\xC3", "\xE2\x96", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF", "\xED\xA0\x80",
        "\xC2\xA0", "\xE2\x8C\x82", "{enter}", "{}"};
    std::string text;
    const std::uint32_t count = draw.below(40);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (draw.chance(50))
            text += static_cast<char>(draw.below(256));
        else
            text += pieces[draw.below(std::size(pieces))];
    }
    return text;
}

TEST(KeyScriptFuzzTest, RandomScriptsGiveKeysOrOneErrorWithItsPlace) {
    Draw draw(4'437);
    int parsed = 0;
    int refused = 0;
    for (int run = 0; run < 20'000; ++run) {
        const std::string text = randomScript(draw);
        SCOPED_TRACE(::testing::PrintToString(text));
        ScriptError error;
        const std::vector<char> exact(text.begin(), text.end());  // so a read past the end shows
        const std::optional<KeyScript> script =
            parseKeyScript(std::string_view(exact.data(), exact.size()), error);
        if (!script) {
            ++refused;
            const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
            ASSERT_GE(error.line, 1);
            ASSERT_LE(error.line, lines);
            ASSERT_GE(error.column, 1);
            // Columns count characters: never more than the line has bytes, plus one.
            std::size_t lineStart = 0;
            for (int l = 1; l < error.line; ++l) lineStart = text.find('\n', lineStart) + 1;
            const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
            ASSERT_LE(static_cast<std::size_t>(error.column), lineEnd - lineStart + 1);
            ASSERT_FALSE(error.what.empty());
            ASSERT_EQ(error.what.find('\n'), std::string::npos);  // one line on standard error
            continue;
        }
        ++parsed;
        for (const ScriptItem& item : script->items()) {
            ASSERT_GE(item.ticks, 0);
            if (item.kind != ScriptItem::Kind::Key) continue;
            if (item.key.name == KeyName::Function) {
                ASSERT_GE(item.key.code, 1);
                ASSERT_LE(item.key.code, 12);
            }
        }
    }
    EXPECT_GT(parsed, 1'000);
    EXPECT_GT(refused, 1'000);
}

// ---------------------------------------------------------------------------
// playMusic

std::string number(Draw& draw, int low, int high) {
    return std::to_string(low + static_cast<int>(draw.below(static_cast<std::uint32_t>(high - low + 1))));
}

// Commands the game could write, with blanks and either case at random.
std::string randomCommand(Draw& draw) {
    static const char* const notes[] = {"a", "b", "c", "d", "e", "f", "g", "a#", "c#", "d+", "f#",
                                        "g+", "a-", "b-", "d-", "e-", "g-"};
    std::string c;
    switch (draw.below(6)) {
        case 0: c = "o" + number(draw, 0, 6); break;
        case 1: c = "l" + number(draw, 1, 64); break;
        case 2: c = "t" + number(draw, 32, 255); break;
        case 3: c = "p" + number(draw, 0, 64) + std::string(draw.below(3), '.'); break;
        case 4: c = "mf"; break;
        default:
            c = notes[draw.below(std::size(notes))];
            if (draw.chance(500)) c += number(draw, 0, 64);
            c += std::string(draw.below(3), '.');
    }
    std::string out;
    for (char ch : c) {
        out += draw.chance(500) ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        if (draw.chance(200)) out += draw.chance(500) ? ' ' : '\t';
    }
    return out;
}

// Now and then a melody the game could write; mostly pieces, good and bad,
// joined at random.
std::string randomMelody(Draw& draw) {
    static const char* const pieces[] = {
        "a", "b", "c", "d", "e", "f", "g", "A", "C", "E", "F", "B", "o", "O", "l", "L", "t", "T",
        "p", "P", "m", "M", "mf", "MF", "#", "+", "-", ".", "..", " ", "\t", "n", ">", "<", ";", "x"};
    std::string text;
    const bool sound = draw.chance(400);
    const std::uint32_t count = draw.below(30);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t what = draw.below(sound ? 1000 : 100);
        if (what < 3) {
            text += static_cast<char>(draw.below(256));
        } else if (what < 30) {
            // Mostly numbers the commands take, now and then one too big or too long.
            const std::uint32_t digits = 1 + draw.below(draw.chance(100) ? 6 : 3);
            for (std::uint32_t d = 0; d < digits; ++d) text += static_cast<char>('0' + draw.below(10));
        } else if (what < 100) {
            text += pieces[draw.below(std::size(pieces))];
        } else {
            text += randomCommand(draw);
        }
    }
    return text;
}

// Every pitch a note can have: the octave-6 table halved 0 to 6 times.
std::set<int> notePitches() {
    std::set<int> pitches;
    const std::set<int> six = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};
    for (int hz : six)
        for (int shift = 0; shift <= 6; ++shift)
            pitches.insert(shift == 0 ? hz : (hz >> shift) + ((hz >> (shift - 1)) & 1));
    return pitches;
}

using MusicFuzzTest = ConsoleTest;

TEST_F(MusicFuzzTest, RandomMelodiesGiveRecordsOrAProgrammingError) {
    Draw draw(1'193'180);
    const std::set<int> pitches = notePitches();
    int played = 0;
    int refused = 0;
    for (int run = 0; run < 5'000; ++run) {
        const std::string melody = randomMelody(draw);
        SCOPED_TRACE(::testing::PrintToString(melody));
        resetSound();
        sound.records.clear();
        time.advance(ticksPerCount * 1'000'000);  // past anything still sounding
        const std::vector<char> exact(melody.begin(), melody.end());  // so a read past the end shows
        try {
            playMusic(std::string_view(exact.data(), exact.size()));
        } catch (const ProgrammingError& e) {
            ++refused;
            ASSERT_EQ(std::string(e.what()).rfind("playMusic(\"", 0), 0u) << e.what();
            continue;
        }
        ++played;
        const std::vector<SoundRecord>& r = sound.records;
        for (std::size_t i = 0; i < r.size(); ++i) {
            ASSERT_GE(r[i].lengthCounts, 1u);
            ASSERT_LE(r[i].lengthCounts, maxRecordCounts);
            if (r[i].kind == SoundKind::Tone)
                ASSERT_TRUE(pitches.count(r[i].frequencyHz)) << r[i].frequencyHz;
            else
                ASSERT_EQ(r[i].frequencyHz, 0);
            if (i > 0) {
                ASSERT_EQ(r[i].start, r[i - 1].end()) << i;
            }
        }
        // Released by the busy rule: at most one tone record still to start
        // and the one sounding within a count of its end.
        const Ticks now = time.now();
        std::size_t tonesWaiting = 0;
        for (const SoundRecord& x : r) {
            if (x.start > now && x.kind != SoundKind::Gap) ++tonesWaiting;
            if (x.start <= now && now < x.end()) {
                ASSERT_LE(x.end() - now, ticksPerCount);
            }
        }
        ASSERT_LE(tonesWaiting, 1u);
    }
    EXPECT_GT(played, 500);
    EXPECT_GT(refused, 500);
}

// ---------------------------------------------------------------------------
// Whole games from random keys

TEST(GameFuzzTest, RandomKeysPlayTheGameUntilTheyRunOutOrBreakIt) {
    Draw draw(8'640'000);
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        KeyScript script;
        const std::uint32_t count = 200 + draw.below(400);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t roll = draw.below(100);
            Key k = roll < 60   ? Key::character(static_cast<std::uint8_t>(32 + draw.below(224)))
                    : roll < 75 ? Key::character(13)
                    : roll < 85 ? Key::character(static_cast<std::uint8_t>(draw.below(32)))
                                : Key::special(static_cast<KeyName>(1 + draw.below(17)));
            // Break ends the run; keep it for the last few runs only.
            if (run < 9 && (k == Key::character(3) || k.name == KeyName::Break)) k = Key::character('b');
            script.addKey(k);
        }
        std::ostringstream dump;
        ::testing::internal::CaptureStderr();
        const int status = playHeadless(script, static_cast<std::int32_t>(draw.below(8'640'000)), dump,
                                        nullptr, gameLoop);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(status == exitStatusEnded || status == exitStatusScriptUsedUp) << status << " " << errors;
        EXPECT_NE(dump.str().find(" end "), std::string::npos);
    }
}

}  // namespace
}  // namespace gourdfray::testing
