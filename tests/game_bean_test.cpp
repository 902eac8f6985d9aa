/*
 * Answers createBean's questions with typed lines, or runs the whole gameLoop, and checks the hit
 * points, power, colour and announcement that come out. The colour's Enter carries the digits for
 * the draws that follow it, taken in the order bean, Harry, power. Creation then holds the
 * announcement until a key is pressed. std::nullopt means a finished bean, 0 that an end word
 * stopped the program, and 3 that the keys ran out.
 */
#include <string>

#include "support/game_fixture.h"

namespace gourdfray::testing {
namespace {

class BeanTest : public GameTest {
protected:
    // Name, colour and the key after the announcement; the colour's Enter
    // sets the three digits (bean, Harry, power).
    std::optional<int> createWith(std::string_view name, std::string_view colour,
                                  std::vector<int> digits = {}) {
        typeLine(name);
        typeLine(colour, std::move(digits));
        // Without this key createBean would run out of keys at its announcement. When no digits
        // are passed the draws are not fixed, so such a test must not count on hit points or
        // power.
        pressKey();
        return endStatus(createBean);
    }
};

TEST_F(BeanTest, EndWordsEndTheProgramBeforeTheColourPrompt) {
    for (const char* answer : {"quit", "QUIT", "Exit", "eXiT"}) {
        SCOPED_TRACE(answer);
        resetConsole();
        typeLine(answer);  // nothing more: a colour prompt would run out of keys
        EXPECT_EQ(endStatus(createBean), 0);
        EXPECT_EQ(textAt(10, 5, 26), "What is your bean's name? ");
        EXPECT_EQ(textAt(11, 5, 24), std::string(24, ' '));
    }
}

// The whole answer has to be an end word, not just its beginning. The samples have at most eight
// characters, so the stored name equals the answer uncut.
TEST_F(BeanTest, NamesThatOnlyBeginWithAnEndWordArePlayed) {
    for (const char* answer : {"QUITTER", "EXITS", "quit it"}) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(createWith(answer, "blue"), std::nullopt);
        EXPECT_EQ(gameState.beanName, answer);
        EXPECT_EQ(textAt(11, 5, 26), "What colour is your bean? ");
    }
}

TEST_F(BeanTest, AnnouncementScreen) {
    // The digits give 10 + 5 = 15 for the bean, 12 + 3 = 15 for Harry and power 7, which is FROG
    // TONGUE.
    ASSERT_EQ(createWith("Bob", "red", {5, 3, 7}), std::nullopt);
    EXPECT_EQ(textAt(10, 5, 29), "What is your bean's name? Bob");
    EXPECT_EQ(textAt(11, 5, 29), "What colour is your bean? red");
    EXPECT_EQ(textAt(13, 16, 8), "\x02 <- Bob");
    EXPECT_EQ(textAt(13, 36, 26), "Harry the Evil Spleen -> \x15");
    EXPECT_EQ(textAt(15, 20, 40), "Randomly Generated Hitpoints/Superpowers");
    EXPECT_EQ(textAt(17, 5, 23), "Bob has 15 hit points. ");
    EXPECT_EQ(textAt(18, 5, 25), "Harry has 15 hit points. ");
    EXPECT_EQ(textAt(20, 5, 22), "Bob has FROG TONGUE.  ");
    // Only the two figures have colours of their own: the bean's red 4 at column 16 and Harry's 13
    // at column 61, the last of his 26 characters from column 36. The text beside them is white,
    // so the colour must change right at the figure.
    EXPECT_EQ(attributeAt(13, 16), makeAttribute(4, 0));
    EXPECT_EQ(attributeAt(13, 17), makeAttribute(15, 0));
    EXPECT_EQ(attributeAt(13, 60), makeAttribute(15, 0));
    EXPECT_EQ(attributeAt(13, 61), makeAttribute(13, 0));
    EXPECT_EQ(attributeAt(15, 20), makeAttribute(14, 0));
    for (int row : {17, 18, 20}) EXPECT_EQ(attributeAt(row, 5), makeAttribute(15, 0)) << row;
    EXPECT_EQ(gameState.beanHp, 15);
    EXPECT_EQ(gameState.harryHp, 15);
    EXPECT_EQ(gameState.powerIndex, 7);
    EXPECT_EQ(gameState.skipBattle, 0);
    // The announcement stands when the game waits for its one key.
    ASSERT_EQ(keyMoments().size(), 1u);
    EXPECT_EQ(textAt(screenAtKey(0), 20, 5, 20), "Bob has FROG TONGUE.");
}

TEST_F(BeanTest, LongNameIsCutToEightCharacters) {
    ASSERT_EQ(createWith("Bartholomews", "blue", {9, 0, 0}), std::nullopt);
    EXPECT_EQ(gameState.beanName, "Bartholo");
    // Fourteen columns are the figure and arrow (5), the eight letters kept and one blank, where a
    // ninth letter would show.
    EXPECT_EQ(textAt(13, 16, 14), "\x02 <- Bartholo ");
    EXPECT_EQ(textAt(17, 5, 28), "Bartholo has 19 hit points. ");
    EXPECT_EQ(textAt(20, 5, 25), "Bartholo has SUGARLIPS.  ");
}

TEST_F(BeanTest, EmptyName) {
    // An ordinary name would get 19 from this 9. An empty one counts as shorter than three
    // characters and gets 1 whatever is drawn.
    ASSERT_EQ(createWith("", "blue", {9, anyDigit, anyDigit}), std::nullopt);
    EXPECT_EQ(gameState.beanName, "");
    EXPECT_EQ(textAt(13, 16, 20), "\x02 <- " + std::string(15, ' '));
    EXPECT_EQ(gameState.beanHp, 1);
    EXPECT_EQ(textAt(17, 5, 19), " has 1 hit points. ");
    EXPECT_EQ(textAt(20, 5, 5), " has ");
}

// GLOMBUS with GREEN, in any mix of capitals, gives 100 whatever the digit. With another colour it
// is an ordinary name, 4 + 10 = 14, and with its own name as the colour it gets 9 + 10 - 7 = 12.
TEST_F(BeanTest, BeanHitPoints) {
    struct Case {
        const char* name;
        const char* colour;
        int digit;
        int beanHp;
    };
    // clang-format off
    constexpr Case cases[] = {
        {"Bob",        "blue",     0,  10},   // ordinary: roll + 10
        {"Bob",        "blue",     9,  19},
        {"BOB",        "bob",      0,   3},   // colour in capitals equals the name: - 7
        {"BOB",        "bob",      9,  12},
        {"Bob",        "Bob",      0,  10},   // a name with small letters never matches
        {"Bob",        "Bob",      9,  19},
        {"ABCDEFGHIJ", "abcdefgh", 5,   8},   // compared with the name as cut
        {"AB",         "blue",     9,   1},   // fewer than 3 characters
        {"A",          "",         4,   1},
        {"AB",         "ab",       9,   1},   // short beats equal
        {"glombus",    "Green",    0, 100},
        {"GLOMBUS",    "GREEN",    9, 100},
        {"GLOMBUS",    "RED",      4,  14},
        {"GLOMBUS",    "glombus",  9,  12},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.colour + " / " + std::to_string(c.digit));
        resetConsole();
        ASSERT_EQ(createWith(c.name, c.colour, {c.digit}), std::nullopt);
        EXPECT_EQ(gameState.beanHp, c.beanHp);
        // The name is printed at column 5, where the read starts, so the place where " has" is
        // found equals the length of the cut name, 8 for "ABCDEFGHIJ". A wrong number is not found
        // at all and fails too.
        EXPECT_EQ(textAt(17, 5, 40).find(std::string(" has") + numberText(gameState.beanHp) + "hit points."),
                  std::string(c.name).substr(0, 8).size());
    }
}

TEST_F(BeanTest, HarryHitPoints) {
    for (auto [digit, harryHp] : {std::pair{0, 12}, {9, 21}}) {
        resetConsole();
        // The bean's draw comes first, so Harry's digit has to be the second in the list. His hit
        // points are that digit plus 12, from 12 to 21.
        ASSERT_EQ(createWith("Bob", "blue", {anyDigit, digit}), std::nullopt);
        EXPECT_EQ(gameState.harryHp, harryHp);
        EXPECT_EQ(textAt(18, 5, 25), "Harry has " + std::to_string(harryHp) + " hit points. ");
    }
}

TEST_F(BeanTest, PowerAnnouncements) {
    // clang-format off
    constexpr const char* announcements[] = {
        "Bob has SUGARLIPS.",
        "Bob has WATERNOSE.",
        "Bob has FLATULENCE.",
        "Bob has THIRD EYE.",
        "Bob has VAMPIRISM.",
        "Bob has LAVA BREATH.",
        "Bob has ATTRACTIVENESS.",
        "Bob has FROG TONGUE.",
        "Bob has WEIRD BIRTHMARK.",
        "Bob has SPACE-AGE GLASSES.",
    };
    // clang-format on
    for (int digit = 0; digit <= 9; ++digit) {
        SCOPED_TRACE(digit);
        resetConsole();
        ASSERT_EQ(createWith("Bob", "blue", {anyDigit, anyDigit, digit}), std::nullopt);
        EXPECT_EQ(gameState.powerIndex, digit);
        const std::string text = announcements[digit];
        EXPECT_EQ(textAt(20, 5, static_cast<int>(text.size()) + 1), text + " ");
    }
}

TEST_F(BeanTest, KaltAlwaysGetsSugarlips) {
    for (const char* name : {"KALT", "kalt", "KaLtEr", "Kaltenbach"}) {
        SCOPED_TRACE(name);
        resetConsole();
        ASSERT_EQ(createWith(name, "blue", {anyDigit, 3, 5}), std::nullopt);
        EXPECT_EQ(gameState.powerIndex, 0);
        EXPECT_EQ(gameState.roll, 5);  // the power's digit was drawn all the same
        // The position comes from the stored name because "Kaltenbach" is cut to eight letters,
        // which puts " has" at column 13.
        EXPECT_EQ(textAt(20, 5 + static_cast<int>(gameState.beanName.size()), 16), " has SUGARLIPS. ");
    }
    // The four letters must stand at the start: "KAL" is too short and "XKALT" has them one place
    // late, so both keep the drawn 5.
    for (const char* name : {"KAL", "XKALT"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(createWith(name, "blue", {anyDigit, anyDigit, 5}), std::nullopt);
        EXPECT_EQ(gameState.powerIndex, 5);
    }
}

// A colour word must match as a whole, in any mix of capitals, and every other answer here falls
// back to 7. So "gray" gives 8 but "GREY" gives 7, as do the empty answer and "Blue." with its
// full stop.
TEST_F(BeanTest, ColourAnswers) {
    struct Case {
        const char* answer;
        int colour;
    };
    // clang-format off
    constexpr Case cases[] = {
        {"blue",        1}, {"Blue",   1}, {"BLUE",  1},
        {"green",       2}, {"cyan",   3}, {"red",   4}, {"magenta", 5},
        {"brown",       6}, {"white", 15}, {"gray",  8}, {"yellow", 14},
        {"GREY",        7}, {"BLACK",  7}, {"PINK",  7},
        {"LIGHT BLUE",  7}, {"",       7}, {"12",    7}, {"Blue.",   7},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        resetConsole();
        ASSERT_EQ(createWith("Bob", c.answer), std::nullopt);
        EXPECT_EQ(gameState.colourWord, c.answer);
        EXPECT_EQ(console().cell(13, 16).glyph, 2);
        EXPECT_EQ(attributeAt(13, 16), makeAttribute(c.colour, 0));
    }
}

TEST_F(BeanTest, BeanColourLeavesTheBackgroundAlone) {
    // A background other than 0 is set first, so that a change to it would show in the attribute.
    setColour(0, 1);
    gameState.colourWord = "Red";
    applyBeanColour();
    printText("\x02");
    EXPECT_EQ(attributeAt(1, 1), makeAttribute(4, 1));
    EXPECT_EQ(gameState.colourWord, "Red");
}

TEST_F(BeanTest, QuitAtTheFirstGameEndsBeforeAnyBattleScreen) {
    typeLine("QUIT");
    EXPECT_EQ(endStatus(gameLoop), 0);
    EXPECT_EQ(textAt(3, 15, 20), "  G O U R D F R A Y ");
    EXPECT_TRUE(keyMoments().empty());
}

// Game one is won in three hits of 4 on Harry's 12; game two must show its
// own bean, not the one before.
TEST_F(BeanTest, SecondGameShowsTheNewBean) {
    typeLine("Alfred");
    typeLine("blue", {9, 0, anyDigit});
    pressKey();  // announcement
    // Harry goes from 12 to 8, 4 and 0. His misses in between are needed because the turns
    // alternate.
    for (int hit = 1; hit <= 3; ++hit) {
        pressKey({7});  // the bean hits for 4
        pressKey();     // its outcome
        // The third outcome ends the fight, so Harry gets no more keys; any queued here would be
        // left over for game two.
        if (hit == 3) break;
        pressKey({1});  // Harry misses
        pressKey();
    }
    typeLine("Zed");
    typeLine("green", {2, 5, 1});
    pressKey();  // announcement
    EXPECT_EQ(endStatus(gameLoop), 3);

    std::vector<const Moment*> lines;
    for (const Moment& m : journal)
        if (m.kind == Moment::LineWait) lines.push_back(&m);
    // Each game waits for two lines, name and colour, so index 2 is game two's name prompt.
    ASSERT_EQ(lines.size(), 4u);
    // Game two's name prompt comes after game one's fight was won.
    EXPECT_EQ(lines[2]->game.harryHp, 0);
    EXPECT_EQ(textAt(lines[2]->screen, 3, 15, 20), "  G O U R D F R A Y ");

    const std::vector<const Moment*> waits = keyMoments();
    ASSERT_FALSE(waits.empty());
    const Moment& last = *waits.back();  // the first prompt of game two
    EXPECT_EQ(last.game.beanName, "Zed");
    // Eight columns are read so that letters left over from "Alfred" would show behind "Zed". The
    // new digits give 10 + 2 = 12 and 12 + 5 = 17.
    EXPECT_EQ(textAt(last.screen, 2, 3, 8), "Zed     ");
    EXPECT_EQ(textAt(last.screen, 3, 3, 4), " 12 ");
    EXPECT_EQ(textAt(last.screen, 3, 75, 4), " 17 ");
    // "It's now" is the opening wording, so the second fight starts afresh with the bean's turn.
    EXPECT_EQ(textAt(last.screen, 18, 3, 21), "It's now Zed's turn. ");
}

}  // namespace
}  // namespace gourdfray::testing
