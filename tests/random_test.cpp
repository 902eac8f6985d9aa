// The random source: the generator's steps, reseeding from the clock,
// rounding, and the digit the battle rolls.
#include <array>
#include <cmath>
#include <limits>

#include "support/fixture.h"

namespace gourdfray::testing {
namespace {

using RandomTest = ConsoleTest;

TEST_F(RandomTest, TheFirstThreeStepsFromTheStartingState) {
    ASSERT_EQ(console().generatorState, 327'680u);
    const std::array<std::uint32_t, 3> states = {11'837'123, 8'949'370, 9'722'709};
    const std::array<double, 3> values = {0.70554751, 0.53342402, 0.57951862};
    for (std::size_t i = 0; i < states.size(); ++i) {
        const double value = randomUnit();
        EXPECT_EQ(console().generatorState, states[i]);
        EXPECT_EQ(value, states[i] / 16'777'216.0);
        EXPECT_NEAR(value, values[i], 1e-8);
    }
}

TEST_F(RandomTest, ReseedingReplacesTheTopSixteenBits) {
    struct Case {
        std::int32_t hundredths;
        std::uint32_t before, after;
    };
    const Case cases[] = {
        {4'320'055, 327'680, 5'829'632},               // 12:00:00.55
        {4'320'055, 327'680 | 0xAB, 5'829'632 | 0xAB},  // the low 8 bits stay
        {0, 0x123456, 0x56},                           // midnight: t is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hundredths);
        VirtualTime clock(c.hundredths);
        installHost({&keys, &clock, &display, &sound});
        console().generatorState = c.before;
        reseedFromClock();
        EXPECT_EQ(console().generatorState, c.after);
    }
}

TEST_F(RandomTest, RoundToIntSendsHalvesToTheEvenNeighbour) {
    const std::pair<double, std::int16_t> cases[] = {
        {2.5, 2},   {3.5, 4},    {7.5, 8},         {-2.5, -2},       {-3.5, -4},
        {0.5, 0},   {-0.5, 0},   {1.4999, 1},      {1.5001, 2},      {-7.6, -8},
        {0.0, 0},   {9.99, 10},  {32767.4, 32767}, {-32768.0, -32768},
    };
    for (const auto& [x, n] : cases) EXPECT_EQ(roundToInt(x), n) << x;

    for (double outside : {32767.5, -32768.6, 1e9, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(roundToInt(outside), ProgrammingError) << outside;
}

TEST_F(RandomTest, RollDigitAtMidnightFromTheStartingState) {
    // Reseeding at t = 0 leaves state 0; one step gives 12,820,163 / 2^24 = 0.764, so 8.
    rollDigit();
    EXPECT_EQ(gameState.roll, 8);
}

TEST_F(RandomTest, RollDigitReseedsBeforeItDrawsAgainAfterATen) {
    // At midnight reseeding keeps only the low byte. From 72 the draw steps to
    // 16,694,763 (9.95, a 10); reseeding keeps its low byte 235, which steps
    // to 4,261,890 (2.54), so 3. Drawing again without reseeding would give 5.
    console().generatorState = 72;
    rollDigit();
    EXPECT_EQ(gameState.roll, 3);
    EXPECT_EQ(console().generatorState, 4'261'890u);
}

TEST_F(RandomTest, RollDigitGivesZeroHalfAsOftenAsEachOtherDigit) {
    // A fixed walk through the day: 19,000 rolls 0.37 s of clock apart.
    constexpr int rolls = 19'000;
    std::array<int, 10> counts{};
    for (int i = 0; i < rolls; ++i) {
        time.advance(ticksPerSecond * 37 / 100);
        rollDigit();
        ASSERT_GE(gameState.roll, 0);
        ASSERT_LE(gameState.roll, 9);
        ++counts[gameState.roll];
    }
    // Expected: 1,000 zeros and 2,000 of each other digit.
    EXPECT_NEAR(counts[0], 1'000, 150);
    for (int digit = 1; digit <= 9; ++digit) EXPECT_NEAR(counts[digit], 2'000, 200) << digit;
}

}  // namespace
}  // namespace gourdfray::testing
