// The power table, the banner and the frame every power runs.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "support/fixture.h"
#include "powers/powers.h"

namespace gourdfray::testing {
namespace {

using PowerFrame = ConsoleTest;

// The tuple holds references into s, so s must outlive it. Two of them compare value by value, and
// a field added to GameState goes unchecked until it is listed here.
auto gameStateFields(const GameState& s) {
    return std::tie(s.beanName, s.colourWord, s.roll, s.powerIndex, s.beanHp, s.harryHp,
                    s.turnName, s.skipBattle);
}

TEST(PowerTable, BannerWordsAreExactBlanksIncluded) {
    const std::vector<std::string_view> words{
        "SUGARLIPS! ", "WATERNOSE! ", " FLATULENCE! ", "THIRD EYE! ", "VAMPIRISM! ",
        "LAVA BREATH! ", "ATTRACTIVENESS! ", "FROG TONGUE! ", " WEIRD  BIRTHMARK! ",
        "SPACE-AGE  GLASSES! ",
    };
    const std::vector<std::size_t> lengths{11, 11, 13, 11, 11, 13, 16, 13, 19, 20};
    // A fatal check, because the loop below indexes powerTable by the size of words.
    ASSERT_EQ(powerTable.size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(powerTable[i].bannerWord, words[i]) << "powerIndex " << i;
        EXPECT_EQ(powerTable[i].bannerWord.size(), lengths[i]) << "powerIndex " << i;
    }
    // This entry is a separate object outside powerTable, so the loop above doesn't reach it.
    EXPECT_EQ(evilPowerEntry.bannerWord, "EVIL  POWER! ");
}

struct EndingCase {
    const char* what;
    int powerIndex;
    const char* beanName;
    int beanHp, harryHp;
    int expectedBeanHp, expectedHarryHp;
    const char* expectedTurn;
};

// Each row runs through runSuperpower, so a routine at the wrong index or an
// ending that clamps shows here.
TEST_F(PowerFrame, EndingAppliesTheRowAndHandsTheTurnOn) {
    // Vampirism moves three points each way: 2 and 10 become 5 and 7, and 40 may rise to 43. In
    // the last row the turn does pass, but to a name equal to the bean's, so the bean plays again.
    const EndingCase cases[] = {
        {"SUGARLIPS", 0, "Bob", 10, 10, 10, 7, "Spleen"},
        {"WATERNOSE", 1, "Bob", 10, 10, 10, 7, "Spleen"},
        {"FLATULENCE", 2, "Bob", 10, 10, 10, 6, "Spleen"},
        {"THIRD EYE", 3, "Bob", 10, 10, 10, 6, "Spleen"},
        {"VAMPIRISM from 2 and 10", 4, "Bob", 2, 10, 5, 7, "Spleen"},
        {"VAMPIRISM above the starting hit points", 4, "Bob", 40, 10, 43, 7, "Spleen"},
        {"LAVA BREATH", 5, "Bob", 10, 10, 10, 5, "Spleen"},
        {"ATTRACTIVENESS keeps the turn", 6, "Bob", 4, 9, 4, 9, "Bob"},
        {"FROG TONGUE below zero", 7, "Bob", 10, 3, 10, -3, "Spleen"},
        {"WEIRD BIRTHMARK", 8, "Bob", 10, 10, 10, 4, "Spleen"},
        {"SPACE-AGE GLASSES", 9, "Bob", 10, 10, 10, 4, "Spleen"},
        {"a bean named Spleen keeps the turn", 0, "Spleen", 10, 10, 10, 7, "Spleen"},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is set up once for the whole test, so each row must clear what the row
        // before it left.
        gameState = GameState{};
        gameState.beanName = c.beanName;
        // A name neither side has shows that the ending writes turnName in every row, even where
        // the bean keeps the turn.
        gameState.turnName = "somebody else";
        gameState.powerIndex = static_cast<std::int16_t>(c.powerIndex);
        gameState.beanHp = static_cast<std::int16_t>(c.beanHp);
        gameState.harryHp = static_cast<std::int16_t>(c.harryHp);
        runSuperpower();
        EXPECT_EQ(gameState.beanHp, c.expectedBeanHp);
        EXPECT_EQ(gameState.harryHp, c.expectedHarryHp);
        EXPECT_EQ(gameState.turnName, c.expectedTurn);
        // Whose turn it is comes down to comparing the two names, so that relation is checked as
        // well as the text.
        EXPECT_EQ(gameState.turnName == gameState.beanName,
                  std::string_view(c.expectedTurn) == c.beanName);
    }
}

TEST_F(PowerFrame, EvilPowerChangesNothingInTheGameState) {
    gameState.beanName = "Bob";
    gameState.colourWord = "red";
    gameState.powerIndex = 3;
    gameState.beanHp = 7;
    gameState.harryHp = 12;
    gameState.turnName = "Spleen";
    // This must be a copy: the call works on the global itself, and a reference would compare it
    // with itself.
    const GameState before = gameState;
    showEvilPower();
    EXPECT_EQ(gameStateFields(gameState), gameStateFields(before));
}

TEST_F(PowerFrame, PowerIndexOutsideTheTableRunsNothing) {
    // The table has ten entries, so 10 is the first index past its end and -1 the last before its
    // start.
    for (const int index : {12, 10, -1}) {
        SCOPED_TRACE(index);
        clearScreen();
        // Text, cursor and colour are put in a known state, so that a clear, a banner or a stray
        // print would show in the comparisons below.
        locate(5, 9);
        setColour(3);
        printText("left alone");
        gameState.beanName = "Bob";
        gameState.turnName = "Bob";
        gameState.powerIndex = static_cast<std::int16_t>(index);
        gameState.beanHp = 8;
        gameState.harryHp = 9;
        const GameState before = gameState;
        const ConsoleState screen = console();

        runSuperpower();

        EXPECT_EQ(gameStateFields(gameState), gameStateFields(before));
        EXPECT_TRUE(console().cells == screen.cells);
        EXPECT_EQ(console().cursorRow, screen.cursorRow);
        EXPECT_EQ(console().cursorColumn, screen.cursorColumn);
        EXPECT_EQ(console().foreground, screen.foreground);
        // The banner draws one random number per copy, so an unchanged state means that not even
        // one copy was drawn.
        EXPECT_EQ(console().generatorState, screen.generatorState);
        EXPECT_EQ(console().scrolls, screen.scrolls);
        EXPECT_TRUE(sound.records.empty());
    }
}

// What the animation found when the frame called it.
struct AtAnimation {
    bool called = false;
    ConsoleState screen;
    GameState state;
};
// The animation takes no arguments and returns nothing, so what it sees has to travel through this
// global.
AtAnimation atAnimation;
void recordingAnimation() {
    atAnimation.called = true;
    atAnimation.screen = console();
    atAnimation.state = gameState;
}

TEST_F(PowerFrame, AnimationStartsOnAClearedScreenAfterTheBannerAndBeforeTheEnding) {
    // A flag left from an earlier run would satisfy the check that the animation was called.
    atAnimation = {};
    locate(20, 30);
    printText("before the frame");
    gameState.harryHp = 10;
    gameState.turnName = "Bob";
    // Built by hand and passed straight to the frame, so neither powerTable nor powerIndex plays a
    // part. The -3 takes harryHp from 10 to 7.
    const PowerEntry entry{"SUGARLIPS! ", recordingAnimation, -3, 0, NextTurn::PassToHarry};

    runPowerFrame(entry);

    ASSERT_TRUE(atAnimation.called);
    const ConsoleState& s = atAnimation.screen;
    // The count outlasts the clearing of the screen. A banner begun at row 20, where the text
    // above was printed, would scroll more often.
    EXPECT_EQ(s.scrolls, 119u);  // the banner ran in full before the animation
    EXPECT_EQ(s.cursorRow, 1);
    EXPECT_EQ(s.cursorColumn, 1);
    for (int row = 1; row <= screenRows; ++row)
        EXPECT_EQ(textAt(s, row, 1, screenColumns), std::string(screenColumns, ' ')) << "row " << row;
    EXPECT_EQ(atAnimation.state.harryHp, 10);
    EXPECT_EQ(atAnimation.state.turnName, "Bob");
    EXPECT_EQ(gameState.harryHp, 7);
    EXPECT_EQ(gameState.turnName, "Spleen");
}

TEST_F(PowerFrame, BannerIsAThousandCopiesInRandomColoursFromFiveToFifteen) {
    const std::string word = "SUGARLIPS! ";
    const std::uint32_t seed = console().generatorState;
    clearScreen();

    flashBanner(word);

    // 142 line ends for 143 rows of 7 copies (6 on the last): 23 move down,
    // 119 scroll. The copies that scrolled away were all whole rows.
    EXPECT_EQ(display.scrollsSeen, 119);
    EXPECT_EQ(console().scrolls, 119u);
    const std::uint32_t after = console().generatorState;

    // The same draws again give each copy's colour; the copies left on the
    // screen are the last 167 of the 1000.
    console().generatorState = seed;
    std::vector<int> colours;
    // This must match the banner's own formula. A draw of 0.7055 gives 12.055, so colour 12; 5 and
    // 15 each get only half a step of the range and come up half as often.
    for (int copy = 1; copy <= 1000; ++copy) colours.push_back(roundToInt(randomUnit() * 10 + 5));
    EXPECT_EQ(console().generatorState, after) << "the generator must advance exactly 1000 times";

    std::vector<bool> seen(16, false);
    // The 119 rows that scrolled away held 7 copies each, 833 in all. What remains is 23 rows of 7
    // and one of 6, which is 167.
    int copy = 1000 - 167;
    for (int row = 1; row <= 24; ++row) {
        const int copiesOnRow = row < 24 ? 7 : 6;
        for (int n = 0; n < copiesOnRow; ++n, ++copy) {
            // Copies start at columns 1, 12 and so on to 67. The seventh ends at column 77, and an
            // eighth would not fit in 80.
            const int column = 1 + n * 11;
            EXPECT_EQ(textAt(row, column, 11), word) << "row " << row << " copy " << n;
            const std::uint8_t attribute = attributeAt(row, column);
            EXPECT_EQ(attribute, makeAttribute(colours[copy], 0)) << "row " << row << " copy " << n;
            for (int c = column; c < column + 11; ++c) ASSERT_EQ(attributeAt(row, c), attribute);
            EXPECT_FALSE(attributeBlinks(attribute));
            seen[attributeForeground(attribute)] = true;
        }
        // Full rows leave columns 78 to 80 blank, and the last row is blank from column 67.
        const int blankFrom = 1 + copiesOnRow * 11;
        EXPECT_EQ(textAt(row, blankFrom, 81 - blankFrom), std::string(81 - blankFrom, ' ')) << "row " << row;
    }
    EXPECT_EQ(copy, 1000);
    // Scrolling stays within rows 1 to 24, so nothing reaches the bottom row.
    EXPECT_EQ(rowText(25), std::string(80, ' '));
    // Only the 167 visible copies count here, so this rests on the fixture's fixed starting state
    // for the generator.
    for (int k = 5; k <= 15; ++k) EXPECT_TRUE(seen[k]) << "colour " << k;
    EXPECT_EQ(console().cursorRow, 24);
    // No line end follows the last copy: the cursor stays just past the sixth, at 1 + 6 * 11.
    EXPECT_EQ(console().cursorColumn, 67);
    EXPECT_EQ(console().foreground, colours.back());
    EXPECT_TRUE(sound.records.empty());
}

}  // namespace
}  // namespace gourdfray::testing
