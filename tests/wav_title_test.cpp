// The title melody as the built program records it: the samples of a
// headless --wav run measured against the sound log of the same run.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "console/host.h"
#include "platform/exit_status.h"
#include "support/program.h"
#include "support/wav.h"

namespace gourdfray::testing {
namespace {

// "<start> <length> <tone|rest|gap> <frequency>" a line, in counts; starts
// are whole counts in a headless run.
std::vector<SoundRecord> parseSoundLog(const std::string& text) {
    std::vector<SoundRecord> records;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Ticks startCounts = 0;
        std::string kind;
        SoundRecord r;
        fields >> startCounts >> r.lengthCounts >> kind >> r.frequencyHz;
        EXPECT_TRUE(fields && fields.peek() == EOF) << "line: " << line;
        EXPECT_TRUE(kind == "tone" || kind == "rest" || kind == "gap") << "line: " << line;
        r.kind = kind == "tone" ? SoundKind::Tone : kind == "rest" ? SoundKind::Rest : SoundKind::Gap;
        r.start = startCounts * ticksPerCount;
        records.push_back(r);
    }
    return records;
}

class TitleMelodyWavTest : public ProgramTest {
protected:
    struct Recorded {
        Wav wav;
        std::vector<SoundRecord> log;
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
    const std::vector<SoundRecord>& log = r.log;

    // 33 notes, each followed by its gap, back to back from count 0: 32
    // sixteenths and the dotted last note, 1,441 counts in all.
    ASSERT_EQ(log.size(), 66u);
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "record " << i);
        const bool note = i % 2 == 0;
        const bool last = i + 2 >= log.size();
        EXPECT_EQ(log[i].kind, note ? SoundKind::Tone : SoundKind::Gap);
        EXPECT_EQ(log[i].start, i == 0 ? 0 : log[i - 1].end());
        EXPECT_EQ(log[i].lengthCounts, note ? (last ? 58u : 39u) : (last ? 7u : 4u));
        EXPECT_EQ(log[i].frequencyHz == 0, !note);
    }
    EXPECT_EQ(log.back().end(), 1441 * ticksPerCount);
    EXPECT_EQ(r.wav.field(40, 4), r.wav.bytes.size() - 44);

    // Every note starts and ends next to silence: both ends of all 33 and
    // the frequency of each are measured.
    expectSamplesFollow(r.wav.samples, log, 33, 66);
}

TEST_F(TitleMelodyWavTest, TwoRunsRecordTheSameBytes) {
    const Recorded first = record("first");
    const Recorded second = record("second");
    ASSERT_GT(first.wav.bytes.size(), 44u);
    EXPECT_EQ(first.wav.bytes, second.wav.bytes);
}

}  // namespace
}  // namespace gourdfray::testing
