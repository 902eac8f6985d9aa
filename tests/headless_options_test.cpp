// The command line: what each option sets, and the one line a bad one gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/options.h"

namespace gourdfray {
namespace {

// Puts command lines through parseOptions in this process and checks the Options that come back,
// or the error text when none do. Two tables drive the first tests, one of lines that must be
// accepted and one of lines that must be refused; further tests try malformed values, the size
// conversions and the layout of the help text. Every command line goes through parse, which adds
// the program's name as the first argument, so the rows hold only what a user would type after it.
// It works on its own copy of the row, which leaves the tables as they are.
std::optional<Options> parse(std::vector<const char*> args, std::string& error) {
    args.insert(args.begin(), "gourdfray");
    // No null pointer follows the last argument here, unlike the argv that main gets, so the
    // parser has to go by the count. Rows that end on an option still waiting for its value depend
    // on this.
    return parseOptions(static_cast<int>(args.size()), args.data(), error);
}

// A predicate instead of a whole expected Options lets a row check just the fields it is about. A
// failure can't show which field was wrong, so `what` has to identify the row.
struct GoodCase {
    std::vector<const char*> args;
    std::function<bool(const Options&)> holds;
    const char* what;
};

// Start times are counted in hundredths of a second since midnight: 12:00:00.55 is 43,200 s * 100
// + 55 = 4,320,055, and 01:02:03 is 3,723 s, so 372,300. Sizes go by powers of 1024, and 4ull
// keeps 4 << 30 from overflowing an int.
TEST(OptionsTest, setsWhatEachOptionSays) {
    // clang-format off
    const std::vector<GoodCase> cases = {
        {{}, [](const Options& o) {
             // The default volume is a real value, 40, so the number alone can't tell whether the
             // user chose it. That is why later rows check volumeGiven as well, with an explicit 0
             // counting as given.
             return !o.headless && !o.help && !o.version && o.volume == 40 && !o.mute &&
                    !o.audioCheck && !o.fastBanner && o.startHundredths == 0 && o.dumpFile.empty();
         }, "the defaults"},
        {{"--headless", "--keys", "game.keys"},
         [](const Options& o) { return o.headless && o.keysFile == "game.keys"; }, "a headless run"},
        {{"--headless", "--keys", "-"}, [](const Options& o) { return o.keysFile == "-"; },
         "keys from standard input"},
        {{"--headless", "--keys=a b", "--dump=out file"},
         [](const Options& o) { return o.keysFile == "a b" && o.dumpFile == "out file"; }, "--name=value"},
        {{"--headless", "--keys", "k", "--start-time", "12:00:00.55"},
         [](const Options& o) { return o.startHundredths == 4'320'055; }, "a start time"},
        {{"--headless", "--keys", "k", "--start-time", "23:59:59.99"},
         [](const Options& o) { return o.startHundredths == 8'639'999; }, "the last hundredth of a day"},
        {{"--headless", "--keys", "k", "--start-time", "01:02:03"},
         [](const Options& o) { return o.startHundredths == 372'300; }, "a start time without hundredths"},
        {{"--wav", "a.wav", "--sound-log", "s.log"},
         [](const Options& o) { return o.wavFile == "a.wav" && o.soundLogFile == "s.log"; }, "recordings"},
        {{"--volume", "0"}, [](const Options& o) { return o.volume == 0 && o.volumeGiven; }, "volume 0"},
        {{}, [](const Options& o) { return !o.volumeGiven && !o.noSettings; }, "the volume left to the settings"},
        {{"--no-settings"}, [](const Options& o) { return o.noSettings; }, "--no-settings"},
        {{"--volume", "100", "--volume", "7"}, [](const Options& o) { return o.volume == 7; },
         "the last of a repeated option"},
        {{"--mute", "--fast-banner", "--no-type-ahead"},
         [](const Options& o) { return o.mute && o.fastBanner && o.noTypeAhead; }, "the switches"},
        {{"-h"}, [](const Options& o) { return o.help; }, "-h is --help"},
        {{"--help", "--keys", "k"}, [](const Options& o) { return o.help; },
         "--help goes before the rules between options"},
        {{"--version"}, [](const Options& o) { return o.version; }, "--version"},
        {{"--headless", "--keys", "--dump"},
         [](const Options& o) { return o.keysFile == "--dump"; }, "a value is the next word as it is"},
        {{"--headless", "--keys", "k"},
         [](const Options& o) { return o.maxOutputBytes == 4ull << 30; }, "the output bound's default"},
        {{"--headless", "--keys", "k", "--max-output", "1"},
         [](const Options& o) { return o.maxOutputBytes == 1; }, "a bound in bytes"},
        {{"--headless", "--keys", "k", "--max-output=500K"},
         [](const Options& o) { return o.maxOutputBytes == 500 * 1024; }, "a bound in K"},
        {{"--headless", "--keys", "k", "--max-output", "3M"},
         [](const Options& o) { return o.maxOutputBytes == 3 << 20; }, "a bound in M"},
        {{"--headless", "--keys", "k", "--max-output", "1024G"},
         [](const Options& o) { return o.maxOutputBytes == 1ull << 40; }, "the largest bound"},
    };
    // clang-format on
    for (const GoodCase& c : cases) {
        std::string error;
        const auto o = parse(c.args, error);
        // ASSERT, because the next line dereferences the optional. A refused row therefore ends
        // the whole test, and the rows after it are not tried.
        ASSERT_TRUE(o) << c.what << ": " << error;
        EXPECT_TRUE(c.holds(*o)) << c.what;
    }
}

// `says` need only occur somewhere in the error, and it labels the row when a check fails.
struct BadCase {
    std::vector<const char*> args;
    const char* says;
};

// Rows about a value or a clash carry a valid --headless --keys k where needed, so that no other
// rule refuses them first. Control bytes in an echoed argument must come out as \x and two hex
// digits.
TEST(OptionsTest, refusesABadCommandLineWithOneLine) {
    // clang-format off
    const std::vector<BadCase> cases = {
        {{"--frob"},                                 "unknown option --frob"},
        {{"-x"},                                     "unknown option -x"},
        {{"--window", "--terminal"},                 "--window and --terminal do not go together"},
        {{"--png", "shots"},                         "--png works only with --headless"},
        {{"game.keys"},                              "unexpected argument game.keys"},
        {{"\n"},                                     "unexpected argument \\x0A"},
        {{"--x\x1b[2J"},                             "unknown option --x\\x1B[2J"},
        {{"--headless"},                             "--headless needs --keys"},
        {{"--keys", "k"},                            "--keys works only with --headless"},
        {{"--dump", "d"},                            "--dump works only with --headless"},
        {{"--max-output", "1M"},                     "--max-output works only with --headless"},
        {{"--start-time", "12:00:00.00"},            "--start-time works only with --headless"},
        {{"--headless", "--keys"},                   "--keys needs a file name"},
        {{"--headless", "--keys="},                  "--keys needs a file name"},
        {{"--wav"},                                  "--wav needs a file name"},
        {{"--sound-log="},                           "--sound-log needs a file name"},
        {{"--headless", "--keys", "k", "--dump"},    "--dump needs a file name"},
        {{"--mute=1"},                               "--mute takes no value"},
        {{"--headless", "--keys", "k", "--audio-check"}, "--audio-check does not go with --headless"},
        {{"--audio-check", "--mute"},                "--audio-check plays a scale to be heard; it does not go with --mute"},
        {{"--replay", "r.keys", "--headless"},       "--replay and --headless do not go together"},
        {{"--headless", "--keys", "k", "--replay", "r.keys"}, "--replay and --headless do not go together"},
        {{"--no-settings=yes"},                      "--no-settings takes no value"},
    };
    // clang-format on
    for (const BadCase& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.args, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The message has no newline even at its end. The row whose argument is itself a newline
        // would fail here if it were echoed raw.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(OptionsTest, refusesBadValues) {
    // Fields have exactly two digits and stay below 24, 60 and 60. Hundredths may be left out, but
    // .5 and .555 are refused, not padded or rounded.
    const std::vector<const char*> times = {"24:00:00.00", "12:60:00.00", "12:00:60.00", "1:00:00.00",
                                            "12:00:00.5",  "12:00:00.555", "12-00-00.00", "",
                                            "ab:cd:ef.gh"};
    for (const char* t : times) {
        std::string error;
        EXPECT_FALSE(parse({"--headless", "--keys", "k", "--start-time", t}, error)) << t;
        EXPECT_NE(error.find("--start-time needs a time of day"), std::string::npos) << t;
    }
    // "4O" ends in the letter O, not a zero.
    const std::vector<const char*> volumes = {"101", "-1", "", "4O", "1000", "+5", "50%"};
    for (const char* v : volumes) {
        std::string error;
        EXPECT_FALSE(parse({"--volume", v}, error)) << v;
        EXPECT_NE(error.find("--volume needs a whole number from 0 to 100"), std::string::npos) << v;
    }
    // The limit is 1024G, or 1,099,511,627,776 bytes; the plain number here is one byte more. The
    // last entry times 2^30 doesn't fit in 64 bits, so it must be refused and not wrap round to a
    // size that looks valid.
    const std::vector<const char*> sizes = {"0", "0K", "", "K", "1025G", "1099511627777", "12k", "1.5G",
                                            "-1", "1T", "99999999999999G"};
    for (const char* v : sizes) {
        std::string error;
        EXPECT_FALSE(parse({"--headless", "--keys", "k", "--max-output", v}, error)) << v;
        EXPECT_NE(error.find("--max-output needs a size"), std::string::npos) << v;
    }
    // A unit is used only when it divides the size evenly: 1536 is one and a half K and stays in
    // bytes, while 2048 becomes 2K. Each text must also parse back to the same number.
    for (const auto& [bytes, shown] : {std::pair{1ull << 32, "4G"}, std::pair{3ull << 20, "3M"},
                                       std::pair{1536ull, "1536"}, std::pair{2048ull, "2K"}}) {
        EXPECT_EQ(sizeText(bytes), shown);
        EXPECT_EQ(parseSize(shown), bytes);
    }
    std::string error;
    // An option that is the last word has no value to take; only the refusal is checked here.
    EXPECT_FALSE(parse({"--headless", "--keys", "k", "--start-time"}, error));
    EXPECT_FALSE(parse({"--volume"}, error));
}

TEST(OptionsTest, helpNamesEveryOption) {
    const std::string help = helpText();
    // This list is kept by hand, so a new option is checked only once it is added. The placeholder
    // after a name is part of the text looked for.
    for (const char* option : {"--headless", "--keys FILE", "--start-time HH:MM:SS.hh", "--dump FILE",
                               "--wav FILE", "--sound-log FILE", "--volume 0-100", "--mute",
                               "--audio-check", "--fast-banner", "--help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    std::size_t start = 0;
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        // At most 80 bytes, not counting the newline. The walk relies on the text ending in a
        // newline, which brings start to help.size() and ends the loop.
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
        start = end + 1;
    }
}

}  // namespace
}  // namespace gourdfray
