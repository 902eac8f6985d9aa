// Whether a terminal can show the game: TERM, its terminfo entry's cursor
// addressing, and the locale's character set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/terminal/terminal_check.h"
#include "support/fake_environment.h"

namespace gourdfray {
namespace {

// A compiled terminfo entry (the 16-bit format, or the 32-bit one of
// ncurses 6) with `strings` string capabilities, cup among them or not.
std::string entry(bool wide, int strings, bool withCup) {
    std::string e;
    // Low byte first, as the format stores its shorts. Masking turns -1 into FF FF, the mark of an
    // absent capability, and 0432 (0x11A) into 1A 01.
    auto put16 = [&](int v) {
        e += static_cast<char>(v & 0xFF);
        e += static_cast<char>((v >> 8) & 0xFF);
    };
    const std::string names = "test|a terminal";
    // Six shorts make a 12-byte header: the magic number, which tells a reader how wide the
    // numbers are, then the section sizes in file order. The name size counts its NUL, so 15
    // characters give 16.
    put16(wide ? 01036 : 0432);
    put16(static_cast<int>(names.size()) + 1);
    put16(3);  // booleans
    put16(2);  // numbers
    put16(strings);
    put16(8);  // string table
    e += names;
    e += '\0';
    e += std::string(3, '\1');
    // Numbers must begin at an even offset: 12 bytes of header, 16 of names and 3 booleans make
    // 31, so one byte of padding follows.
    if (e.size() % 2) e += '\0';
    // A wide entry spends four bytes a number, so its string offsets begin at byte 40 instead of
    // 36. Read as the 16-bit format, it would have cup looked up at byte 56, which here is string
    // 8 and absent.
    for (int i = 0; i < 2; ++i) e += std::string(wide ? 4 : 2, '\x50');
    // Capabilities are known by position, and cup is string 10. Its offset 0 is the start of the
    // string table. With only 5 strings the loop ends before it, so withCup then changes nothing.
    for (int i = 0; i < strings; ++i) put16(i == 10 && withCup ? 0 : -1);
    e += "\x1b[%d;%dH";
    return e;
}

TEST(TerminalCheck, ReadsCursorAddressingFromATerminfoEntry) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<bool> cup;
    };
    const std::vector<Case> cases = {
        {"16-bit with cup", entry(false, 20, true), true},
        {"32-bit with cup", entry(true, 20, true), true},
        {"without cup", entry(false, 20, false), false},
        {"too few strings to have it", entry(false, 5, true), false},
        {"not an entry", "hello, world", std::nullopt},
        {"cut short", entry(false, 20, true).substr(0, 30), std::nullopt},
    };
    // The optional keeps two outcomes apart: false is a readable entry without cup, nullopt is no
    // whole entry. The cut at 30 bytes falls inside the booleans, after a valid header.
    for (const Case& c : cases) EXPECT_EQ(entryHasCursorAddressing(c.bytes), c.cup) << c.what;
}

TEST(TerminalCheck, TheSystemsDumbTerminalCannotAndXtermCan) {
    for (const auto& [term, can] : {std::pair{"dumb", false}, std::pair{"xterm", true}}) {
        const std::optional<std::string> e = findTerminfoEntry(term);
        // GTEST_SKIP returns from the test, so a missing entry also leaves any later name
        // unchecked.
        if (!e) GTEST_SKIP() << "no terminfo entry for " << term << " on this system";
        EXPECT_EQ(entryHasCursorAddressing(*e), can) << term;
    }
}

TEST(TerminalCheck, SaysWhatIsNeededAndWhatWasFound) {
    const std::optional<std::string> cannot = entry(false, 20, false), can = entry(false, 20, true);
    // A row's says need only occur in the message: the full wording is pinned once for each kind
    // of problem, and the other rows give the part that differs.
    struct Case {
        const char* term;
        const char* codeset;
        std::optional<std::string> entry;
        const char* says;  // nullptr: the game can be shown
    };
    const std::vector<Case> cases = {
        {"xterm-256color", "UTF-8", can, nullptr},
        {"linux", "UTF-8", can, nullptr},
        {"xterm-kitty", "UTF-8", std::nullopt, nullptr},  // no entry here: taken at its word
        {nullptr, "UTF-8", std::nullopt, "the game needs a terminal that can move its cursor (such as xterm or linux), but TERM is not set"},
        {"", "UTF-8", std::nullopt, "but TERM is not set"},
        {"dumb", "UTF-8", std::nullopt, "but TERM is dumb"},
        {"glass", "UTF-8", cannot, "but TERM is glass, which cannot"},
        {"xterm", "ANSI_X3.4-1968", can,
         "the game needs a UTF-8 locale (such as C.UTF-8), but the character set is ANSI_X3.4-1968; try LANG=C.UTF-8"},
        {"linux", "ISO-8859-1", can, "but the character set is ISO-8859-1"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> problem = terminalProblem(c.term, c.codeset, c.entry);
        if (!c.says) {
            EXPECT_FALSE(problem) << *problem;
            continue;
        }
        ASSERT_TRUE(problem) << (c.term ? c.term : "unset");
        EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
        EXPECT_EQ(problem->find('\n'), std::string::npos);
    }
}

// The advice names the variable that decides the character set: LC_ALL
// over LC_CTYPE over LANG; telling LANG to a user whose LC_ALL overrides it
// would not help.
TEST(TerminalCheck, TheLocaleAdviceNamesTheVariableThatDecides) {
    struct Case {
        std::map<std::string, std::string> environment;
        const char* advice;
    };
    const std::vector<Case> cases = {
        {{{"LC_ALL", "POSIX"}, {"LANG", "C.UTF-8"}}, "LC_ALL=POSIX decides it; try LC_ALL=C.UTF-8"},
        {{{"LC_ALL", ""}, {"LC_CTYPE", "C"}, {"LANG", "C.UTF-8"}}, "LC_CTYPE=C decides it; try LC_CTYPE=C.UTF-8"},
        {{{"LC_CTYPE", ""}, {"LANG", "C"}}, "LANG=C decides it; try LANG=C.UTF-8"},
        {{}, "LANG is not set; try LANG=C.UTF-8"},
    };
    for (const Case& c : cases) {
        // Replacing the whole map keeps one row's variables out of the next. An empty value counts
        // as unset: in the second row LC_ALL="" leaves the decision to LC_CTYPE.
        gourdfray::testing::fakeVariables = c.environment;
        EXPECT_EQ(localeAdvice(gourdfray::testing::fakeVariable), c.advice);
    }
    // The fourth argument takes the place of the "try LANG=C.UTF-8" that the three-argument call
    // ends with for the same codeset.
    EXPECT_EQ(terminalProblem("xterm", "ANSI_X3.4-1968", entry(false, 20, true), "LC_ALL=POSIX decides it; try LC_ALL=C.UTF-8"),
              "the game needs a UTF-8 locale (such as C.UTF-8), but the character set is ANSI_X3.4-1968; LC_ALL=POSIX "
              "decides it; try LC_ALL=C.UTF-8");
}

}  // namespace
}  // namespace gourdfray
