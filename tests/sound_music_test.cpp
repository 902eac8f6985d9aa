// playMusic: pitches, lengths, the game's four melodies and their pacing.
#include <numeric>
#include <string>

#include "support/fixture.h"

namespace gourdfray::testing {
namespace {

constexpr Ticks count(Ticks n) { return n * ticksPerCount; }

// The game's melodies, as the title, oracle and end screens play them.
constexpr const char* fanfare = "MF o4 t120 l8 c. f. ff. p6 c. g. e f.";
constexpr const char* shortFall = "o1 l16 t140 f e o0 b.";
constexpr const char* titleMelody =
    "Mf o1 l16 t200 c e g b o2 c o1 b g e o2 c e g b o3 c o2 b g e o3 c e g b o4 c o3 b g e  "
    "o2 c e g b o1 c e g b c.";
constexpr const char* march = "mf o2 t200 l8 c c c c c c e- d d c c o1 b o2  c";

// Keeps the instant each record was handed over as well.
class TimedSound final : public SoundOutput {
public:
    explicit TimedSound(TimeSource& t) : time(t) {}
    void play(const SoundRecord& r) override {
        records.push_back(r);
        queuedAt.push_back(time.now());
    }
    void silence(Ticks) override {}
    TimeSource& time;
    std::vector<SoundRecord> records;
    std::vector<Ticks> queuedAt;
};

class MusicTest : public ConsoleTest {
protected:
    TimedSound timed{time};
    void SetUp() override {
        ConsoleTest::SetUp();
        installHost({&keys, &time, &display, &timed});
    }
    const std::vector<SoundRecord>& records() const { return timed.records; }
    // Plays from a fresh start and gives the records.
    std::vector<SoundRecord> played(std::string_view melody) {
        resetSound();
        timed.records.clear();
        timed.queuedAt.clear();
        time.advance(count(100'000));  // far past anything still sounding
        playMusic(melody);
        return timed.records;
    }
};

struct Part {
    SoundKind kind;
    int frequencyHz;
    std::uint32_t lengthCounts;
    friend bool operator==(const Part&, const Part&) = default;
};

Part partOf(const SoundRecord& r) { return {r.kind, r.frequencyHz, r.lengthCounts}; }

void PrintTo(const Part& p, std::ostream* os) {
    *os << "{" << static_cast<int>(p.kind) << ", " << p.frequencyHz << " Hz, " << p.lengthCounts
        << "}";
}

TEST_F(MusicTest, NotesHaveThePitchesOfTheTable) {
    struct Row {
        const char* melody;
        int frequencyHz;
    };
    const Row rows[] = {
        {"o2 a", 440},   {"o2 c", 262},   {"o4 c", 1047},  {"o1 f", 175},  {"o0 b", 123},
        {"o2 e-", 311},  {"o2 d#", 311},  {"o2 d+", 311},  {"o6 b", 7902}, {"o6 c", 4186},
        {"o0 c", 65},    {"o3 c#", 554},  {"O5 G-", 2960}, {"o6 b-", 7459},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.melody);
        const auto r = played(row.melody);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0].kind, SoundKind::Tone);
        EXPECT_EQ(r[0].frequencyHz, row.frequencyHz);
    }
}

TEST_F(MusicTest, LengthsDotsAndRestsInCounts) {
    struct Row {
        const char* melody;
        std::vector<Part> parts;
    };
    const SoundKind T = SoundKind::Tone, G = SoundKind::Gap, R = SoundKind::Rest;
    const Row rows[] = {
        // T120 L8: D = 100 units, a dotted note 150, p6 133.
        {"t120 l8 o4 c", {{T, 1047, 130}, {G, 0, 18}}},
        {"t120 l8 o4 c.", {{T, 1047, 196}, {G, 0, 27}}},
        {"t120 l8 p6", {{R, 0, 199}}},
        // T200 L16: D = 30, dotted 45.
        {"t200 l16 o4 c", {{T, 1047, 39}, {G, 0, 4}}},
        {"t200 l16 o4 c.", {{T, 1047, 58}, {G, 0, 7}}},
        // T140 L16: D = 42; "b." in octave 0 is 63 units.
        {"t140 l16 o4 c", {{T, 1047, 54}, {G, 0, 7}}},
        {"t140 l16 o0 b.", {{T, 123, 82}, {G, 0, 10}}},
        {"t200 l8 o4 c", {{T, 1047, 78}, {G, 0, 10}}},
        // Two dots: 200 + 100 + 50 units.
        {"t120 l4 o4 c..", {{T, 1047, 459}, {G, 0, 64}}},
        // A length on the note, and 0 meaning the default length.
        {"t120 l4 o4 c8", {{T, 1047, 130}, {G, 0, 18}}},
        {"t120 l8 o4 c0", {{T, 1047, 130}, {G, 0, 18}}},
        // Short notes: at T255 L64, D = 5: 4 sounding units, no gap.
        {"t255 l64 o4 c", {{T, 1047, 6}}},
        {"t120 p4.", {{R, 0, 450}}},
        {"t120 p0 p0..", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.melody);
        std::vector<Part> got;
        for (const SoundRecord& r : played(row.melody)) got.push_back(partOf(r));
        EXPECT_EQ(got, row.parts);
    }
}

TEST_F(MusicTest, BlanksAndCaseDoNotMatter) {
    std::vector<Part> plain, spaced;
    for (const SoundRecord& r : played("o3t150l8c16.e-4")) plain.push_back(partOf(r));
    for (const SoundRecord& r : played(" O 3\tT 1 5 0 L8 C 1 6 . E - 4 ")) spaced.push_back(partOf(r));
    EXPECT_EQ(plain.size(), 4u);
    EXPECT_EQ(spaced, plain);
}

TEST_F(MusicTest, TheGameMelodiesHaveTheirRecordsAndLengths) {
    struct Row {
        const char* melody;
        std::size_t records;
        std::uint32_t totalCounts;
    };
    const Row rows[] = {
        {fanfare, 17, 1833}, {shortFall, 6, 214}, {titleMelody, 66, 1441}, {march, 26, 1144}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.melody);
        const auto r = played(row.melody);
        ASSERT_EQ(r.size(), row.records);
        const std::uint32_t total = std::accumulate(
            r.begin(), r.end(), 0u, [](std::uint32_t s, const SoundRecord& x) { return s + x.lengthCounts; });
        EXPECT_EQ(total, row.totalCounts);
        // End to end on the time line, no seams.
        for (std::size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i].start, r[i - 1].end()) << i;
        EXPECT_EQ(r.back().end() - r.front().start, count(row.totalCounts));
    }
}

TEST_F(MusicTest, TheMarchFlatIsTheSemitoneBelow) {
    const auto r = played(march);
    EXPECT_EQ(r[12].frequencyHz, 311);  // e- in octave 2
    EXPECT_EQ(r[22].frequencyHz, 247);  // o1 b
    EXPECT_EQ(r[24].frequencyHz, 262);  // back in octave 2
}

TEST_F(MusicTest, TheTitleMelodyFillsTheQueueAndReturnsBeforeItsLastNote) {
    const auto r = played(titleMelody);
    const Ticks t0 = r[0].start;
    // The first record sounds at once and 38 wait behind it; the 40th has to
    // wait until the player takes the second.
    for (std::size_t i = 0; i < 39; ++i) EXPECT_EQ(timed.queuedAt[i], t0) << i;
    EXPECT_EQ(timed.queuedAt[39], r[1].start);
    for (std::size_t i = 39; i < r.size(); ++i)
        EXPECT_EQ(timed.queuedAt[i], r[i - 38].start) << i;
    // Released one count before the sounding part of the next-to-last note
    // ends; its gap and the whole last note play on.
    EXPECT_EQ(r[62].kind, SoundKind::Tone);
    EXPECT_EQ(time.now(), r[62].end() - ticksPerCount);
}

TEST_F(MusicTest, AShortMelodyReturnsAsItsNextToLastNoteEnds) {
    const auto r = played(shortFall);
    EXPECT_EQ(time.now(), r[2].end() - ticksPerCount);  // "e" sounding
}

TEST_F(MusicTest, TwoMelodiesInARowJoin) {
    const auto first = played(shortFall);
    playMusic(shortFall);
    const auto& all = records();
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all[6].start, all[5].end());
    EXPECT_EQ(all[6].frequencyHz, first[0].frequencyHz);
}

TEST_F(MusicTest, SettingsLastFromCallToCallUntilReset) {
    played("o1 l16 t140");
    EXPECT_TRUE(records().empty());
    playMusic("c");
    ASSERT_EQ(records().size(), 2u);
    EXPECT_EQ(partOf(records()[0]), (Part{SoundKind::Tone, 131, 54}));
    const auto fresh = played("c");  // resetSound: T120 L4 O4
    EXPECT_EQ(partOf(fresh[0]), (Part{SoundKind::Tone, 1047, 262}));
}

TEST_F(MusicTest, RefusesWhatTheGameNeverWrites) {
    struct Row {
        std::string_view melody;
        const char* offending;
    };
    using namespace std::string_view_literals;
    const Row rows[] = {
        // A zero byte is a byte like any other, not the end of the melody.
        {"c\0d"sv, "\"\\x00\""},     {"\0"sv, "\"\\x00\""},       {"o2 c\0"sv, "\"\\x00\""},
        {"o2 b#", "\"b#\""},  {"c-", "\"c-\""},    {"e #", "\"e #\""}, {"F-", "\"F-\""},
        {"o7", "\"o7\""},     {"l0", "\"l0\""},    {"l65", "\"l65\""}, {"t31", "\"t31\""},
        {"t256", "\"t256\""}, {"c65", "\"c65\""},  {"p65", "\"p65\""}, {"c 00016", "\"c 00016\""},
        {"x", "\"x\""},       {"mb", "\"mb\""},    {"ml", "\"ml\""},   {"o", "\"o\""},
        {"p", "\"p\""},       {"c;", "\";\""},     {"n40", "\"n\""},   {"c>", "\">\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(std::string(row.melody)));
        try {
            played(row.melody);
            ADD_FAILURE() << "accepted";
        } catch (const ProgrammingError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("playMusic("), std::string::npos) << what;
            EXPECT_NE(what.find(row.offending), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace gourdfray::testing
