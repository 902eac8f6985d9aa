// Key scripts: what each construct types, and where a bad one is caught.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/headless/key_script.h"

namespace gourdfray {
namespace {

constexpr Key enter = Key::character(13);
constexpr Key ch(char c) { return Key::character(static_cast<std::uint8_t>(c)); }

// Case names for the test list: the script with anything but letters, digits
// and blanks as _.
std::string caseName(std::string_view script) {
    std::string name;
    for (char c : script) name += std::isalnum(static_cast<unsigned char>(c)) || c == ' ' ? c : '_';
    return name;
}

struct TypedCase {
    const char* script;
    std::vector<Key> keys;
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << caseName(c.script); }

class ScriptTyping : public ::testing::TestWithParam<TypedCase> {};

TEST_P(ScriptTyping, typesTheKeys) {
    ScriptError error;
    const auto script = parseKeyScript(GetParam().script, error);
    ASSERT_TRUE(script) << error.line << ":" << error.column << ": " << error.what;
    std::vector<Key> keys;
    for (const ScriptKey& k : script->keys) keys.push_back(k.key);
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
    TypedCase{"a{# a comment, with {braces and Enter}b", {ch('a'), ch('b')}},
    TypedCase{"{Wait 1}x{Wait 0.25}",  {ch('x')}},
    // Outside ASCII: the code page 437 byte of the glyph.
    TypedCase{"\xC3\xA9\xE2\x96\x88\xE2\x98\xBB\xC2\xA0", {Key::character(0x82), Key::character(0xDB),
                                                          Key::character(2), Key::character(0xFF)}},
    // An editor's byte-order mark types nothing.
    TypedCase{"\xEF\xBB\xBFq", {ch('q')}}
));
// clang-format on

struct WaitCase {
    const char* script;
    std::vector<Ticks> waitsBefore;
    Ticks waitAtEnd;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << caseName(c.script); }

class ScriptWaits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(ScriptWaits, waitsBeforeTheNextKey) {
    ScriptError error;
    const auto script = parseKeyScript(GetParam().script, error);
    ASSERT_TRUE(script) << error.what;
    std::vector<Ticks> waits;
    for (const ScriptKey& k : script->keys) waits.push_back(k.waitBefore);
    EXPECT_EQ(waits, GetParam().waitsBefore);
    EXPECT_EQ(script->waitAtEnd, GetParam().waitAtEnd);
}

// A fraction of a tick rounds up, so that 0.01 s moves the time of day on by
// a hundredth.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Seconds, ScriptWaits, ::testing::Values(
    WaitCase{"{Wait 2}a",                 {2 * ticksPerSecond},             0},
    WaitCase{"{Wait 0.5}a",               {596'590},                         0},
    WaitCase{"{Wait 0.01}a",              {11'932},                          0},
    WaitCase{"{Wait 1}{Wait  0.5 }ab",    {1'789'770, 0},                    0},
    WaitCase{"a{Wait 0}b{Wait 3}",        {0, 0},                            3 * ticksPerSecond},
    WaitCase{"{Wait 86400}a",             {86'400 * ticksPerSecond},        0},
    WaitCase{"{Wait 0.000000001}a",       {1},                               0}
));
// clang-format on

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

TEST(ScriptKeysTest, movesTimeOnlyWhenTheNextKeyIsTaken) {
    ScriptError error;
    auto script = parseKeyScript("{Wait 1}a{Wait 0.5}", error);
    ASSERT_TRUE(script);
    VirtualTime time(0);
    ScriptKeys keys(*script, time);
    EXPECT_FALSE(keys.exhausted());
    EXPECT_EQ(time.now(), 0);
    EXPECT_EQ(keys.nextKey(), ch('a'));
    EXPECT_EQ(time.now(), ticksPerSecond);
    EXPECT_TRUE(keys.exhausted());
    EXPECT_EQ(keys.nextKey(), std::nullopt);
    EXPECT_EQ(time.now(), ticksPerSecond * 3 / 2);
    // The pause at the end passes once, however often the game asks.
    EXPECT_EQ(keys.nextKey(), std::nullopt);
    EXPECT_EQ(time.now(), ticksPerSecond * 3 / 2);
}

}  // namespace
}  // namespace gourdfray
