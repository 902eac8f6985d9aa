#include <set>

#include "game/game.h"
#include "support/screen_at_sound.h"

namespace gourdfray::testing {
namespace {

struct FlashCase {
    const char* name;
    void (*show)();
    std::string_view text;
    int pitchStep;
};

void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const FlashCase flashes[] = {
    {"Victory", showVictory, "        Y  O  U         W  I  N        M  U  T  H  A       F  U  C  K  A !", 1000},
    {"Defeat",  showDefeat,  "        Y  O  U       L  O  S  E       M  U  T  H  A       F  U  C  K  A !",   50},
};
// clang-format on

constexpr int passes = 101;
constexpr Ticks tickCounts = 33;  // one clock tick of tone

class FlashTest : public SoundScreenTest, public ::testing::WithParamInterface<FlashCase> {
protected:
    // The digit of each pass, read back from its tone's pitch.
    std::vector<int> digitsOfRun() const {
        std::vector<int> digits;
        for (const Heard& h : heard()) digits.push_back(h.record.frequencyHz / GetParam().pitchStep);
        return digits;
    }
};

TEST_P(FlashTest, EveryPassRewritesRow12InTheColourOfItsPitch) {
    const FlashCase& f = GetParam();
    locate(5, 5);
    printText("left from the fight");
    f.show();

    ASSERT_EQ(heard().size(), static_cast<std::size_t>(passes));
    for (std::size_t i = 0; i < heard().size(); ++i) {
        const Heard& h = heard()[i];
        const int pitch = h.record.frequencyHz;
        EXPECT_EQ(pitch % f.pitchStep, 0) << "pass " << i + 1;
        EXPECT_LE(pitch, 10 * f.pitchStep) << "pass " << i + 1;
        const int colour = pitch / f.pitchStep + 5;
        // The line printed just before this tone, and nothing anywhere else.
        EXPECT_EQ(textAt(h.screen, 12, 1, 74), f.text) << "pass " << i + 1;
        EXPECT_EQ(h.screen.cell(12, 1).attribute, makeAttribute(colour, 0)) << "pass " << i + 1;
        EXPECT_EQ(h.screen.cell(12, 74).attribute, makeAttribute(colour, 0)) << "pass " << i + 1;
        EXPECT_EQ(h.screen.cursorRow, 13);
        EXPECT_EQ(h.screen.cursorColumn, 1);
        for (int row = 1; row <= screenRows; ++row) {
            if (row == 12) continue;
            EXPECT_EQ(textAt(h.screen, row, 1, 80), std::string(80, ' ')) << "row " << row;
        }
    }
    EXPECT_EQ(console().foreground, digitsOfRun().back() + 5);
}

TEST_P(FlashTest, TakesExactly101TicksOfToneWithoutWaitingForAKey) {
    GetParam().show();
    ASSERT_EQ(heard().size(), static_cast<std::size_t>(passes));
    Ticks expectedStart = 0;
    for (const Heard& h : heard()) {
        EXPECT_EQ(h.record.lengthCounts, tickCounts);
        EXPECT_EQ(h.record.start, expectedStart) << "the tones follow each other without a gap";
        expectedStart = h.record.end();
    }
    EXPECT_EQ(heard().back().record.end(), 3333 * ticksPerCount);
    // The last tone is queued and the flash returns while it sounds.
    EXPECT_LT(time.now(), heard().back().record.end());
    EXPECT_TRUE(display.waits.empty());
}

// Every pass reseeds from the clock before its draw. At midnight reseeding
// keeps only the generator's low byte: from the starting state that is 0,
// which steps to 12,820,163 (7.64, digit 8); the first tone returns at once,
// so the second pass reseeds at midnight too and keeps 195, which steps to
// 11,430,010 (6.81, digit 7). Without that reseed the digit would be 4.
TEST_P(FlashTest, EachPassReseedsBeforeItsDraw) {
    GetParam().show();
    ASSERT_GE(heard().size(), 2u);
    EXPECT_EQ(digitsOfRun()[0], 8);
    EXPECT_EQ(digitsOfRun()[1], 7);
    EXPECT_EQ(heard()[1].screen.generatorState, 11'430'010u);
}

// Digit 10 (colour 15, the top pitch) and digit 0 (a silent tick) come
// half as often as the others; over a few runs from other times of day
// every digit turns up.
TEST_P(FlashTest, OverSeveralRunsEveryDigitFrom0To10TurnsUp) {
    std::set<int> seen;
    for (std::int32_t start = 0; start < 10 * 360000 && seen.size() < 11; start += 360000 + 1234) {
        freshRunAt(start);
        GetParam().show();
        for (const Heard& h : heard()) {
            const int d = h.record.frequencyHz / GetParam().pitchStep;
            seen.insert(d);
            if (d == 0) {
                EXPECT_EQ(h.record.kind, SoundKind::Rest);
                EXPECT_EQ(h.record.lengthCounts, tickCounts);
            }
        }
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

INSTANTIATE_TEST_SUITE_P(Flashes, FlashTest, ::testing::ValuesIn(flashes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gourdfray::testing
