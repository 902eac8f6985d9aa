// The speaker: the renderer anchored to the clock, on a simulated device
// whose clock drifts, and the threaded SDL output on SDL's dummy driver.
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "platform/audio/speaker.h"
#include "platform/realtime/key_queue.h"
#include "platform/realtime/sound_keys.h"

namespace gourdfray {
namespace {

struct Queued {
    Ticks queuedAt;
    SoundRecord record;
};

// Bursts of tones played as the game plays them (each queued one count
// before the one ahead of it ends), with silences between them.
std::vector<Queued> gameLikeSchedule(int bursts, Ticks burstTicks, Ticks silenceTicks) {
    std::vector<Queued> out;
    Ticks t = ticksPerSecond / 10;
    constexpr int hz[] = {262, 330, 392, 523, 1000, 9000, 37, 2960};
    for (int b = 0; b < bursts; ++b) {
        const Ticks burstEnd = t + burstTicks;
        bool first = true;
        for (int i = 0; t < burstEnd; ++i) {
            const std::uint32_t counts = 3 + 7 * (i % 5);  // 5 to 67 ms
            const SoundRecord r{i % 4 == 3 ? SoundKind::Rest : SoundKind::Tone, i % 4 == 3 ? 0 : hz[i % 8],
                                counts, t};
            out.push_back({first ? t : t - ticksPerCount, r});
            first = false;
            t = r.end();
        }
        t += silenceTicks;
    }
    return out;
}

TEST(AnchoredRendererTest, FollowsTheClockOnADriftingDeviceWithoutMissingASample) {
    for (double deviceFast : {-0.003, 0.0, 0.003}) {
        SCOPED_TRACE(deviceFast);
        const auto schedule = gameLikeSchedule(5, 3 * ticksPerSecond, ticksPerSecond);
        const std::int64_t lastSample = sampleAt(schedule.back().record.end()) + 2 * outputRateHz / 10;

        // The same schedule rendered in one go, for comparison.
        SquareRenderer offline(40);
        for (const Queued& q : schedule) offline.add(q.record);
        std::vector<std::int16_t> expected(static_cast<std::size_t>(lastSample));
        offline.render(expected.data(), expected.size());

        AnchoredRenderer device(40);
        std::size_t next = 0;
        std::vector<std::int16_t> buffer(speakerBufferSamples);
        // For the first record of each burst: how long after its start it is
        // heard, in samples, once it comes out of the device.
        std::vector<double> burstLatency;
        std::size_t burstsPending = 0;
        std::vector<std::int64_t> burstStarts;
        for (const Queued& q : schedule)
            if (q.queuedAt == q.record.start) burstStarts.push_back(sampleAt(q.record.start));
        std::int64_t compared = 0;
        std::int64_t continuesAt = 0;
        for (long k = 0;; ++k) {
            // The device asks for a buffer every 5 ms of its own clock.
            const double seconds = k * double(speakerBufferSamples) / outputRateHz / (1.0 + deviceFast);
            const auto now = static_cast<Ticks>(seconds * ticksPerSecond);
            if (sampleAt(now) > lastSample + speakerLatencySamples) break;
            while (next < schedule.size() && schedule[next].queuedAt <= now)
                device.renderer.add(schedule[next++].record);
            device.fill(buffer.data(), buffer.size(), now);
            const std::int64_t from = device.lastBufferStart;
            // The output jumps only within silence: what it skips or plays
            // twice is silent.
            for (std::int64_t at = std::min(from, continuesAt); at < std::max(from, continuesAt); ++at)
                if (at >= 0 && at < lastSample) {
                    ASSERT_EQ(expected[std::size_t(at)], 0) << "jump over " << at;
                }
            continuesAt = from + std::int64_t(buffer.size());
            for (std::size_t i = 0; i < buffer.size(); ++i) {
                const std::int64_t at = from + std::int64_t(i);
                if (burstsPending < burstStarts.size() && at == burstStarts[burstsPending]) {
                    // This buffer plays from `now` on, one sample per 1/48,000 s of the device.
                    const double heard = double(sampleAt(now)) + double(i) / (1.0 + deviceFast);
                    burstLatency.push_back(heard - double(at));
                    ++burstsPending;
                }
                if (at < 0 || at >= lastSample) continue;
                ASSERT_EQ(buffer[i], expected[static_cast<std::size_t>(at)]) << "sample " << at;
                ++compared;
            }
        }
        EXPECT_EQ(device.counts.lateRecords, 0u);
        EXPECT_EQ(device.counts.shortSamples, 0u);
        // Every sample of the schedule went out, exactly as rendered in one go.
        EXPECT_GE(compared, sampleAt(schedule.back().record.end()) - sampleAt(schedule.front().record.start));
        // Each burst is heard the same small latency after it was due: the
        // drift of one burst is forgotten in the silence after it.
        ASSERT_EQ(burstLatency.size(), 5u);
        for (double lag : burstLatency) {
            EXPECT_GE(lag, speakerLatencySamples - 1.0);
            EXPECT_LE(lag, speakerLatencySamples + 1.0);
        }
    }
}

TEST(AnchoredRendererTest, CatchesUpWithADeviceThatFallsFarBehind) {
    // A device 5% slow through three seconds of sound with no rest in it
    // would lag 150 ms.
    std::vector<Queued> schedule;
    for (Ticks t = ticksPerSecond / 10; t < 3 * ticksPerSecond;) {
        const SoundRecord r{SoundKind::Tone, 440, 10, t};
        schedule.push_back({schedule.empty() ? t : t - ticksPerCount, r});
        t = r.end();
    }
    AnchoredRenderer device(40);
    std::vector<std::int16_t> buffer(speakerBufferSamples);
    std::size_t next = 0;
    std::int64_t worstLag = 0;
    for (long k = 0; k < 800; ++k) {
        const auto now = static_cast<Ticks>(k * double(speakerBufferSamples) / outputRateHz / 0.95 * ticksPerSecond);
        while (next < schedule.size() && schedule[next].queuedAt <= now) device.renderer.add(schedule[next++].record);
        device.fill(buffer.data(), buffer.size(), now);
        worstLag = std::max(worstLag, device.counts.latestLagSamples);
    }
    EXPECT_GT(device.counts.skippedSamples, 0u);
    EXPECT_LE(worstLag, 2 * speakerLatencySamples + speakerBufferSamples);
    EXPECT_EQ(device.counts.lateRecords, 0u);
}

// The threaded output on SDL's dummy driver, which needs no device. Runs
// under ThreadSanitizer as well (ctest -R Threaded).
class SpeakerThreadedTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    // Waits for the audio thread, which runs at its own pace; the limit is
    // only there so that a broken output fails instead of hanging.
    template <typename Done>
    static bool waitFor(Done done) {
        for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    }
};

TEST_F(SpeakerThreadedTest, PlaysTheScheduleBehindTheClock) {
    RealTime clock;
    Speaker speaker(clock, 40);
    ASSERT_TRUE(speaker.opened()) << speaker.why();
    EXPECT_EQ(speaker.driverName(), "dummy");
    EXPECT_EQ(speaker.deviceRateHz(), outputRateHz);

    Ticks t = clock.now() + ticksPerSecond / 20;
    const Ticks first = t;
    for (int i = 0; i < 30; ++i) {
        const SoundRecord r{SoundKind::Tone, 400 + 50 * i, 20, t};
        speaker.play(r);
        t = r.end();
    }
    const Ticks end = t;
    ASSERT_TRUE(waitFor([&] { return clock.now() > end + ticksPerSecond / 10; }));
    ASSERT_TRUE(waitFor([&] { return speaker.counts().samplesRendered > 0; }));
    const SpeakerCounts c = speaker.counts();
    EXPECT_EQ(c.recordsTaken, 30u);
    EXPECT_EQ(c.recordsDropped, 0u);
    EXPECT_EQ(c.lateRecords, 0u);
    EXPECT_GT(c.soundingSamples, 0u);
    EXPECT_LE(c.soundingSamples, std::uint64_t(sampleAt(end) - sampleAt(first)));
}

TEST_F(SpeakerThreadedTest, TheGameNeverWaitsForTheAudioThread) {
    RealTime clock;
    Speaker speaker(clock, 40);
    ASSERT_TRUE(speaker.opened()) << speaker.why();
    // Far more records than the ring holds, handed over in one go: each is
    // either taken or dropped, and play always returns.
    constexpr std::uint64_t handed = 5000;
    Ticks t = clock.now();
    for (std::uint64_t i = 0; i < handed; ++i) {
        const SoundRecord r{SoundKind::Tone, 440, 3, t};
        speaker.play(r);
        t = r.end();
    }
    speaker.silence(clock.now());
    ASSERT_TRUE(waitFor([&] {
        const SpeakerCounts c = speaker.counts();
        return c.recordsTaken + c.recordsDropped == handed;
    })) << speaker.counts().recordsTaken << " taken, " << speaker.counts().recordsDropped << " dropped, "
        << speaker.counts().callbacks << " callbacks";
    EXPECT_GT(speaker.counts().recordsTaken, 0u);
}

TEST(SpeakerLevel, ScalesEverySampleByTheLevel) {
    struct Case {
        int level;
        std::int16_t in, out;
    };
    for (const Case c : {Case{100, 24575, 24575}, Case{40, 24575, 9830}, Case{40, -24575, -9830},
                         Case{0, 24575, 0}, Case{10, -3, 0}, Case{50, -32768, -16384}}) {
        std::int16_t samples[3] = {c.in, c.in, c.in};
        scaleToLevel(samples, 2, c.level);
        EXPECT_EQ(samples[0], c.out) << c.level << " " << c.in;
        EXPECT_EQ(samples[1], c.out);
        EXPECT_EQ(samples[2], c.in) << "only the n samples asked for";
    }
}

// The sound keys turn the speaker while it plays: its level is what the
// audio thread scales the next buffer by.
TEST_F(SpeakerThreadedTest, TheLevelFollowsTheVolumeAndTheMute) {
    RealTime clock;
    Speaker speaker(clock, 40);
    ASSERT_TRUE(speaker.opened()) << speaker.why();
    EXPECT_EQ(speaker.level(), 40);
    speaker.setMuted(true);
    EXPECT_EQ(speaker.level(), 0);
    speaker.setVolume(70);
    EXPECT_EQ(speaker.level(), 0) << "muted stays muted";
    speaker.setMuted(false);
    EXPECT_EQ(speaker.level(), 70);
    speaker.setVolume(130);
    EXPECT_EQ(speaker.level(), 100);
    speaker.setVolume(-5);
    EXPECT_EQ(speaker.level(), 0);
}

// Alt+M, Alt+- and Alt+= pressed on the keyboard reach the speaker's level.
TEST_F(SpeakerThreadedTest, TheSoundKeysTurnTheSpeaker) {
    RealTime clock;
    Speaker speaker(clock, 40);
    ASSERT_TRUE(speaker.opened()) << speaker.why();
    SoundKeys sound({40, false}, [&](const SoundSetting& s) { speaker.apply(s); });
    KeyQueue keys(true, {[&](const Key& k) { return sound.take(k); }, {}});
    const auto alt = [](char c) { return Key::special(KeyName::Alt, static_cast<std::uint8_t>(c)); };
    struct Step {
        char key;
        int level;
    };
    for (const Step step : {Step{'-', 30}, Step{'-', 20}, Step{'m', 0}, Step{'=', 0}, Step{'m', 30}, Step{'=', 40}}) {
        keys.push({alt(step.key)});
        EXPECT_EQ(speaker.level(), step.level) << "after Alt+" << step.key;
    }
    EXPECT_EQ(keys.waitingKeys(), 0u);
}

TEST_F(SpeakerThreadedTest, NoDriverMeansNoSpeakerAndNoCrash) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    RealTime clock;
    Options options;
    std::string why;
    EXPECT_EQ(openSpeaker(options, clock, &why), nullptr);
    EXPECT_FALSE(why.empty());
    options.mute = true;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(openSpeaker(options, clock, &why), nullptr);
    EXPECT_NE(why.find("mute"), std::string::npos);
}

}  // namespace
}  // namespace gourdfray
