// A sound output that keeps, with every record, the screen as it stood when
// the record was queued: what the player saw while that sound was heard.
#pragma once

#include <vector>

#include "support/fixture.h"

namespace gourdfray::testing {

struct Heard {
    SoundRecord record;
    ConsoleState screen;
};

class ScreenAtSound final : public SoundOutput {
public:
    void play(const SoundRecord& r) override { heard.push_back({r, snapshotConsole()}); }
    void silence(Ticks) override {}
    std::vector<Heard> heard;
};

class SoundScreenTest : public ConsoleTest {
protected:
    ScreenAtSound screenAtSound;
    void SetUp() override {
        ConsoleTest::SetUp();
        installHost({&keys, &time, &display, &screenAtSound});
    }
    const std::vector<Heard>& heard() const { return screenAtSound.heard; }
    // Starts over as a new run from this time of day: the clock at 0,
    // nothing queued, nothing heard.
    void freshRunAt(std::int32_t hundredths) {
        resetSound();
        time = VirtualTime{hundredths};
        screenAtSound.heard.clear();
    }
};

}  // namespace gourdfray::testing
