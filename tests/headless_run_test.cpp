// Headless runs: exit statuses and dumps, in-process and through the built
// program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/exit_status.h"
#include "platform/headless/headless.h"
#include "platform/recording/script_parser.h"
#include "support/program.h"

namespace gourdfray {
namespace {

// Passing 0 to rfind tests only the start of each line, so a screen row that merely contains the
// word "screen " is not taken for a header. Rows start with "|" in the dump.
std::vector<std::string> screenHeaders(const std::string& dump) {
    std::vector<std::string> headers;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("screen ", 0) == 0) headers.push_back(line);
    return headers;
}

// A script that does not parse is recorded as a failure without ending the test. The caller then
// gets an empty script, so the empty optional is never dereferenced.
KeyScript script(const char* text) {
    ScriptError error;
    auto s = parseKeyScript(text, error);
    EXPECT_TRUE(s) << error.what;
    return s ? *s : KeyScript{};
}

// The number of waits decides how a run ends: three keys reach endProgram, while two leave the
// third waitKey with nothing to take.
void threeKeys() {
    clearScreen();
    printText("press");
    waitKey();
    waitKey();
    waitKey();
    endProgram();
}

// The text is printed before the bad locate, so that a test can tell whether the dump kept what
// was on the screen when the fault came.
void outOfRange() {
    printText("drawn so far");
    locate(26, 1);
}

// A game that comes back without calling endProgram, which playHeadless is expected to report as a
// fault.
void returns() {}

// Each of the three keys answers one wait, which gives three "key" screens, and endProgram gives
// the "end" screen. The script has no pauses and the start is 0, so every header shows
// 00:00:00.00.
TEST(PlayHeadlessTest, endsWithTheStatusOfTheEnd) {
    std::ostringstream dump;
    EXPECT_EQ(playHeadless(script("abc"), 0, dump, nullptr, threeKeys), exitStatusEnded);
    EXPECT_EQ(screenHeaders(dump.str()),
              (std::vector<std::string>{"screen 1 key 00:00:00.00", "screen 2 key 00:00:00.00",
                                        "screen 3 key 00:00:00.00", "screen 4 end 00:00:00.00"}));
}

// The wait the script has no key for is dumped once, as the end; the pauses
// pass as the next key is taken.
TEST(PlayHeadlessTest, aScriptThatRunsOutEndsWithStatus3) {
    std::ostringstream dump;
    // The start is in hundredths of a second: 4,320,000 is 12 hours. Screen 2 is dumped before b
    // is taken, so it still shows 12:00:00.00. The pause of 2.5 s passes with b and the last 1 s
    // at the third wait, which gives 12:00:03.50.
    EXPECT_EQ(playHeadless(script("a{Wait 2.5}b{Wait 1}"), 4'320'000, dump, nullptr, threeKeys),
              exitStatusScriptUsedUp);
    EXPECT_EQ(screenHeaders(dump.str()),
              (std::vector<std::string>{"screen 1 key 12:00:00.00", "screen 2 key 12:00:00.00",
                                        "screen 3 end 12:00:03.50"}));
    EXPECT_NE(dump.str().find("|press "), std::string::npos);
}

TEST(PlayHeadlessTest, aFaultEndsWithStatus4AndTheScreenSoFar) {
    std::ostringstream dump;
    ::testing::internal::CaptureStderr();
    // The script can be empty because the fault comes before the game waits for a key. The screen
    // at the fault is dumped as the end screen, hence the single header.
    EXPECT_EQ(playHeadless(script(""), 0, dump, nullptr, outOfRange), exitStatusFault);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("gourdfray: locate: row 26"), std::string::npos) << errors;
    EXPECT_EQ(screenHeaders(dump.str()), (std::vector<std::string>{"screen 1 end 00:00:00.00"}));
    EXPECT_NE(dump.str().find("|drawn so far "), std::string::npos);

    ::testing::internal::CaptureStderr();
    // This run writes to the same stream as the one before, so the checks on that run's headers
    // and text have to come before this call.
    EXPECT_EQ(playHeadless(script(""), 0, dump, nullptr, returns), exitStatusFault);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("returned"), std::string::npos);
}

TEST(PlayHeadlessTest, startsEachRunFromAFreshConsole) {
    std::ostringstream first, second;
    playHeadless(script("a{Wait 1}"), 0, first, nullptr, threeKeys);
    // These calls change the console after the first run has finished. The whole dumps are
    // compared, not just the headers, so state carried over into anything the dump prints would
    // show.
    setColour(4, 1);
    printText("left over");
    playHeadless(script("a{Wait 1}"), 0, second, nullptr, threeKeys);
    EXPECT_EQ(first.str(), second.str());
}

using testing::ProgramTest;
using testing::Ran;

TEST_F(ProgramTest, refusesABadScriptWithItsPlaceAndRunsNothing) {
    const std::string keys = file("bad.keys", "Bob\nred{Bogus}\n");
    const std::string dump = (dir / "dump").string();
    const Ran ran = run({"--headless", "--keys", keys, "--dump", dump});
    EXPECT_EQ(ran.status, exitStatusBadInput);
    // The word "red" fills columns 1 to 3 of the second line, so the brace that opens {Bogus} is
    // at 2:4.
    EXPECT_EQ(ran.err, "gourdfray: " + keys + ":2:4: unknown key name {Bogus}\n");
    EXPECT_EQ(ran.out, "");
    // The script has to be parsed before the dump file is opened, or a refused run would leave an
    // empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dump));
}

TEST_F(ProgramTest, refusesFilesItCannotUseBeforeAnythingRuns) {
    const std::string keys = file("game.keys", "quit\n");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // All of these end with the same status, so the text in says is what shows that a run was
    // refused for the intended reason.
    const std::vector<Case> cases = {
        {{"--headless", "--keys", (dir / "missing.keys").string()}, "cannot read the key script"},
        {{"--headless", "--keys", dir.string()}, "cannot read the key script"},
        {{"--headless", "--keys", keys, "--dump", (dir / "no" / "dump").string()},
         "cannot write the dump file"},
        {{"--headless", "--keys", keys, "--dump", keys}, "are the same file"},
        {{"--headless", "--keys", keys, "--volume", "200"}, "--volume needs a whole number"},
        {{"--keys", keys}, "--keys works only with --headless"},
    };
    for (const Case& c : cases) {
        const Ran ran = run(c.args);
        EXPECT_EQ(ran.status, exitStatusBadInput) << c.says;
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
        // Exactly one newline means one message: the refusal is not followed by a second
        // complaint.
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
        EXPECT_EQ(ran.out, "") << c.says;
    }
    // One case names the key script as the dump file too. Opening it for writing before comparing
    // the two would have emptied the script.
    EXPECT_EQ(contents(keys), "quit\n");
}

TEST_F(ProgramTest, answersHelpAndVersion) {
    const Ran help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
    const Ran version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // GOURDFRAY_VERSION has to be a string literal, since it is joined to its neighbours at
    // compile time.
    EXPECT_EQ(version.out, "gourdfray " GOURDFRAY_VERSION "\n");
}

// --version and a headless game load none of the window's libraries (SDL2,
// libX11 and all they bring): the window opens them when it runs. The
// dynamic loader names every file it loads on standard error.
TEST_F(ProgramTest, aHeadlessRunLoadsNoneOfTheWindowsLibraries) {
#ifndef GOURDFRAY_LIBRARIES_AT_RUN_TIME
    // GTEST_SKIP returns from the test, so in such a build the environment is left alone and no
    // program is run.
    GTEST_SKIP() << "this build links SDL2 and libX11";
#endif
    ::setenv("LD_DEBUG", "files", 1);
    // LD_DEBUG is set in this process for the programs it starts to inherit. It has to be unset
    // again afterwards, because other tests compare standard error word for word.
    const std::vector<std::vector<std::string>> runs = {
        {"--version"}, {"--headless", "--keys", file("game.keys", "quit\n"), "--dump", "/dev/null"}};
    for (const auto& args : runs) {
        const Ran ran = run(args);
        EXPECT_EQ(ran.status, exitStatusEnded) << args.front();
        // Finding libstdc++ proves that the loader really is reporting. Without that, the absence
        // of the window's libraries below would prove nothing.
        EXPECT_NE(ran.err.find("file=libstdc++.so.6"), std::string::npos) << "the loader's words:\n" << ran.err;
        for (const char* library : {"libSDL2", "libX11", "libxcb"})
            EXPECT_EQ(ran.err.find(library), std::string::npos) << args.front() << " loads " << library;
    }
    ::unsetenv("LD_DEBUG");
}

TEST_F(ProgramTest, withoutATerminalPointsToHeadlessRuns) {
    const Ran ran = run({});
    EXPECT_EQ(ran.status, exitStatusBadInput);
    EXPECT_EQ(ran.err, "gourdfray: the game needs a terminal; see --help for --headless\n");
}

// Quitting and running out at the next prompt both end with one screen at the
// name prompt and the end screen; only the status tells them apart.
TEST_F(ProgramTest, endsAtQuitWithStatus0AndWhenTheScriptRunsOutWith3) {
    struct Case {
        const char* keys;
        int status;
        const char* endShows;
        const char* err;
    };
    // In the first case the typed word stays visible after the name prompt. In the second, Bob
    // answers that prompt and the run stops at the colour prompt with nothing typed.
    const std::vector<Case> cases = {
        {"quit\n", exitStatusEnded, "What is your bean's name? quit", ""},
        {"Bob\n", exitStatusScriptUsedUp, "What colour is your bean? ",
         "gourdfray: the key script ran out while the game waited for a line at screen 2 of the dump (the end screen)\n"},
    };
    for (const Case& c : cases) {
        // Without --dump the screens come on standard output, apart from the messages on standard
        // error.
        const Ran ran = run({"--headless", "--keys", file("game.keys", c.keys)});
        EXPECT_EQ(ran.status, c.status) << c.keys << ran.err;
        EXPECT_EQ(ran.err, c.err);
        const auto headers = screenHeaders(ran.out);
        ASSERT_EQ(headers.size(), 2u) << c.keys;
        // The 14 and 13 characters compared stop just before the time of day, which these runs do
        // not set.
        EXPECT_EQ(headers[0].substr(0, 14), "screen 1 line ");
        EXPECT_EQ(headers[1].substr(0, 13), "screen 2 end ");
        // The search starts at the header of the end screen, so the same words on screen 1 do not
        // count.
        EXPECT_NE(ran.out.find(c.endShows, ran.out.find("screen 2 end")), std::string::npos) << c.keys;
    }
}

TEST_F(ProgramTest, aScriptThatRunsOutAtAKeyWaitSaysSo) {
    // Bob and blue answer the two line prompts, screens 1 and 2, so the script runs out at the key
    // wait that follows. The message has to say "a key" here, not "a line".
    const Ran ran = run({"--headless", "--keys", file("game.keys", "Bob\nblue\n"), "--dump", (dir / "d").string()});
    EXPECT_EQ(ran.status, exitStatusScriptUsedUp);
    EXPECT_EQ(ran.err,
              "gourdfray: the key script ran out while the game waited for a key at screen 3 of the dump (the end screen)\n");
}

TEST_F(ProgramTest, readsTheScriptFromStandardInputAndDumpsToAFile) {
    const std::string dump = (dir / "game.dump").string();
    // The name - stands for standard input, which run takes from the file given as its second
    // argument.
    const Ran ran = run({"--headless", "--keys", "-", "--dump", dump}, file("stdin.keys", "exit\n"));
    EXPECT_EQ(ran.status, exitStatusEnded) << ran.err;
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(screenHeaders(contents(dump)).size(), 2u);
}

// A whole fight: the blanks roll every turn until one side falls, and the
// rest of them go before quit at the next name prompt.
TEST_F(ProgramTest, theSameScriptGivesTheSameDumpEveryTime) {
    const std::string keys = file("game.keys", "Bob\nblue\n{Wait 0.37}" + std::string(240, ' ') + "quit\n");
    // The start time is fixed because every header prints the time of day, and the dumps are
    // compared byte for byte.
    const std::vector<std::string> args = {"--headless", "--keys", keys, "--start-time", "12:34:56.78"};
    const Ran first = run(args);
    const Ran second = run(args);
    EXPECT_EQ(first.status, exitStatusEnded) << first.err;
    EXPECT_EQ(second.status, exitStatusEnded) << second.err;
    // More than ten screens show that a fight really was played, so the comparison below is not
    // between two dumps that stopped at a prompt.
    EXPECT_GT(screenHeaders(first.out).size(), 10u);
    EXPECT_EQ(first.out, second.out);
}

// {Check} holds the sound since the check before: a timing edit that moves a
// tone but changes no screen is told like a screen edit, and a headless run
// with --record writes the edited script again with checks that hold.
TEST_F(ProgramTest, aTimingEditIsToldAndRecordingItAgainSignsIt) {
    const std::string fight = std::string(GOURDFRAY_EXAMPLES) + "/whole-fight.keys";
    const std::string signedKeys = (dir / "signed.keys").string();
    Ran ran = run({"--headless", "--keys", fight, "--record", signedKeys, "--dump", (dir / "fight.dump").string()});
    ASSERT_EQ(ran.status, exitStatusEnded) << ran.err;
    const std::string screens = contents(dir / "fight.dump");
    // Playing the recording back with nothing on standard error means that every check in it held.
    // The screens must also match those of the run that recorded it.
    ran = run({"--headless", "--keys", signedKeys});
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out, screens);

    // Two thousandths before the key after the eighth wait: the tone that key
    // rolls starts later, and the dice and every screen stay as they were.
    std::string text = contents(signedKeys);
    std::size_t at = 0;
    // Each search starts one past the brace found before, so after eight rounds at lies just
    // inside the eighth {Check}. A failed search would give npos + 1, which wraps to 0 and starts
    // again from the top, so the example needs at least eight checks.
    for (int check = 0; check < 8; ++check) at = text.find("{Check ", at) + 1;
    text.insert(text.find('}', at) + 1, "{Wait 0.002}");
    const std::string edited = file("edited.keys", text);
    ran = run({"--headless", "--keys", edited});
    EXPECT_EQ(ran.status, exitStatusEnded);
    ASSERT_EQ(ran.out, screens) << "an edit of the sound alone";
    EXPECT_NE(ran.err.find("edited.keys:3:"), std::string::npos) << ran.err;
    // Only one check differs because each digest covers just the sound since the check before it.
    EXPECT_NE(ran.err.find("is not the one recorded here (1 check differs)"), std::string::npos) << ran.err;

    const std::string resigned = (dir / "resigned.keys").string();
    // The edited script still carries the old digest, so this run is there only for the new
    // recording; its dump is thrown away.
    ran = run({"--headless", "--keys", edited, "--record", resigned, "--dump", "/dev/null"});
    EXPECT_EQ(ran.status, exitStatusEnded);
    ran = run({"--headless", "--keys", resigned});
    EXPECT_EQ(ran.status, exitStatusEnded);
    EXPECT_EQ(ran.err, "") << "signed again";
    EXPECT_EQ(ran.out, screens);
    EXPECT_NE(contents(resigned).find("{Wait 0.002}"), std::string::npos) << "the edit is kept";
}

}  // namespace
}  // namespace gourdfray
