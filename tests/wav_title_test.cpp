// The title melody as the built program records it: the samples of a
// headless --wav run measured against the sound log of the same run.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "console/host.h"
#include "platform/audio/square_renderer.h"
#include "platform/exit_status.h"
#include "support/program.h"
#include "support/wav.h"

namespace gourdfray::testing {
namespace {

struct LoggedRecord {
    std::int64_t startCounts = 0;
    std::int64_t lengthCounts = 0;
    std::string kind;
    int frequencyHz = 0;

    Ticks start() const { return startCounts * ticksPerCount; }
    Ticks end() const { return (startCounts + lengthCounts) * ticksPerCount; }
};

// "<start> <length> <kind> <frequency>" a line; starts are whole counts in a
// headless run.
std::vector<LoggedRecord> parseSoundLog(const std::string& text) {
    std::vector<LoggedRecord> records;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        LoggedRecord r;
        fields >> r.startCounts >> r.lengthCounts >> r.kind >> r.frequencyHz;
        EXPECT_TRUE(fields && fields.peek() == EOF) << "line: " << line;
        records.push_back(r);
    }
    return records;
}

class TitleMelodyWavTest : public ProgramTest {
protected:
    struct Recorded {
        Wav wav;
        std::vector<LoggedRecord> log;
    };

    // The title screen, then quit at the name prompt. The pause lets the
    // melody's last note (it plays on after playMusic returns) reach the
    // file before the program ends and the speaker falls silent.
    Recorded record(const std::string& name) {
        const std::string wav = (dir / (name + ".wav")).string();
        const std::string log = (dir / (name + ".log")).string();
        const Ran ran = run({"--headless", "--keys", file("quit.keys", "{Wait 0.5}quit\n"), "--dump",
                             (dir / "dump").string(), "--wav", wav, "--sound-log", log});
        EXPECT_EQ(ran.status, exitStatusEnded) << ran.err;
        return {readWav(wav), parseSoundLog(contents(log))};
    }
};

TEST_F(TitleMelodyWavTest, TheSamplesPlayEveryNoteAndGapOfTheLogToTheSample) {
    const Recorded r = record("title");
    const std::vector<LoggedRecord>& log = r.log;
    const std::vector<std::int16_t>& s = r.wav.samples;

    // 33 notes, each followed by its gap, back to back from count 0: 32
    // sixteenths and the dotted last note, 1,441 counts in all.
    ASSERT_EQ(log.size(), 66u);
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "record " << i);
        const bool note = i % 2 == 0;
        EXPECT_EQ(log[i].kind, note ? "tone" : "gap");
        EXPECT_EQ(log[i].startCounts, i == 0 ? 0 : log[i - 1].startCounts + log[i - 1].lengthCounts);
        const bool last = i + 2 >= log.size();
        EXPECT_EQ(log[i].lengthCounts, note ? (last ? 58 : 39) : (last ? 7 : 4));
        EXPECT_EQ(log[i].frequencyHz == 0, !note);
    }
    EXPECT_EQ(log.back().startCounts + log.back().lengthCounts, 1441);
    ASSERT_GT(std::int64_t(s.size()), sampleAt(log.back().end()));

    for (std::size_t i = 0; i < log.size(); ++i) {
        const LoggedRecord& rec = log[i];
        SCOPED_TRACE(::testing::Message() << "record " << i << ": " << rec.kind << " " << rec.frequencyHz
                                          << " Hz at count " << rec.startCounts);
        const std::int64_t b0 = sampleAt(rec.start()), b1 = sampleAt(rec.end());
        if (rec.kind == "gap") {
            for (std::int64_t k = b0 + 1; k < b1 - 1; ++k) ASSERT_EQ(s[k], 0) << "sample " << k;
            continue;
        }
        // Every note starts after silence (the file's start or a gap) and
        // ends in one, so both of its boundaries can be seen.
        EXPECT_NEAR(double(firstSounding(s, std::max<std::int64_t>(b0 - 3, 0))), double(b0), 1.0);
        EXPECT_NEAR(double(firstSilent(s, b1 - 3)), double(b1), 1.0);

        const std::vector<double> at = crossings(s, b0 + 20, b1 - 20);
        ASSERT_GE(at.size(), 10u);
        const double hz = crossingHz(at, outputRateHz);
        EXPECT_NEAR(hz / speakerHz(rec.frequencyHz), 1.0, 0.001) << hz << " Hz measured";
    }
    // Nothing sounds after the last note, up to the end of the file.
    for (std::size_t k = sampleAt(log.back().end()); k < s.size(); ++k) ASSERT_EQ(s[k], 0) << "sample " << k;
}

TEST_F(TitleMelodyWavTest, TwoRunsRecordTheSameBytes) {
    const Recorded first = record("first");
    const Recorded second = record("second");
    ASSERT_GT(first.wav.bytes.size(), 44u);
    EXPECT_EQ(first.wav.bytes, second.wav.bytes);
}

}  // namespace
}  // namespace gourdfray::testing
