// tone on the virtual time line: lengths, refusals and the busy rule.
#include <cmath>
#include <limits>

#include "support/fixture.h"

namespace gourdfray::testing {
namespace {

constexpr Ticks count(Ticks n) { return n * ticksPerCount; }

using ToneTest = ConsoleTest;

TEST_F(ToneTest, DurationsBecomeWholeCounts) {
    struct Row {
        float durationTicks;
        std::uint32_t counts;
    };
    // The durations the game uses, and the limit at the top.
    constexpr Row rows[] = {{0.1f, 3},  {0.2f, 6},   {0.3f, 10},  {0.4f, 13},  {0.5f, 16},
                            {0.6f, 19}, {0.8f, 27},  {1.0f, 33},  {2.0f, 66},  {7.0f, 231},
                            {0.25f, 9},  {0.75f, 24},  // 5.5 and 16.5 units: halves to even
                            {2978.0f, 65'535},       {65'535.0f, 65'535}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.durationTicks);
        sound.records.clear();
        resetSound();
        tone(440, row.durationTicks);
        ASSERT_EQ(sound.records.size(), 1u);
        EXPECT_EQ(sound.records[0].lengthCounts, row.counts);
        EXPECT_EQ(sound.records[0].kind, SoundKind::Tone);
        EXPECT_EQ(sound.records[0].frequencyHz, 440);
    }
}

TEST_F(ToneTest, ADurationThatRoundsToNoUnitsQueuesNothing) {
    tone(440, 0.01f);
    tone(440, 0.02f);  // 0.44 units
    tone(440, 0.0227f);  // 0.4994 units
    EXPECT_TRUE(sound.records.empty());
    EXPECT_EQ(time.now(), 0);
}

TEST_F(ToneTest, RefusesWhatTheGameNeverAsks) {
    struct Row {
        int frequencyHz;
        float durationTicks;
        const char* named;
    };
    const Row rows[] = {
        {1, 1.0f, "frequency 1"},         {36, 1.0f, "frequency 36"},
        {-1, 1.0f, "frequency -1"},       {32'768, 1.0f, "frequency 32768"},
        {440, -0.1f, "tone(440, -0.1): the duration"},
        {440, 65'535.5f, "65535.5): the duration"},
        {440, std::numeric_limits<float>::quiet_NaN(), "the duration"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.named);
        try {
            tone(row.frequencyHz, row.durationTicks);
            ADD_FAILURE() << "accepted";
        } catch (const ProgrammingError& e) {
            EXPECT_NE(std::string(e.what()).find("tone("), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(row.named), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(sound.records.empty());
    // The edges of the range are fine.
    tone(37, 0.1f);
    tone(32'767, 0.1f);
    EXPECT_EQ(sound.records.size(), 2u);
}

TEST_F(ToneTest, SecondToneIsReleasedOneCountBeforeTheFirstEndsAndJoinsIt) {
    tone(440, 1);
    EXPECT_EQ(time.now(), 0);  // the first returns at once
    time.advance(count(2));    // a drawing step
    tone(440, 1);
    EXPECT_EQ(time.now(), count(32));
    ASSERT_EQ(sound.records.size(), 2u);
    EXPECT_EQ(sound.records[0].start, 0);
    EXPECT_EQ(sound.records[1].start, count(33));
}

TEST_F(ToneTest, ACallWithinOneCountQueuesBehindWithoutWaiting) {
    tone(440, 1);
    tone(440, 1);  // released at count 32
    tone(440, 1);  // one tone waiting, the sounding one in its last count: not busy
    EXPECT_EQ(time.now(), count(32));
    ASSERT_EQ(sound.records.size(), 3u);
    EXPECT_EQ(sound.records[2].start, count(66));
    // Now two are waiting: the next call is held until the second is nearly over.
    tone(440, 1);
    EXPECT_EQ(time.now(), count(65));
    EXPECT_EQ(sound.records[3].start, count(99));
}

TEST_F(ToneTest, ASlowCallerSeesEachToneStartWhenQueued) {
    for (int i = 0; i < 3; ++i) {
        const Ticks queuedAt = time.now();
        tone(1000, 0.1f);
        EXPECT_EQ(time.now(), queuedAt);
        EXPECT_EQ(sound.records.back().start, queuedAt);
        time.advance(count(5) + 17);  // slower than the 3-count tone
    }
}

TEST_F(ToneTest, SilenceIsPacedLikeASoundingTone) {
    tone(0, 1);
    time.advance(count(1));
    tone(0, 1);
    EXPECT_EQ(time.now(), count(32));
    ASSERT_EQ(sound.records.size(), 2u);
    EXPECT_EQ(sound.records[0].kind, SoundKind::Rest);
    EXPECT_EQ(sound.records[0].frequencyHz, 0);
    EXPECT_EQ(sound.records[0].lengthCounts, 33u);
    EXPECT_EQ(sound.records[1].start, count(33));
}

TEST_F(ToneTest, StoppingEmptiesTheScheduleAndSilencesTheOutput) {
    struct Row {
        const char* how;
        void (*stop)();
    };
    const Row rows[] = {{"stopSound", [] { stopSound(); }},
                        {"a duration of 0", [] { tone(440, 0.0f); }}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        resetSound();
        sound.records.clear();
        sound.silencedAt.clear();
        const Ticks t0 = time.now();
        tone(440, 7);
        tone(440, 7);  // waits, and leaves one queued
        const Ticks stoppedAt = time.now();
        row.stop();
        EXPECT_EQ(sound.silencedAt, std::vector<Ticks>{stoppedAt});
        // Nothing is left to wait for: the next tone starts now.
        tone(440, 1);
        EXPECT_EQ(time.now(), stoppedAt);
        EXPECT_EQ(sound.records.back().start, stoppedAt);
        EXPECT_EQ(stoppedAt, t0 + count(230));
        time.advance(count(500));
    }
}

TEST_F(ToneTest, EndProgramSilencesTheSpeaker) {
    tone(440, 7);
    EXPECT_THROW(endProgram(), ProgramEnd);
    EXPECT_EQ(sound.silencedAt.size(), 1u);
}

TEST_F(ToneTest, PacesTheSameWithNoSoundOutput) {
    installHost({&keys, &time, &display, nullptr});
    tone(440, 1);
    tone(440, 1);
    EXPECT_EQ(time.now(), count(32));
}

}  // namespace
}  // namespace gourdfray::testing
