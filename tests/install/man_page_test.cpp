// The manual page's OPTIONS and --help name the same options, in the same
// words: each entry of the page opens with the line --help gives it. The
// guide's table of the command line names the same options too.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "platform/options.h"

namespace gourdfray::testing {
namespace {

using OptionWords = std::map<std::string, std::string>;  // "--keys FILE" -> "the key script ..."

// Breaks at any run of blanks or line ends and drops the outer ones: "  a   b " gives "a b". Texts
// wrapped at different places can then be compared.
std::string collapseBlanks(const std::string& text) {
    std::istringstream words(text);
    std::string out;
    for (std::string w; words >> w;) out += (out.empty() ? "" : " ") + w;
    return out;
}

// "  --dump FILE             where ...", continued on lines indented further.
OptionWords helpOptions(const std::string& help) {
    OptionWords options;
    std::string current;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) == 0) {
            // Two blanks in a row end the tag; single ones belong to it. In "  -h, --help
            // show" the gap is at 12 and the tag is the 10 characters from 2. With no gap, npos -
            // 2 is still beyond the line's end, so substr takes the rest.
            const auto gap = line.find("  ", 2);
            current = line.substr(2, gap - 2);
            options[current] = gap == std::string::npos ? "" : collapseBlanks(line.substr(gap));
        } else if (!current.empty() && line.rfind("          ", 0) == 0) {
            options[current] = collapseBlanks(options[current] + " " + line);
        } else {
            // Other lines, blank ones included, close the entry, so that the closing paragraph of
            // --help is not added to the last option.
            current.clear();
        }
    }
    return options;
}

// The words a roff line prints: font macros joined as the reader sees them,
// escapes for minus, quotes and fonts undone.
std::string roffText(const std::string& line) {
    // Works in two passes: a macro line is first reduced to its joined arguments, then the escapes
    // are undone in the text that results.
    std::string text = line;
    if (!line.empty() && line[0] == '.') {
        const auto space = line.find(' ');
        const std::string macro = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
        std::vector<std::string> args;
        std::string arg;
        bool quoted = false;
        for (std::size_t i = space == std::string::npos ? line.size() : space + 1; i < line.size(); ++i) {
            const char ch = line[i];
            // Quotes are dropped but keep the blanks between them: .BI \-\-keys " FILE" has a
            // second argument that starts with a blank, so the two run together as \-\-keys FILE.
            if (ch == '"') {
                quoted = !quoted;
            } else if (ch == ' ' && !quoted) {
                if (!arg.empty()) args.push_back(arg);
                arg.clear();
            } else {
                arg += ch;
            }
        }
        if (!arg.empty()) args.push_back(arg);
        // .B and .I print their words apart; the alternating ones run them together.
        const bool apart = macro == "B" || macro == "I";
        text.clear();
        for (const std::string& a : args) text += (apart && !text.empty() ? " " : "") + a;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        // Each branch must leave i on the last character of its escape, for the loop to step past
        // it: \fB moves one further, to the B, and \(aq two, to the q. \& prints nothing, and an
        // escape not named here prints the character after the backslash.
        const char next = text[++i];
        if (next == '-') out += '-';
        else if (next == 'e') out += '\\';
        else if (next == 'f') ++i;  // a one-letter font
        else if (next == '(' && text.compare(i + 1, 2, "aq") == 0) out += '\'', i += 2;
        else if (next != '&') out += next;
    }
    return out;
}

// The entries of the page's OPTIONS: after .TP, the tag line, then its text
// up to the next paragraph.
OptionWords manOptions(const std::string& page) {
    OptionWords options;
    std::istringstream lines(page);
    bool inOptions = false;
    std::string tag;
    bool tagNext = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH", 0) == 0) {
            inOptions = line == ".SH OPTIONS";
            tag.clear();
            continue;
        }
        // Comment lines are passed over before the tag is looked for, so one between .TP and its
        // tag is not taken for the tag.
        if (!inOptions || line.rfind(".\\\"", 0) == 0) continue;
        if (line == ".TP") {
            tagNext = true;
        } else if (tagNext) {
            tag = roffText(line);
            // Creates the entry even if no text follows, so an option without a description is
            // still compared.
            options[tag];
            tagNext = false;
        } else if (line == ".PP" || line == ".IP" || line == ".RS") {
            tag.clear();
        } else if (!tag.empty()) {
            // Lines with a font macro inside the text come here too: "the time", ".I of" and "day"
            // join to "the time of day".
            options[tag] = collapseBlanks(options[tag] + " " + roffText(line));
        }
    }
    return options;
}

// Tries the two readers on small made-up texts, so that a failure of the next test alone points to
// the documents and not to the reading.
TEST(ManPageTest, readsOptionsTheWayTheyAreWritten) {
    // clang-format off
    const std::string help =
        "Usage: gourdfray [OPTION]...\n"
        "\n"
        "  --keys FILE             the key script (-: standard input)\n"
        "  --start-time HH:MM:SS.hh  the time of day\n"
        "                          (default 00:00:00.00)\n"
        "  -h, --help              show this help and stop\n"
        "\n"
        "Exit status: 0 after QUIT\n";
    const std::string page =
        ".SH DESCRIPTION\n"
        ".TP\n.B \\-\\-elsewhere\nnot an option of this section\n"
        ".SH OPTIONS\n"
        ".TP\n.BI \\-\\-keys \" FILE\"\nthe key script (\\-: standard input)\n"
        ".TP\n.BI \\-\\-start\\-time \" HH:MM:SS.hh\"\nthe time\n.I of\nday (default 00:00:00.00); more\n"
        ".TP\n.BR \\-h \", \" \\-\\-help\nshow \\fBthis\\fR help and stop\n"
        ".PP\nafter the list\n"
        ".SH EXIT STATUS\n";
    // clang-format on
    const OptionWords expected = {
        {"--keys FILE", "the key script (-: standard input)"},
        {"--start-time HH:MM:SS.hh", "the time of day (default 00:00:00.00)"},
        {"-h, --help", "show this help and stop"},
    };
    EXPECT_EQ(helpOptions(help), expected);
    OptionWords fromPage = expected;
    fromPage["--start-time HH:MM:SS.hh"] += "; more";
    EXPECT_EQ(manOptions(page), fromPage);
}

TEST(ManPageTest, listsEveryOptionOfHelpInItsWordsAndNoOther) {
    const OptionWords help = helpOptions(helpText());
    const OptionWords man = manOptions(fileText(GOURDFRAY_SOURCE_DIR "/doc/gourdfray.6.in"));
    ASSERT_FALSE(help.empty());
    for (const auto& [tag, words] : help) {
        const auto entry = man.find(tag);
        if (entry == man.end()) {
            ADD_FAILURE() << "--help lists " << tag << " but the man page does not";
            continue;
        }
        // The page may say more, after the words of --help.
        const std::string& said = entry->second;
        // The words of --help must end where a word ends on the page: "show this help" is not met
        // by "show this helpful text", while "(default 00:00:00.00); more" passes, as a semicolon
        // follows. The cast keeps isalnum defined for bytes above 127.
        const bool more = said.size() > words.size() && std::isalnum(static_cast<unsigned char>(said[words.size()]));
        EXPECT_TRUE(said.compare(0, words.size(), words) == 0 && !more)
            << tag << "\n  --help:   " << words << "\n  man page: " << said;
    }
    for (const auto& [tag, words] : man)
        EXPECT_TRUE(help.count(tag)) << "the man page lists " << tag << " but --help does not";
}

// The options a text names: its words that open with a dash and a letter.
std::set<std::string> optionNames(const std::string& text) {
    std::set<std::string> names;
    std::string word;
    // Runs one step past the end, with a blank in place of a character, so that a word at the very
    // end is closed as well.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char ch = i < text.size() ? text[i] : ' ';
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '-') {
            word += ch;
            continue;
        }
        // Counts the leading dashes, then asks for a letter behind them: --keys and -h are names,
        // while a lone -, the range 0-100 and -5 are not.
        const std::size_t dashes = word.rfind("--", 0) == 0 ? 2 : word.rfind('-', 0) == 0 ? 1 : 0;
        if (dashes && word.size() > dashes && std::isalpha(static_cast<unsigned char>(word[dashes]))) names.insert(word);
        word.clear();
    }
    return names;
}

std::set<std::string> helpOptionNames(const std::string& help) {
    std::set<std::string> names;
    // Takes the tags alone, as a description may mention other options. The tag "-h, --help" gives
    // two names.
    for (const auto& [tag, words] : helpOptions(help)) names.merge(optionNames(tag));
    return names;
}

// The options in the first column of the table under "## Command line": its
// `code` spans, where the prose may name other options in passing.
std::set<std::string> guideOptionNames(const std::string& guide) {
    std::set<std::string> names;
    std::istringstream lines(guide);
    bool inSection = false;
    for (std::string line; std::getline(lines, line);) {
        // "### Sound" does not match, its third character being #, so subsections stay inside; the
        // next "## " heading ends the section.
        if (line.rfind("## ", 0) == 0) inSection = line == "## Command line";
        // The rule below the table's header, |---|---|, has no blank after its first bar and is
        // passed over with the prose.
        if (!inSection || line.rfind("| ", 0) != 0) continue;
        const std::string cell = line.substr(0, line.find(" |", 1));
        for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
            const std::size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) break;
            names.merge(optionNames(cell.substr(open + 1, close - open - 1)));
            // Moves on to the closing backtick, so that the loop's next search starts behind it;
            // otherwise the closing one would open the next span.
            open = close;
        }
    }
    return names;
}

// The sample puts options where the reader must not take them: --elsewhere and --window in other
// sections, --mute in prose, --dump in the second column. --volume, under a ### heading, must be
// found.
TEST(GuideTest, readsTheOptionsOfTheCommandLineTable) {
    // clang-format off
    const std::string guide =
        "## Play\n"
        "| `--elsewhere` | not the command line's table |\n"
        "## Command line\n"
        "Use `--mute` or the table:\n"
        "| Option | What it does |\n"
        "|---|---|\n"
        "| (none) | play |\n"
        "| `--headless --keys FILE` | play with no terminal (`-`: standard input; see `--dump`) |\n"
        "| `--video-from SECONDS`, `--video-to SECONDS` | the part shown |\n"
        "| `-h`, `--help`, `--version` | say so and stop |\n"
        "### Sound\n"
        "| `--volume 0-100` | loudness |\n"
        "## Window\n"
        "| `--window` | another table |\n";
    // clang-format on
    const std::set<std::string> expected = {"--headless", "--keys", "--video-from", "--video-to",
                                            "-h", "--help", "--version", "--volume"};
    EXPECT_EQ(guideOptionNames(guide), expected);
}

TEST(GuideTest, listsEveryOptionOfHelpAndNoOther) {
    const std::set<std::string> help = helpOptionNames(helpText());
    const std::set<std::string> guide = guideOptionNames(fileText(GOURDFRAY_SOURCE_DIR "/doc/guide.md"));
    ASSERT_FALSE(help.empty());
    for (const std::string& name : help)
        EXPECT_TRUE(guide.count(name)) << "--help lists " << name << " but the guide's command line does not";
    for (const std::string& name : guide)
        EXPECT_TRUE(help.count(name)) << "the guide's command line lists " << name << " but --help does not";
}

}  // namespace
}  // namespace gourdfray::testing
