// The sound log and the fan-out.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/audio/audio.h"
#include "support/fixture.h"
#include "support/private_dir.h"

namespace gourdfray::testing {
namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using SoundLogTest = ConsoleTest;

TEST_F(SoundLogTest, OneLinePerRecordInCountsSinceTheStart) {
    const testing::PrivateDir dir;
    const std::string path = dir.file("sound.log");
    std::string error;
    std::vector<std::unique_ptr<SoundOutput>> outputs;
    outputs.push_back(openSoundLog(path, error));
    ASSERT_TRUE(outputs[0]) << error;
    // Forwards to the fixture's keeper too: the fan-out feeds both.
    struct Forward final : SoundOutput {
        SoundOutput& to;
        explicit Forward(SoundOutput& t) : to(t) {}
        void play(const SoundRecord& r) override { to.play(r); }
        void silence(Ticks at) override { to.silence(at); }
        void bell(Ticks at) override { bells.push_back(at); }
        std::vector<Ticks> bells;
    };
    auto forward = std::make_unique<Forward>(sound);
    const std::vector<Ticks>& bells = forward->bells;
    outputs.push_back(std::move(forward));
    auto both = fanOut(std::move(outputs));
    installHost({&keys, &time, &display, both.get()});

    tone(440, 1);
    both->bell(time.now());  // the keyboard's, beside the schedule
    tone(0, 1);          // waits until count 32, starts at 33
    playMusic("o2 c");   // T120 L4: 175 and 25 units; returns at count 65, as the rest ends
    time.advance(ticksPerSecond);  // the player has stopped
    time.advance(1024);            // half a count
    tone(37, 0.1f);
    stopSound();
    installHost({&keys, &time, &display, &sound});
    EXPECT_EQ(bells, std::vector<Ticks>{0});
    both.reset();

    const Ticks late = 65 * ticksPerCount + ticksPerSecond + 1024;
    char lateStart[32];
    std::snprintf(lateStart, sizeof lateStart, "%.3f", double(late) / ticksPerCount);
    EXPECT_EQ(fileText(path), "0 33 tone 440\n"
                              "0 58.261 bell 800\n"
                              "33 33 rest 0\n"
                              "66 262 tone 262\n"
                              "328 37 gap 0\n" +
                                  std::string(lateStart) + " 3 tone 37\n");
    EXPECT_EQ(sound.records.size(), 5u);
    EXPECT_EQ(sound.silencedAt.size(), 1u);
    std::remove(path.c_str());
}

TEST(FanOutTest, NoOutputsLeaveNoOutputAndOneIsPassedThrough) {
    EXPECT_EQ(fanOut({}), nullptr);
    std::vector<std::unique_ptr<SoundOutput>> one;
    auto keeper = std::make_unique<KeepingSound>();
    SoundOutput* raw = keeper.get();
    one.push_back(std::move(keeper));
    one.push_back(nullptr);  // an output that could not be opened
    EXPECT_EQ(fanOut(std::move(one)).get(), raw);
}

}  // namespace
}  // namespace gourdfray::testing
