// gourdfray --audio-check for a player who hears nothing: what it says when
// no driver can play, with the audio libraries kept quiet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/program.h"

namespace gourdfray {
namespace {

using testing::ProgramTest;
using testing::Ran;

// No driver at all, or one that starts and then cannot open its device (the
// disk driver, told to write where nothing can be written).
TEST_F(ProgramTest, TheAudioCheckSaysWhyEachDriverFailedAndThatTheGamePlaysOn) {
    const std::string unwritable = (dir / "no" / "such" / "folder.raw").string();
    // Under LeakSanitizer: ALSA keeps a little memory of its own when it is
    // tried and fails; that is the library's, not the program's.
    ::setenv("LSAN_OPTIONS", ("print_suppressions=0:suppressions=" + file("lsan.supp", "leak:libasound.so\n")).c_str(), 1);
    for (const char* driver : {"no-such-driver", "disk"}) {
        SCOPED_TRACE(driver);
        ::setenv("SDL_AUDIODRIVER", driver, 1);
        ::setenv("SDL_DISKAUDIOFILE", unwritable.c_str(), 1);
        const Ran ran = run({"--audio-check"});
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.err, "") << "the audio libraries' own messages are kept off";
        for (const std::string& says : {std::string("No sound: "),
                                       "(SDL_AUDIODRIVER=" + std::string(driver) + " chose that driver.)",
                                       std::string("tried on its own:"),
                                       std::string("The game still plays without sound, at the same pace."),
                                       std::string("aplay -l"), std::string("pactl info")})
            EXPECT_NE(ran.out.find(says), std::string::npos) << says << "\n" << ran.out;

        // One line a driver, each with its own answer; never the silent ones.
        const std::size_t list = ran.out.find("tried on its own:");
        ASSERT_NE(list, std::string::npos);
        std::istringstream lines(ran.out.substr(list));
        std::string line;
        std::getline(lines, line);
        int drivers = 0;
        while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
            ++drivers;
            const std::string name = line.substr(2, line.find(':') - 2);
            EXPECT_NE(name, "dummy");
            EXPECT_NE(name, "disk");
            EXPECT_EQ(line.find("folder.raw"), std::string::npos) << "the first failure again: " << line;
        }
        EXPECT_GT(drivers, 0) << ran.out;
    }
    ::unsetenv("LSAN_OPTIONS");
}

TEST_F(ProgramTest, TheAudioCheckRefusesMute) {
    const Ran ran = run({"--audio-check", "--mute"});
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, "gourdfray: --audio-check plays a scale to be heard; it does not go with --mute\n");
    EXPECT_EQ(ran.out, "");
}

}  // namespace
}  // namespace gourdfray
