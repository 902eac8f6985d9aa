// The speaker: the renderer anchored to the clock, on a simulated device
// whose clock drifts, and the threaded SDL output on SDL's dummy driver.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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

// Tones played as the game plays them, each queued one count before the one
// ahead of it ends, with no silence between them: by turns a low and a high
// pitch, so that every boundary shows in the samples, 5 to 113 ms long.
std::vector<Queued> unbrokenTones(Ticks from, Ticks length) {
    std::vector<Queued> out;
    Ticks t = from;
    for (int i = 0; t < from + length; ++i) {
        const SoundRecord r{SoundKind::Tone, i % 2 ? 3000 : 1500, std::uint32_t(3 + (i * 7) % 64), t};
        out.push_back({out.empty() ? t : t - ticksPerCount, r});
        t = r.end();
    }
    return out;
}

// What a simulated device played: its samples, and for each the moment it
// was heard, in samples of the steady clock.
struct DeviceRun {
    std::vector<std::int16_t> out;
    std::vector<double> heardAt;
    SpeakerCounts counts;
};

// A device whose clock runs `deviceFast` fast (-0.005: 0.5% slow) asks for
// a buffer every 5 ms of its own time, from the start until `until`;
// optionally it stops for `stallTicks` at `stallAt`.
DeviceRun playOnDevice(const std::vector<Queued>& schedule, double deviceFast, Ticks until,
                       Ticks stallAt = 0, Ticks stallTicks = 0) {
    AnchoredRenderer device(40);
    DeviceRun run;
    std::vector<std::int16_t> buffer(speakerBufferSamples);
    std::size_t next = 0;
    const double rate = outputRateHz * (1.0 + deviceFast);
    for (long k = 0;; ++k) {
        double seconds = k * double(speakerBufferSamples) / rate;
        if (stallTicks > 0 && seconds * ticksPerSecond >= double(stallAt)) seconds += double(stallTicks) / ticksPerSecond;
        const auto now = static_cast<Ticks>(seconds * ticksPerSecond);
        if (now > until) break;
        while (next < schedule.size() && schedule[next].queuedAt <= now) device.renderer.add(schedule[next++].record);
        device.fill(buffer.data(), buffer.size(), now);
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            run.out.push_back(buffer[i]);
            run.heardAt.push_back(seconds * outputRateHz + double(i) * outputRateHz / rate);
        }
    }
    run.counts = device.counts;
    return run;
}

// Where the samples change between the low and the high pitch (at the
// middle of the half cycle that shows it, so within a third of a
// millisecond), in samples from the start.
std::vector<double> pitchChanges(const std::vector<std::int16_t>& out) {
    std::vector<double> crossings;
    std::size_t p = 0;  // the last sample that was not zero
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == 0) continue;
        const double a = out[p], b = out[i];
        if ((a < 0) != (b < 0) && a != 0) crossings.push_back(double(p) + double(i - p) * a / (a - b));
        p = i;
    }
    std::vector<double> changes;
    bool wasLow = true;
    for (std::size_t j = 1; j < crossings.size(); ++j) {
        const double halfCycle = crossings[j] - crossings[j - 1];
        if (halfCycle > 40) {  // silence between: a new run starts low
            wasLow = true;
            continue;
        }
        const bool low = halfCycle > 12;  // 1,500 Hz: 16 samples, 3,000 Hz: 8
        if (low != wasLow) changes.push_back(0.5 * (crossings[j - 1] + crossings[j]));
        wasLow = low;
    }
    return changes;
}

// The largest step from one sample to the next.
int largestStep(const std::vector<std::int16_t>& out) {
    int step = 0;
    for (std::size_t i = 1; i < out.size(); ++i) step = std::max(step, std::abs(out[i] - out[i - 1]));
    return step;
}

class DriftingDeviceTest : public ::testing::TestWithParam<double> {};

// A minute of tones with no rest to re-anchor in: the drift is followed by
// playing the time line a little faster or slower, never by cutting or
// padding.
TEST_P(DriftingDeviceTest, FollowsTheDeviceThroughAMinuteOfUnbrokenTones) {
    const double deviceFast = GetParam();
    const auto schedule = unbrokenTones(ticksPerSecond / 10, 60 * ticksPerSecond);
    const DeviceRun run = playOnDevice(schedule, deviceFast, schedule.back().record.end() + ticksPerSecond / 10);

    EXPECT_EQ(run.counts.lateRecords, 0u);
    EXPECT_EQ(run.counts.tonesCut + run.counts.tonesLengthened, 0u);
    // No silence put in: not even two samples in a row at zero once the
    // tones have begun.
    const auto first = std::find_if(run.out.begin(), run.out.end(), [](std::int16_t v) { return v != 0; });
    const auto last = std::find_if(run.out.rbegin(), run.out.rend(), [](std::int16_t v) { return v != 0; }).base();
    ASSERT_LT(first, last);
    EXPECT_EQ(std::adjacent_find(first, last, [](std::int16_t a, std::int16_t b) { return a == 0 && b == 0; }), last);

    // Every boundary heard, each the set latency after its place (within
    // 5 ms), and each within 1 ms of the one before once the correction
    // (0.5% of the tone between them at most) is allowed for.
    const std::vector<double> changes = pitchChanges(run.out);
    ASSERT_EQ(changes.size(), schedule.size() - 1);
    double worst = 0, previousLatency = speakerLatencySamples;
    for (std::size_t m = 0; m < changes.size(); ++m) {
        const double due = double(sampleAt(schedule[m + 1].record.start));
        const double latency = run.heardAt[std::size_t(changes[m])] - due;
        worst = std::max(worst, std::abs(latency - speakerLatencySamples));
        ASSERT_LE(std::abs(latency - speakerLatencySamples), 5 * outputRateHz / 1000) << "boundary " << m;
        const double length = due - double(sampleAt(schedule[m].record.start));
        ASSERT_LE(std::abs(latency - previousLatency), speakerMostCorrection * length + outputRateHz / 1000)
            << "boundary " << m;
        previousLatency = latency;
    }
    // The drift the speaker learnt is the device's.
    EXPECT_NEAR(run.counts.rateCorrection, std::clamp(-deviceFast, -speakerMostCorrection, speakerMostCorrection),
                0.0005);
    RecordProperty("worst_latency_error_ms", std::to_string(1000.0 * worst / outputRateHz));
}

INSTANTIATE_TEST_SUITE_P(AnchoredRendererTest, DriftingDeviceTest,
                         ::testing::Values(-0.005, -0.002, 0.0, 0.002, 0.005));

struct FarOff {
    double deviceFast;
    Ticks stallAt, stallTicks;
};

class FarOffDeviceTest : public ::testing::TestWithParam<FarOff> {};

// A device far off its rate (SDL's disk driver runs 2.5% slow or 20% fast)
// or one that stops for a while: the sound is drawn out or played faster,
// and no tone goes missing and nothing clicks.
TEST_P(FarOffDeviceTest, NeitherClicksNorLosesATone) {
    const FarOff c = GetParam();
    const auto schedule = unbrokenTones(ticksPerSecond / 10, 60 * ticksPerSecond);
    const Ticks end = schedule.back().record.end();
    const DeviceRun run = playOnDevice(schedule, c.deviceFast, end + 5 * ticksPerSecond, c.stallAt, c.stallTicks);

    SquareRenderer offline(40);
    for (const Queued& q : schedule) offline.add(q.record);
    std::vector<std::int16_t> expected(std::size_t(sampleAt(end) + outputRateHz));
    offline.render(expected.data(), expected.size());
    // No step larger than the tones' own edges.
    EXPECT_LE(largestStep(run.out), largestStep(expected) + 1);
    EXPECT_EQ(pitchChanges(run.out).size(), schedule.size() - 1);
    EXPECT_EQ(run.counts.lateRecords, 0u);
    EXPECT_GT(run.counts.tonesCut + run.counts.tonesLengthened, 0u);
    // Caught up: never more than a buffer past the point where tones are
    // played faster, once the stall is over.
    EXPECT_LE(run.counts.latestLagSamples, speakerLatencySamples + speakerCatchUpSamples + speakerBufferSamples);
}

INSTANTIATE_TEST_SUITE_P(AnchoredRendererTest, FarOffDeviceTest,
                         ::testing::Values(FarOff{-0.025, 0, 0}, FarOff{0.2, 0, 0},
                                           FarOff{0.0, 10 * ticksPerSecond, 3 * ticksPerSecond / 10}),
                         [](const ::testing::TestParamInfo<FarOff>& p) {
                             return p.param.stallTicks > 0 ? std::string("StallOf300ms")
                                    : p.param.deviceFast < 0 ? std::string("Slow2_5Percent")
                                                             : std::string("Fast20Percent");
                         });

// Bursts of tones played as the game plays them, with silences between
// them and rests within.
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

class SilenceAnchorTest : public ::testing::TestWithParam<double> {};

// However far the device drifted through a burst, the silence after it puts
// the next burst back on the set latency at once.
TEST_P(SilenceAnchorTest, EachBurstAfterASilenceIsHeardOnTheSetLatency) {
    const double deviceFast = GetParam();
    const auto schedule = gameLikeSchedule(5, 3 * ticksPerSecond, ticksPerSecond);
    const DeviceRun run = playOnDevice(schedule, deviceFast, schedule.back().record.end() + ticksPerSecond / 5);
    std::vector<std::int64_t> burstStarts;
    for (const Queued& q : schedule)
        if (q.queuedAt == q.record.start) burstStarts.push_back(sampleAt(q.record.start));
    ASSERT_EQ(burstStarts.size(), 5u);
    // The first sound after each silence, and when it was heard.
    std::size_t b = 0;
    for (std::size_t i = 1; i < run.out.size() && b < burstStarts.size(); ++i) {
        if (run.out[i] == 0 || run.out[i - 1] != 0) continue;
        const double lag = run.heardAt[i] - double(burstStarts[b]);
        if (lag < speakerLatencySamples / 2) continue;  // a rest inside the burst
        // Within the sample, but for the device's own drift over the part
        // of a buffer before the tone.
        EXPECT_NEAR(lag, speakerLatencySamples, 2.0 + speakerBufferSamples * std::abs(deviceFast) / (1.0 + deviceFast))
            << "burst " << b;
        ++b;
    }
    EXPECT_EQ(b, burstStarts.size());
    EXPECT_EQ(run.counts.lateRecords, 0u);
}

INSTANTIATE_TEST_SUITE_P(AnchoredRendererTest, SilenceAnchorTest,
                         ::testing::Values(-0.025, -0.003, 0.0, 0.003, 0.2));

// Half a minute of tones and rests with no key wait to catch up in, on a
// device 2% slow (SDL's dummy driver): the rests keep their lengths as the
// tones do until the lag passes 100 ms, and from there on it is held.
TEST(AnchoredRendererTest, ADeviceTwoPercentSlowIsHeldAt100msBehind) {
    const auto schedule = gameLikeSchedule(1, 30 * ticksPerSecond, 0);
    const DeviceRun run = playOnDevice(schedule, -0.02, schedule.back().record.end());
    EXPECT_EQ(run.counts.lateRecords, 0u);
    EXPECT_GT(run.counts.tonesCut, 0u);
    EXPECT_LE(std::abs(run.counts.worstLagErrorSamples), speakerCatchUpSamples + 2 * speakerBufferSamples);
}

// The title melody's shape: 33 notes of 39 counts, each followed by a gap
// of 4, queued as the game queues them.
std::vector<Queued> titleShaped() {
    std::vector<Queued> schedule;
    Ticks t = ticksPerSecond / 10;
    for (int i = 0; i < 33; ++i) {
        const SoundRecord note{SoundKind::Tone, i % 2 ? 3000 : 1500, 39, t};
        const SoundRecord gap{SoundKind::Gap, 0, 4, note.end()};
        schedule.push_back({schedule.empty() ? t : t - ticksPerCount, note});
        schedule.push_back({note.end() - ticksPerCount, gap});
        t = gap.end();
    }
    return schedule;
}

// The lengths of the runs of sound, and of the silences between them.
std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>> soundAndSilence(const std::vector<std::int16_t>& out) {
    std::vector<std::int64_t> sounding, quiet;
    std::size_t i = 0;
    while (i < out.size() && out[i] == 0) ++i;
    while (i < out.size()) {
        const std::size_t from = i;
        while (i < out.size() && out[i] != 0) ++i;
        sounding.push_back(std::int64_t(i - from));
        const std::size_t silentFrom = i;
        while (i < out.size() && out[i] == 0) ++i;
        if (i < out.size()) quiet.push_back(std::int64_t(i - silentFrom));
    }
    return {sounding, quiet};
}

// A device that stalls 30 ms into the first note comes back 30 ms behind:
// the note is still heard whole, and the rate takes the lag up, every note
// and every gap after it keeping its length.
TEST(AnchoredRendererTest, AStallAtTheStartCutsNoNoteAndRemovesNoGap) {
    const std::vector<Queued> schedule = titleShaped();
    const Ticks t = schedule.back().record.end();
    const DeviceRun run = playOnDevice(schedule, 0.0, t + ticksPerSecond / 5,
                                       ticksPerSecond / 10 + ticksPerSecond / 40, 3 * ticksPerSecond / 100);
    const auto [sounding, quiet] = soundAndSilence(run.out);
    const std::int64_t noteSamples = sampleAt(39 * ticksPerCount);
    const std::int64_t gapSamples = sampleAt(4 * ticksPerCount);
    ASSERT_EQ(sounding.size(), 33u);
    EXPECT_NEAR(double(sounding.front()), double(noteSamples), outputRateHz / 1000);  // within 1 ms
    for (std::int64_t n : sounding) EXPECT_GE(n, noteSamples - speakerMostCorrection * noteSamples - 1);
    for (std::int64_t n : quiet) EXPECT_NEAR(double(n), double(gapSamples), speakerMostCorrection * gapSamples + 1);
    EXPECT_EQ(run.counts.tonesCut, 0u);
}

// A steady device off its rate by more than the correction (SDL's disk
// driver runs 2.6% slow) through a melody as long as the title's: every
// note and every gap as long as rendered, within 1 ms, the lag left to the
// silence after the melody.
TEST(AnchoredRendererTest, ASteadyDeviceOffItsRateKeepsTheMelodysRhythm) {
    const std::vector<Queued> schedule = titleShaped();
    const Ticks t = schedule.back().record.end();
    const DeviceRun run = playOnDevice(schedule, -0.026, t + ticksPerSecond / 5);
    const auto [sounding, quiet] = soundAndSilence(run.out);
    ASSERT_EQ(sounding.size(), 33u);
    for (std::int64_t n : sounding) EXPECT_NEAR(double(n), double(sampleAt(39 * ticksPerCount)), outputRateHz / 1000);
    for (std::int64_t n : quiet) EXPECT_NEAR(double(n), double(sampleAt(4 * ticksPerCount)), outputRateHz / 1000);
    EXPECT_EQ(run.counts.tonesCut, 0u);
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
    // The device is running before the game can queue its first tone.
    EXPECT_GE(speaker.counts().callbacks, 1u);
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

// The keyboard's bell: 100 ms of 800 Hz (60 samples a cycle) added to what
// the schedule plays, clipped at full scale, and only once per ring.
TEST(SpeakerBellTest, AddsAShortSquareWaveToTheBuffer) {
    const int height = int(amplitudeForVolume(100) / 3);
    SpeakerBell bell;
    std::vector<std::int16_t> out(bellSamples + 100, 0);
    bell.addTo(out.data(), out.size());
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), std::ptrdiff_t(out.size())) << "not rung: nothing added";
    std::fill(out.begin(), out.end(), std::int16_t{0});
    bell.ring();
    // In two buffers, the second going on in the same phase.
    bell.addTo(out.data(), 45);
    bell.addTo(out.data() + 45, out.size() - 45);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int want = i >= std::size_t(bellSamples) ? 0 : i % 60 < 30 ? height : -height;
        ASSERT_EQ(out[i], want) << "sample " << i;
    }
    std::vector<std::int16_t> loud(10, 32000);
    bell.ring();
    bell.addTo(loud.data(), loud.size());
    EXPECT_EQ(loud[0], 32767) << "clipped, not wrapped";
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
    EXPECT_FALSE(speaker.opened()) << "muted, the device is closed";
    speaker.setVolume(70);
    EXPECT_EQ(speaker.level(), 0) << "muted stays muted";
    speaker.setMuted(false);
    EXPECT_EQ(speaker.level(), 70);
    EXPECT_TRUE(speaker.opened()) << speaker.why();
    speaker.setVolume(130);
    EXPECT_EQ(speaker.level(), 100);
    speaker.setVolume(-5);
    EXPECT_EQ(speaker.level(), 0);
}

// Started muted (--mute) the device stays closed and the records go
// nowhere; the sound turned on, the device runs before setMuted returns,
// and a tone queued then is heard whole and on time.
TEST_F(SpeakerThreadedTest, MutedTheDeviceIsClosedAndTheFirstToneAfterIsWhole) {
    RealTime clock;
    Speaker speaker(clock, 40, true, true);
    EXPECT_FALSE(speaker.opened());
    EXPECT_EQ(speaker.why(), "");
    speaker.play({SoundKind::Tone, 440, 100, clock.now()});
    speaker.setMuted(false);
    ASSERT_TRUE(speaker.opened()) << speaker.why();
    EXPECT_GE(speaker.counts().callbacks, 1u) << "the device runs";
    const SoundRecord tone{SoundKind::Tone, 1000, 33, clock.now()};
    speaker.play(tone);
    ASSERT_TRUE(waitFor([&] { return clock.now() > tone.end() + ticksPerSecond / 10; }));
    ASSERT_TRUE(waitFor([&] { return speaker.counts().recordsTaken >= 1; }));
    const SpeakerCounts c = speaker.counts();
    EXPECT_EQ(c.recordsTaken, 1u) << "the muted record was never handed over";
    EXPECT_EQ(c.lateRecords, 0u);
    const double samples = double(sampleAt(tone.end()) - sampleAt(tone.start));
    EXPECT_NEAR(double(c.soundingSamples), samples, speakerMostCorrection * samples + 2);
}

// The threads of this process whose name begins with `prefix`.
int threadsNamed(const std::string& prefix) {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind(prefix, 0) == 0) ++n;
    }
    return n;
}

// A silence closes the device and ends SDL's audio thread; the next tone
// opens it again before play returns, with the clock stopped meanwhile,
// and is heard whole and on time. So does the keyboard's bell.
TEST_F(SpeakerThreadedTest, ASilenceClosesTheDeviceAndTheNextSoundIsWhole) {
    RealTime clock;
    Speaker speaker(clock, 40, true, false, std::chrono::milliseconds(50));
    ASSERT_TRUE(speaker.running()) << speaker.why();
    EXPECT_EQ(threadsNamed("SDLAudio"), 1);
    // Open again: running, or, on a machine busy enough to hold this thread
    // past the next 50 ms of silence, closed for that one already (which
    // only an open device is; its count follows the closing).
    const auto openedAgain = [&](std::uint64_t closings) {
        return waitFor([&] { return speaker.running() || speaker.counts().quietClosings > closings; });
    };
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(waitFor([&] { return speaker.counts().quietClosings == std::uint64_t(round); }))
            << "round " << round;
        EXPECT_FALSE(speaker.running());
        EXPECT_TRUE(speaker.opened()) << "closed for the silence only";
        EXPECT_EQ(threadsNamed("SDLAudio"), 0) << "SDL's audio thread ends with the device";
        const std::uint64_t soundingBefore = speaker.counts().soundingSamples;
        const std::uint64_t takenBefore = speaker.counts().recordsTaken;
        const SoundRecord tone{SoundKind::Tone, 1000, 33, clock.now()};
        speaker.play(tone);
        EXPECT_TRUE(openedAgain(std::uint64_t(round))) << "open again before the record is handed over";
        ASSERT_TRUE(waitFor([&] { return clock.now() > tone.end() + ticksPerSecond / 10; }));
        ASSERT_TRUE(waitFor([&] { return speaker.counts().recordsTaken > takenBefore; }));
        const SpeakerCounts c = speaker.counts();
        EXPECT_EQ(c.lateRecords, 0u);
        const double samples = double(sampleAt(tone.end()) - sampleAt(tone.start));
        EXPECT_NEAR(double(c.soundingSamples - soundingBefore), samples, speakerMostCorrection * samples + 2);
    }
    ASSERT_TRUE(waitFor([&] { return speaker.counts().quietClosings == 3; }));
    speaker.bell(clock.now());
    EXPECT_TRUE(openedAgain(3)) << "the bell opens it too";
    // Muted and back: the device opens at once, as it did before.
    ASSERT_TRUE(waitFor([&] { return speaker.counts().quietClosings == 4; }));
    speaker.setMuted(true);
    EXPECT_FALSE(speaker.opened());
    speaker.setMuted(false);
    EXPECT_TRUE(openedAgain(4));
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
