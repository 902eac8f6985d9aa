// Key scripts: what each construct types, and where a bad one is caught.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/recording/script_keys.h"
#include "platform/recording/script_parser.h"
#include "platform/recording/script_text.h"

namespace gourdfray {
namespace {

// Any line end in a script, LF or CR LF, types this one key with code 13.
constexpr Key enter = Key::character(13);
// The cast keeps bytes above 127 from turning negative where char is signed.
constexpr Key ch(char c) { return Key::character(static_cast<std::uint8_t>(c)); }

// Case names for the test list: the script with anything but letters, digits
// and blanks as _.
std::string caseName(std::string_view script) {
    std::string name;
    // isalnum is undefined for negative values, hence the cast to unsigned char. The script {Wait
    // 1}x becomes "_Wait 1_x", and each byte of a UTF-8 character becomes its own underscore.
    for (char c : script) name += std::isalnum(static_cast<unsigned char>(c)) || c == ' ' ? c : '_';
    return name;
}

// The keys are all that the script should type, in order. Pauses and comments in the script have
// no entry here.
struct TypedCase {
    const char* script;
    std::vector<Key> keys;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to print the parameter,
// so raw control bytes and broken UTF-8 stay out of the test list.
void PrintTo(const TypedCase& c, std::ostream* os) { *os << caseName(c.script); }

class ScriptTyping : public ::testing::TestWithParam<TypedCase> {};

TEST_P(ScriptTyping, typesTheKeys) {
    ScriptError error;
    const auto script = parseKeyScript(GetParam().script, error);
    ASSERT_TRUE(script) << error.line << ":" << error.column << ": " << error.what;
    std::vector<Key> keys;
    // Items that are not keys are passed over, so {Wait 1}x{Wait 0.25} yields x alone. What the
    // other items hold is checked through itemsOf.
    for (const ScriptItem& item : script->items())
        if (item.kind == ScriptItem::Kind::Key) keys.push_back(item.key);
    EXPECT_EQ(keys, GetParam().keys);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Constructs, ScriptTyping, ::testing::Values(
    TypedCase{"",                  {}},
    TypedCase{"Bob\n",             {ch('B'), ch('o'), ch('b'), enter}},
    TypedCase{"a\r\nb\n",          {ch('a'), enter, ch('b'), enter}},
    TypedCase{"a\tb",              {ch('a'), ch('\t'), ch('b')}},
    TypedCase{"{{x}",              {ch('{'), ch('x'), ch('}')}},
    TypedCase{"}",                 {ch('}')}},
    TypedCase{"{Enter}{Esc}{Backspace}{Tab}",
              {enter, Key::character(27), Key::character(8), Key::character(9)}},
    TypedCase{"{Left}{Right}{Up}{Down}",
              {Key::special(KeyName::Left), Key::special(KeyName::Right),
               Key::special(KeyName::Up), Key::special(KeyName::Down)}},
    TypedCase{"{Home}{End}{PgUp}{PgDn}{Ins}{Del}",
              {Key::special(KeyName::Home), Key::special(KeyName::End), Key::special(KeyName::PgUp),
               Key::special(KeyName::PgDn), Key::special(KeyName::Ins), Key::special(KeyName::Del)}},
    TypedCase{"{CtrlLeft}{CtrlRight}{CtrlEnd}{Break}",
              {Key::special(KeyName::CtrlLeft), Key::special(KeyName::CtrlRight),
               Key::special(KeyName::CtrlEnd), Key::special(KeyName::Break)}},
    TypedCase{"{F1}{F9}{F10}{F12}",
              {Key::special(KeyName::Function, 1), Key::special(KeyName::Function, 9),
               Key::special(KeyName::Function, 10), Key::special(KeyName::Function, 12)}},
    TypedCase{"{Ctrl+A}{Ctrl+C}{Ctrl+Z}", {Key::character(1), Key::character(3), Key::character(26)}},
    TypedCase{"{Ctrl+@}{Alt+x}{Alt+{}{Alt+Space}{Alt+CloseBrace}{OtherKey}",
              {Key::character(0), Key::special(KeyName::Alt, 'x'), Key::special(KeyName::Alt, '{'),
               Key::special(KeyName::Alt, ' '), Key::special(KeyName::Alt, '}'), Key::special(KeyName::Other)}},
    TypedCase{"a{# a comment, with {braces and Enter}b", {ch('a'), ch('b')}},
    TypedCase{"{Wait 1}x{Wait 0.25}",  {ch('x')}},
    // Outside ASCII: the code page 437 byte of the glyph.
    TypedCase{"\xC3\xA9\xE2\x96\x88\xE2\x98\xBB\xC2\xA0", {Key::character(0x82), Key::character(0xDB),
                                                          Key::character(2), Key::character(0xFF)}},
    // An editor's byte-order mark types nothing.
    TypedCase{"\xEF\xBB\xBFq", {ch('q')}}
));
// clang-format on

// What a script holds besides its keys, in order: "key", "wait T", "at T",
// "shown T", "check X".
std::vector<std::string> itemsOf(const KeyScript& script) {
    std::vector<std::string> out;
    for (const ScriptItem& item : script.items()) {
        switch (item.kind) {
            case ScriptItem::Kind::Key: out.push_back("key"); break;
            case ScriptItem::Kind::Wait: out.push_back("wait " + std::to_string(item.ticks)); break;
            case ScriptItem::Kind::At: out.push_back("at " + std::to_string(item.ticks)); break;
            case ScriptItem::Kind::Shown: out.push_back("shown " + std::to_string(item.ticks)); break;
            case ScriptItem::Kind::Check: {
                // Eight hexadecimal digits and the terminating null. The format pads with zeros
                // and writes capitals, so a check given as 00c0FFee is listed as 00C0FFEE.
                char hex[9];
                std::snprintf(hex, sizeof hex, "%08X", item.digest);
                out.push_back(std::string("check ") + hex);
                break;
            }
            // The place and the instant are both listed: {BreakAt 812 7.25} gives place 812 and
            // 7.25 × 1193180 = 8650555 ticks.
            case ScriptItem::Kind::BreakAt:
                out.push_back("break at place " + std::to_string(item.place) + " " + std::to_string(item.ticks));
                break;
            case ScriptItem::Kind::Ended:
                out.push_back("ended " + std::to_string(item.status) + " at place " + std::to_string(item.place) + " " +
                              std::to_string(item.ticks));
                break;
        }
    }
    return out;
}

// The expected items are written as itemsOf prints them. {Start} has no entry, because the parser
// keeps it in startHundredths and not among the items.
struct ItemCase {
    const char* script;
    std::vector<std::string> items;
};

void PrintTo(const ItemCase& c, std::ostream* os) { *os << caseName(c.script); }

class ScriptItems : public ::testing::TestWithParam<ItemCase> {};

// A second is 1193180 ticks, so 0.01 s is 11931.8 and rounds up to 11932. {Wait 1}{Wait  0.5 }
// becomes one item of 1789770 ticks and {Wait 0} leaves none, while a wait before an {At} stays an
// item of its own.
TEST_P(ScriptItems, keepsPausesInstantsAndChecksInOrder) {
    ScriptError error;
    const auto script = parseKeyScript(GetParam().script, error);
    ASSERT_TRUE(script) << error.what;
    EXPECT_EQ(itemsOf(*script), GetParam().items);
}

// A fraction of a tick rounds up, so that 0.01 s moves the time of day on by
// a hundredth; pauses in a row add up.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Seconds, ScriptItems, ::testing::Values(
    ItemCase{"{Wait 2}a",                 {"wait 2386360", "key"}},
    ItemCase{"{Wait 0.5}a",               {"wait 596590", "key"}},
    ItemCase{"{Wait 0.01}a",              {"wait 11932", "key"}},
    ItemCase{"{Wait 1}{Wait  0.5 }ab",    {"wait 1789770", "key", "key"}},
    ItemCase{"a{Wait 0}b{Wait 3}",        {"key", "key", "wait 3579540"}},
    ItemCase{"{Wait 86400}a",             {"wait 103090752000", "key"}},
    ItemCase{"{Wait 0.000000001}a",       {"wait 1", "key"}},
    ItemCase{"{At 1.5}a{At 0}b",          {"at 1789770", "key", "at 0", "key"}},
    ItemCase{"{Wait 1}{At 2}a",           {"wait 1193180", "at 2386360", "key"}},
    ItemCase{"{At 999999999}",            {"at 1193179998806820"}},
    ItemCase{"a{Shown 3.001}{Check 00c0FFee}b",
                                          {"key", "shown 3580734", "check 00C0FFEE", "key"}},
    ItemCase{"{Start 12:00:00.55}{# x}a", {"key"}},
    // Where a show was cut short, to the tick: a tick's nanoseconds read back
    // as that tick.
    ItemCase{"a{BreakAt 812 7.25}{Check 00000001}",
                                          {"key", "break at place 812 8650555", "check 00000001"}},
    ItemCase{"{BreakAt 3 0.000000838}",   {"break at place 3 1"}},
    ItemCase{"{Ended 143 99 1.000}",      {"ended 143 at place 99 1193180"}},
    ItemCase{"{Ended  0  1   0 }",        {"ended 0 at place 1 0"}}
));
// clang-format on

TEST(ScriptStart, isTheTimeOfDayAtTheStart) {
    ScriptError error;
    const auto timed = parseKeyScript("{Start 23:59:59.99}\nx", error);
    ASSERT_TRUE(timed) << error.what;
    // The last hundredth of the day: 24 × 360,000 − 1 = 8,639,999.
    EXPECT_EQ(timed->startHundredths, 8'639'999);
    const auto untimed = parseKeyScript("x", error);
    ASSERT_TRUE(untimed);
    // A script without {Start} leaves the optional empty, which keeps "no start given" apart from
    // a start at midnight, 0.
    EXPECT_FALSE(untimed->startHundredths);
}

// The script is a std::string and not a const char* because one case is a single null byte, which
// a C string would cut to nothing. The text in says need only be part of the message.
struct ErrorCase {
    std::string script;
    int line;
    int column;
    const char* says;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << caseName(c.script); }

class ScriptErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScriptErrors, namesLineAndColumn) {
    ScriptError error;
    EXPECT_FALSE(parseKeyScript(GetParam().script, error));
    EXPECT_EQ(error.line, GetParam().line);
    EXPECT_EQ(error.column, GetParam().column);
    EXPECT_NE(error.what.find(GetParam().says), std::string::npos) << error.what;
}

// Columns count characters, so the column after a two-byte é is 2.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Faults, ScriptErrors, ::testing::Values(
    ErrorCase{"Bob\nab{Bogus}",        2, 3, "unknown key name {Bogus}"},
    ErrorCase{"{enter}",               1, 1, "unknown key name {enter}"},
    ErrorCase{"{}",                    1, 1, "unknown key name {}"},
    ErrorCase{"{F13}",                 1, 1, "unknown key name {F13}"},
    ErrorCase{"{F0}",                  1, 1, "unknown key name {F0}"},
    ErrorCase{"{Ctrl+a}",              1, 1, "unknown key name {Ctrl+a}"},
    ErrorCase{"{Waiting}",             1, 1, "unknown key name {Waiting}"},
    ErrorCase{"\xC3\xA9{Esc",          1, 2, "not closed"},
    ErrorCase{"a\n{# no end\n}",       2, 1, "not closed"},
    ErrorCase{"{Wait}",                1, 1, "bad {Wait}"},
    ErrorCase{"{Wait x}",              1, 1, "bad {Wait x}"},
    ErrorCase{"{Wait -1}",             1, 1, "bad {Wait -1}"},
    ErrorCase{"{Wait 1.}",             1, 1, "bad {Wait 1.}"},
    ErrorCase{"{Wait 1e3}",            1, 1, "bad {Wait 1e3}"},
    ErrorCase{"{Wait 86400.01}",       1, 1, "bad {Wait 86400.01}"},
    ErrorCase{"{Wait 99999999999999999999}", 1, 1, "bad {Wait"},
    ErrorCase{"{At}",                  1, 1, "bad {At}"},
    ErrorCase{"{At -2}",               1, 1, "bad {At -2}"},
    ErrorCase{"{At 1000000000}",       1, 1, "bad {At 1000000000}"},
    ErrorCase{"{Attack}",              1, 1, "unknown key name {Attack}"},
    ErrorCase{"{Shown 1,5}",        1, 1, "bad {Shown 1,5}"},
    ErrorCase{"{Check 123}",           1, 1, "bad {Check 123}"},
    ErrorCase{"{BreakAt 5}",           1, 1, "bad {BreakAt 5}"},
    ErrorCase{"{BreakAt 0 1}",         1, 1, "bad {BreakAt 0 1}"},
    ErrorCase{"{BreakAt 5 1 2}",       1, 1, "bad {BreakAt"},
    ErrorCase{"{Ended 256 5 1}",       1, 1, "bad {Ended 256"},
    ErrorCase{"{Ended 0 x 1}",         1, 1, "bad {Ended"},
    ErrorCase{"{Ended 0 5}",           1, 1, "bad {Ended"},
    ErrorCase{"{Check 12345678A}",     1, 1, "bad {Check"},
    ErrorCase{"{Check 1234567G}",      1, 1, "bad {Check"},
    ErrorCase{"{Start 24:00:00}",      1, 1, "bad {Start 24:00:00}"},
    ErrorCase{"{Start 12:00}",         1, 1, "bad {Start"},
    ErrorCase{"a\n{Start 12:00:00}",   2, 1, "{Start} comes once, before the first key"},
    ErrorCase{"{Wait 1}{Start 12:00:00}", 1, 9, "before the first key"},
    ErrorCase{"{Start 12:00:00}{Start 12:00:00}", 1, 17, "comes once"},
    ErrorCase{"{Alt+}",                1, 1, "unknown key name {Alt+}"},
    ErrorCase{"{Alt+ab}",              1, 1, "unknown key name {Alt+ab}"},
    ErrorCase{"ab\xE2\x82\xAC",        1, 3, "U+20AC \xE2\x82\xAC is not in code page 437"},
    ErrorCase{"\xF0\x9F\x98\x80",      1, 1, "U+1F600"},
    ErrorCase{"a\xFF",                 1, 2, "not valid UTF-8"},
    ErrorCase{"a\xC3",                 1, 2, "not valid UTF-8"},
    ErrorCase{"\xC0\xAF",              1, 1, "not valid UTF-8"},
    ErrorCase{"\xED\xA0\x80",          1, 1, "not valid UTF-8"},
    ErrorCase{"a\rb",                  1, 2, "carriage return"},
    ErrorCase{"x\x07",                 1, 2, "control character U+0007"},
    ErrorCase{std::string("\0", 1),     1, 1, "control character U+0000"}
));
// clang-format on

// The script's time, pauses added up, stops at the latest instant: past
// it the script is refused where it gets there, so that no time it makes
// can overflow what is worked out from it (samples, the time of day).
TEST(ScriptTime, endsAtTheLatestInstant) {
    // A single {Wait} may not exceed 86400 s, so getting near the limit by pauses alone takes
    // thousands of them. These come to 999,993,600 s; 6399 s more lands exactly on the latest
    // instant, and 6400 s goes one second past it.
    std::string days;
    for (int i = 0; i < 11'574; ++i) days += "{Wait 86400}";  // 999,993,600 s
    struct Case {
        std::string script;
        int column;  // of the item that goes past; 0 when it is within
    };
    // Reaching 999999999 s is allowed and going past it is not, even by a nanosecond. {At
    // 999999999} is 14 characters long, so the pause after it is refused at column 15. In the
    // fifth case {At 5} does not take the time back, so {Wait 1} still goes past, at 11 + 6 + 1 =
    // 18 columns after days.
    const Case cases[] = {
        {"{At 999999998}{Wait 1}a", 0},
        {"{At 999999999}{Wait 0.5}a", 15},
        {"{Wait 2}{At 999999999}{Shown 999999999}{Wait 0.000000001}", 40},
        {days + "{Wait 6399}{At 5}a", 0},
        {days + "{Wait 6399}{At 5}{Wait 1}a", int(days.size()) + 18},
        {days + "{Wait 6400}a", int(days.size()) + 1},
    };
    for (const Case& c : cases) {
        // The long scripts run to more than 138,000 characters, so a failure shows just the last
        // 40, where the cases differ.
        SCOPED_TRACE(c.script.size() > 80 ? c.script.substr(c.script.size() - 40) : c.script);
        ScriptError error;
        const auto script = parseKeyScript(c.script, error);
        if (c.column == 0) {
            EXPECT_TRUE(script) << error.what;
            continue;
        }
        // The place is read only after the script is known to be refused, since error describes
        // nothing when parsing succeeds.
        ASSERT_FALSE(script);
        EXPECT_EQ(error.line, 1);
        EXPECT_EQ(error.column, c.column);
        EXPECT_NE(error.what.find("past 999999999 seconds"), std::string::npos) << error.what;
    }
}

TEST(ScriptKeysTest, movesTimeOnlyWhenTheNextKeyIsTaken) {
    ScriptError error;
    auto script = parseKeyScript("{Wait 1}a{Wait 0.5}", error);
    ASSERT_TRUE(script);
    VirtualTime time(0);
    ScriptKeys keys(*script, time);
    EXPECT_FALSE(keys.exhausted());
    // Building ScriptKeys and asking whether it is exhausted must not move the clock. The leading
    // pause passes when a is taken.
    EXPECT_EQ(time.now(), 0);
    EXPECT_EQ(keys.nextKey(), ch('a'));
    EXPECT_EQ(time.now(), ticksPerSecond);
    // Exhausted means that no key is left, even though the closing pause of half a second has yet
    // to pass.
    EXPECT_TRUE(keys.exhausted());
    EXPECT_EQ(keys.nextKey(), std::nullopt);
    // Asking for a key that is not there still lets the closing pause pass: 1 s + 0.5 s is three
    // halves of a second.
    EXPECT_EQ(time.now(), ticksPerSecond * 3 / 2);
    // The pause at the end passes once, however often the game asks.
    EXPECT_EQ(keys.nextKey(), std::nullopt);
    EXPECT_EQ(time.now(), ticksPerSecond * 3 / 2);
}

// {At} moves the time on to an instant, never back; {Shown} is taken by
// the first scroll and seen by the next clock reading, whatever scrolls
// come between.
TEST(ScriptKeysTest, takesInstantsWhereTheRecordingTookThem) {
    ScriptError error;
    auto script = parseKeyScript("{Start 00:00:10.00}{At 2}a{At 1}b{Shown 5}{Shown 7}c", error);
    ASSERT_TRUE(script) << error.what;
    VirtualTime time(0);
    ScriptKeys keys(*script, time);
    // ScriptKeys puts the script's {Start} into the clock it is given, here 10 s or 1000
    // hundredths in place of the 0 that VirtualTime began with.
    EXPECT_EQ(time.timeOfDayHundredths(), 1000) << "the script's start";
    EXPECT_EQ(keys.nextKey(), ch('a'));
    EXPECT_EQ(time.now(), 2 * ticksPerSecond);
    EXPECT_EQ(keys.nextKey(), ch('b'));
    EXPECT_EQ(time.now(), 2 * ticksPerSecond) << "an instant already passed";
    // Two scrolls with no clock reading between them take one {Shown}: the time becomes 5 s, not
    // the 7 s of the second one.
    keys.screenScrolling();
    keys.screenScrolling();
    EXPECT_EQ(time.now(), 5 * ticksPerSecond);
    time.sleepUntil(6 * ticksPerSecond);
    // The clock has been read since, so this scroll takes {Shown 7}. The time of day is then the
    // start of 10 s plus 7 s, 1700 hundredths, and not the 6 s that the sleep reached.
    keys.screenScrolling();
    EXPECT_EQ(time.timeOfDayHundredths(), 1700);
    EXPECT_EQ(keys.nextKey(), ch('c'));
}

// A recorded check that the screen does not match is counted, and so is one
// the game went past without waiting; the script plays on either way.
TEST(ScriptKeysTest, countsTheChecksTheScreenDoesNotMatch) {
    ConsoleState screen;
    // The digest is worked out here and written into the script below, so the test does not depend
    // on any particular value of it.
    const std::uint32_t blank = screenDigest(screen);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", blank);
    ScriptError error;
    // The first check should match and the second should not. The third holds the right digest
    // too, but the game goes past it without waiting. The line break after a types an Enter that
    // has to be taken before the second check comes up.
    const std::string text = std::string("{Check ") + hex + "}a\n{Check 00000000}b{Check " + hex + "}c";
    auto script = parseKeyScript(text, error);
    ASSERT_TRUE(script) << error.what;
    VirtualTime time(0);
    ScriptKeys keys(*script, time);
    // This call stands for the game stopping to wait, which is when the next check is compared
    // with the screen. It has to come before the key is taken, or the check would count as passed
    // by.
    keys.screenWaited(screen);
    EXPECT_EQ(keys.mismatches(), 0);
    EXPECT_EQ(keys.nextKey(), ch('a'));
    EXPECT_EQ(keys.nextKey(), enter);
    keys.screenWaited(screen);
    EXPECT_EQ(keys.mismatches(), 1);
    ASSERT_TRUE(keys.firstMismatch());
    EXPECT_EQ(keys.firstMismatch()->line, 2);
    EXPECT_EQ(keys.firstMismatch()->column, 1);
    EXPECT_EQ(keys.nextKey(), ch('b'));
    // No screenWaited came before this key, so the third check was never compared and counts as a
    // mismatch although its digest is right.
    EXPECT_EQ(keys.nextKey(), ch('c')) << "a check passed by";
    EXPECT_EQ(keys.mismatches(), 2);
    EXPECT_EQ(keys.firstMismatch()->line, 2);
}

// Each copy differs from the blank screen in one thing only, so every comparison tests one input
// of the digest. The glyph is changed in the last cell, row 25 and column 80, which a digest that
// stopped short would miss.
TEST(ScriptDigest, changesWithAnyCellTheCursorOrItsShowing) {
    const ConsoleState blank;
    const std::uint32_t d = screenDigest(blank);
    ConsoleState glyph = blank;
    glyph.cell(25, 80).glyph = 'x';
    ConsoleState colour = blank;
    colour.cell(1, 1).attribute = 0x17;
    ConsoleState cursor = blank;
    // Column 81 is one past the last cell, and it must still count as a different cursor position.
    cursor.cursorColumn = 81;
    ConsoleState shown = blank;
    shown.cursorShown = true;
    for (const ConsoleState* s : {&glyph, &colour, &cursor, &shown}) EXPECT_NE(screenDigest(*s), d);
}

// A timing edit that changes only the sound changes the check after it; the
// check after that hears only its own stretch of sound.
TEST(ScriptDigest, coversTheSoundSinceTheCheckBefore) {
    const ConsoleState blank;
    // In order: the kind, the pitch, the length and the start. The cases below each change one of
    // the first four or add a silence.
    const SoundRecord note{SoundKind::Tone, 440, 100, 2048};
    struct Case {
        const char* what;
        SoundRecord record;
        bool silenced;
    };
    CheckDigest reference;
    reference.heard(note);
    // Taking the digest also clears what was heard. That is why the second take, with no sound in
    // between, equals the plain digest of the screen.
    const std::uint32_t heard = reference.take(blank);
    EXPECT_NE(heard, screenDigest(blank));
    EXPECT_EQ(reference.take(blank), screenDigest(blank)) << "nothing heard since";
    for (const Case& c : {Case{"a later start", {SoundKind::Tone, 440, 100, 4096}, false},
                          Case{"a longer note", {SoundKind::Tone, 440, 101, 2048}, false},
                          Case{"another pitch", {SoundKind::Tone, 441, 100, 2048}, false},
                          Case{"a rest", {SoundKind::Rest, 440, 100, 2048}, false},
                          Case{"silenced after it", note, true}}) {
        // Each case needs a fresh CheckDigest, so that only its own record separates the result
        // from the reference.
        CheckDigest d;
        d.heard(c.record);
        // The note itself is unchanged in this case; the silence that follows it must be enough to
        // alter the digest.
        if (c.silenced) d.heardSilence(5000);
        EXPECT_NE(d.take(blank), heard) << c.what;
    }
}

// An instant where a Break cut a sleep short lies between milliseconds: it
// is written so that it reads back as the very tick.
TEST(ScriptWriting, everyInstantReadsBackToTheTick) {
    // A millisecond is 1193.18 ticks, so 1193 and 1194 lie on either side of one. The largest
    // value is the latest instant a script may hold, 999999999 s.
    for (Ticks t : {Ticks{0}, Ticks{1}, Ticks{1193}, Ticks{1194}, ticksPerSecond, ticksPerSecond * 7 + 11931 * 3,
                    Ticks{1193179998806820}, Ticks{123456789012}}) {
        const std::string text = exactSecondsText(t);
        ScriptError error;
        const auto script = parseKeyScript("{At " + text + "}", error);
        ASSERT_TRUE(script) << text << ": " << error.what;
        ASSERT_EQ(script->items().size(), 1u);
        EXPECT_EQ(script->items()[0].ticks, t) << text;
    }
    // An instant on a whole second is written with three decimals and no longer fraction.
    EXPECT_EQ(exactSecondsText(ticksPerSecond * 3), "3.000");
}

// What a recording writes for a key reads back as that key, for every key
// the keyboard can give.
TEST(ScriptWriting, everyKeyReadsBackAsItself) {
    // All 256 bytes are included, also those a script may not hold as they are: a raw control
    // character such as 7 is refused by the parser, so its key has to be written as a construct.
    std::vector<Key> all;
    for (int b = 0; b < 256; ++b) all.push_back(Key::character(static_cast<std::uint8_t>(b)));
    // The loop walks the enumerators by value, so Up has to stay the first special key and Other
    // the last, with no gaps between them. A key added outside that range would go untested.
    for (int n = static_cast<int>(KeyName::Up); n <= static_cast<int>(KeyName::Other); ++n) {
        const auto name = static_cast<KeyName>(n);
        // Two names carry a second value: Function a number from 1 to 12, and Alt a printable
        // ASCII character, 32 to 126. The rest stand alone.
        if (name == KeyName::Function)
            for (std::uint8_t f = 1; f <= 12; ++f) all.push_back(Key::special(name, f));
        else if (name == KeyName::Alt)
            for (std::uint8_t c = 32; c < 127; ++c) all.push_back(Key::special(name, c));
        else
            all.push_back(Key::special(name));
    }
    std::string text;
    // Joining all the keys into one script also tests that the text of one does not run into the
    // next, as a lone opening brace would.
    for (const Key& k : all) text += scriptTextOf(k);
    ScriptError error;
    const auto script = parseKeyScript(text, error);
    ASSERT_TRUE(script) << error.line << ":" << error.column << ": " << error.what;
    std::vector<Key> back;
    // Nothing is filtered by kind here, so a key whose text came back as a pause or a check would
    // make the lists differ.
    for (const ScriptItem& item : script->items()) back.push_back(item.key);
    EXPECT_EQ(back, all);
}

// Instants are kept to the millisecond, never later than the clock said,
// and read back as the very tick.
TEST(ScriptWriting, instantsReadBackToTheTick) {
    for (const Ticks t : {Ticks{0}, Ticks{1}, Ticks{1193}, Ticks{1194}, ticksPerSecond - 1, ticksPerSecond,
                          Ticks{86'400} * ticksPerSecond + 12'345, Ticks{999'999'998} * ticksPerSecond}) {
        // For 1193 ticks the result is 0, because 0.001 s reads back as 1194 after rounding up.
        // For 1194 it is 1194 itself.
        const Ticks whole = wholeMillisecondAtOrBefore(t);
        EXPECT_LE(whole, t);
        // The integer division gives 1193, so the result may lie at most 1193 ticks before t,
        // which is less than a millisecond. Without this bound an answer of 0 for every instant
        // would pass.
        EXPECT_GT(whole + ticksPerSecond / 1000 + 1, t);
        ScriptError error;
        const auto script = parseKeyScript("{At " + secondsText(whole) + "}", error);
        ASSERT_TRUE(script) << secondsText(whole) << ": " << error.what;
        EXPECT_EQ(script->items().at(0).ticks, whole) << secondsText(whole);
    }
}

}  // namespace
}  // namespace gourdfray
