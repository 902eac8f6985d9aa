/*
 * Plays scripted fights through runBattle and checks the messages on row 18, the hit points, the
 * tones and the way a fight ends. A test queues its keys and digits before the call, runBattle
 * uses them up, and the test then reads back the screens and game states saved at the key waits.
 * Without superpowers, turn n, counted from 0, owns waits 2n (prompt) and 2n + 1 (outcome). A
 * fight still going when the keys run out gives status 3; one that is over or skipped gives
 * std::nullopt.
 */
#include <string>

#include "screens/screens.h"
#include "support/game_fixture.h"
#include "support/screen_at_sound.h"

namespace gourdfray::testing {
namespace {

// Both endings are 74 characters long, leading blanks included, so the tests can read columns 1 to
// 74 of row 12 whichever side won. A text of another length would need those reads changed too.
constexpr std::string_view victoryText =
    "        Y  O  U         W  I  N        M  U  T  H  A       F  U  C  K  A !";
constexpr std::string_view defeatText =
    "        Y  O  U       L  O  S  E       M  U  T  H  A       F  U  C  K  A !";

// The opening prompt says "It's" and ends in 20 blanks, later ones say "It is" and end in 13. With
// the name "Bartholo" this one is 57 + 20 = 77 characters and reaches from column 3 to column 79.
std::string firstPrompt(std::string_view name) {
    return "It's now " + std::string(name) + "'s turn.  Press any key to view results." + std::string(20, ' ');
}
std::string laterPrompt(std::string_view name) {
    return "It is now " + std::string(name) + "'s turn.  Press any key to view results." + std::string(13, ' ');
}
// Row 18 inside the message box, columns 2 to 79, with only the message on it.
std::string messageRow(std::string_view message, int column) {
    // The row begins at column 2, so a message at column 38 goes in at offset 36. The result stays
    // 78 characters long only while the message ends by column 79; a longer one would stretch the
    // string.
    std::string row(78, ' ');
    row.replace(static_cast<std::size_t>(column - 2), message.size(), message);
    return row;
}

// playTurn only queues keys, and enterBattle only sets the state and draws. Nothing is fought
// until a test calls runBattle, so both must come before that call.
class BattleTest : public GameTest {
protected:
    // The fight starts as the game starts it: on a drawn battle screen.
    void enterBattle(std::string_view name, int beanHp, int harryHp, int powerIndex = 1) {
        // The name goes in as given, without the cut to eight characters that createBean makes.
        // The state is set before the drawing because the battle screen shows the name and both
        // hit points.
        gameState.beanName = std::string(name);
        gameState.colourWord = "blue";
        gameState.beanHp = static_cast<std::int16_t>(beanHp);
        gameState.harryHp = static_cast<std::int16_t>(harryHp);
        gameState.powerIndex = static_cast<std::int16_t>(powerIndex);
        drawBattleScreen();
    }
    // One turn without a superpower: the prompt's key rolls the digit, then
    // the outcome's key.
    void playTurn(int digit) {
        pressKey({digit});
        pressKey();
    }
    // Reads the screen saved at a key wait, not the final one, because each later prompt or
    // message overwrites row 18.
    std::string row18AtKey(std::size_t index, int column, int length) const {
        return textAt(screenAtKey(index), 18, column, length);
    }
};

// A bean named exactly "Spleen" has the turn at all four prompts, while "SPLEEN" and "spleen"
// alternate with Harry, so the spelling with its capitals decides.
TEST_F(BattleTest, WhoseTurnItIs) {
    struct Case {
        const char* name;
        bool beansTurns[4];
    };
    // clang-format off
    constexpr Case cases[] = {
        {"Spleen", {true, true,  true, true }},   // the hand-over to Harry names the bean
        {"SPLEEN", {true, false, true, false}},
        {"spleen", {true, false, true, false}},
        {"Bob",    {true, false, true, false}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        enterBattle(c.name, 15, 15);
        // Digit 9 hurts neither side, and 15 hit points do not equal it, so neither an ending nor
        // the oracle interferes. The prompts are then waits 0, 2, 4 and 6, the outcomes 1, 3 and
        // 5.
        for (int turn = 0; turn < 3; ++turn) playTurn(9);
        ASSERT_EQ(endStatus(runBattle), 3);  // keys ran out at the fourth prompt

        const std::string name = c.name;
        EXPECT_EQ(row18AtKey(0, 3, static_cast<int>(firstPrompt(name).size())), firstPrompt(name));
        for (std::size_t turn = 0; turn < 4; ++turn) {
            SCOPED_TRACE(turn);
            const bool beans = c.beansTurns[turn];
            // Turn 0 has the opening wording and was checked above.
            if (turn > 0) {
                const std::string prompt = laterPrompt(beans ? name : "Spleen");
                EXPECT_EQ(row18AtKey(2 * turn, 3, static_cast<int>(prompt.size())), prompt);
            }
            // The fourth turn has a prompt but no outcome, since the keys ran out there.
            if (turn < 3) {
                EXPECT_EQ(row18AtKey(2 * turn + 1, 2, 78),
                          beans ? messageRow("You pick some daisies.", 29)
                                : messageRow("Harry peruses his porn collection.", 23));
            }
        }
    }
}

TEST_F(BattleTest, PromptsFillTheRowAsFarAsTheirTails) {
    enterBattle("Bartholo", 15, 15);
    playTurn(1);
    ASSERT_EQ(endStatus(runBattle), 3);
    // Reading 78 characters from column 3 takes in column 80, so the last one is the box's edge.
    // It shows that the 20 blanks stop just short of the frame.
    EXPECT_EQ(row18AtKey(0, 3, 78), firstPrompt("Bartholo") + "\xDB");  // up to column 79
    EXPECT_EQ(attributeAt(18, 3), makeAttribute(14, 0));
    // For "Spleen" the later prompt has 56 + 13 = 69 characters and ends at column 71; the two
    // columns read beyond it must be blank as well.
    EXPECT_EQ(row18AtKey(2, 3, 71), laterPrompt("Spleen") + "  ");
}

// Digit 8 has no row in the table because it starts a superpower, which takes one more key and is
// tested further down.
TEST_F(BattleTest, Outcomes) {
    struct Case {
        bool harrysTurn;
        int digit;
        const char* message;
        int column;
        int beanHp;  // from 15 and 15
        int harryHp;
    };
    // clang-format off
    constexpr Case cases[] = {
        {false, 0, "CRITICAL MISS! You hit yourself for 2 damage. Clumsy Bastard!",    10, 13, 15},
        {false, 1, "MISS!",                                                            38, 15, 15},
        {false, 2, "MISS!",                                                            38, 15, 15},
        {false, 3, "MISS!",                                                            38, 15, 15},
        {false, 4, "HIT! You damage your foe for 3 damage. Right On!",                 16, 15, 12},
        {false, 5, "HIT! You damage your foe for 1 damage. Not too shabby!",           13, 15, 14},
        {false, 6, "HIT! You damage your foe for 2 damage.  Woo-hoo!",                 16, 15, 13},
        {false, 7, "HIT! You damage your foe for 4 damage. DAMN!",                     18, 15, 11},
        {false, 9, "You pick some daisies.",                                           29, 15, 15},
        {true,  0, "CRITICAL MISS! Harry hits himself for 2 damage. Clumsy Bastard!",   8, 15, 13},
        {true,  1, "MISS!",                                                            38, 15, 15},
        {true,  3, "MISS!",                                                            38, 15, 15},
        {true,  4, "HIT! Harry rearranges your face for 3 damage. Your FACE!",         12, 12, 15},
        {true,  5, "HIT! Harry cracks your nads for 1 damage. NOT YOUR NADS!",         12, 14, 15},
        {true,  6, "HIT! Harry slams your ass for 2 damage.  Yee-HAW!",                16, 13, 15},
        {true,  7, "HIT! Harry eats you raw for 4 damage. SWEEEEET!",                  16, 11, 15},
        {true,  9, "Harry peruses his porn collection.",                               23, 15, 15},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.harrysTurn ? "Harry " : "bean ") + std::to_string(c.digit));
        restart();
        enterBattle("Bob", 15, 15);
        // The bean moves first, so Harry's digit needs a bean's turn before it. A 1 is a miss and
        // leaves both at 15, which the table's hit points count from.
        if (c.harrysTurn) playTurn(1);
        playTurn(c.digit);
        ASSERT_EQ(endStatus(runBattle), 3);

        // Waits 0 and 1 belong to the bean's turn, so Harry's prompt is wait 2 and his outcome
        // wait 3. The prompt after the tested turn is one further on.
        const std::size_t outcome = c.harrysTurn ? 3 : 1;
        EXPECT_EQ(row18AtKey(outcome, 2, 78), messageRow(c.message, c.column));
        EXPECT_EQ(screenAtKey(outcome).cell(18, c.column).attribute, makeAttribute(15, 0));
        // The next prompt's battle screen shows the new hit points.
        const Moment& next = *keyMoments().at(outcome + 1);
        EXPECT_EQ(next.game.beanHp, c.beanHp);
        EXPECT_EQ(next.game.harryHp, c.harryHp);
        EXPECT_EQ(textAt(next.screen, 3, 3, 4), numberText(static_cast<std::int16_t>(c.beanHp)));
        EXPECT_EQ(textAt(next.screen, 3, 75, 4), numberText(static_cast<std::int16_t>(c.harryHp)));
        // Thirteen characters hold "It is now " and three letters of the name, enough to tell Bob
        // from Spleen and to show that the turn has passed on.
        EXPECT_EQ(row18AtKey(outcome + 1, 3, 13), c.harrysTurn ? "It is now Bob" : "It is now Spl");

        // One short tone a turn: the bean's pitched 1000 to 2000, Harry's 100 to 200.
        ASSERT_EQ(sound.records.size(), c.harrysTurn ? 2u : 1u);
        // In Harry's cases the bean's miss has sounded already, so the tested turn's tone is the
        // last record.
        const SoundRecord& tone = sound.records.back();
        EXPECT_GE(tone.frequencyHz, c.harrysTurn ? 100 : 1000);
        EXPECT_LE(tone.frequencyHz, c.harrysTurn ? 200 : 2000);
    }
}

// The turn's pitch comes from the generator right after the roll, without a
// reseed. At midnight the roll's reseed keeps only the low byte: from 80 the
// draw steps to 15,261,139 (9.10, digit 9), the next to 8,130,890, a pitch of
// 1484.64, so 1485. A reseed before the pitch would give 1510.
TEST_F(BattleTest, ThePitchFollowsTheRollWithoutAReseed) {
    enterBattle("Bob", 15, 15);
    console().generatorState = 80;
    // The key carries no digit on purpose: a scripted one would settle the roll, which has to come
    // from state 80 here.
    pressKey();  // the clock stays at midnight
    pressKey();
    ASSERT_EQ(endStatus(runBattle), 3);
    EXPECT_EQ(row18AtKey(1, 2, 78), messageRow("You pick some daisies.", 29));
    ASSERT_EQ(sound.records.size(), 1u);
    EXPECT_EQ(sound.records[0].frequencyHz, 1485);
    EXPECT_EQ(gameAtKey(1).roll, 9);
}

// The turn's tone comes after the prompt is blanked and before the message,
// so the message shows while the tone sounds.
class BattleSoundTest : public BattleTest {
protected:
    ScreenAtSound screenAtSound;
    void SetUp() override {
        // The base set-up goes first, so that the host installed afterwards, with screenAtSound as
        // its sound device, is the one in force during the fight.
        BattleTest::SetUp();
        installHost({&gameKeys, &time, &gameDisplay, &screenAtSound});
    }
};

TEST_F(BattleSoundTest, TheToneStartsOnTheBlankedRowBeforeTheMessage) {
    enterBattle("Bob", 15, 15);
    playTurn(9);
    ASSERT_EQ(endStatus(runBattle), 3);
    ASSERT_EQ(screenAtSound.heard.size(), 1u);
    // All 78 columns are blank in the screen saved as the tone began, so the prompt was already
    // gone and the message not yet printed.
    EXPECT_EQ(textAt(screenAtSound.heard[0].screen, 18, 2, 78), std::string(78, ' '));
    EXPECT_EQ(row18AtKey(1, 2, 78), messageRow("You pick some daisies.", 29));
}

// The column is 40 less half the message's length, and a half goes to the even neighbour. 23
// characters give 28.5 and so 28, while 33 give 23.5 and so 24; rounding halves always up or
// always down would fail one of the two. An even length needs no rounding: 22 characters give 29.
TEST_F(BattleTest, OutcomeColumnsAreCentredWithHalvesToEven) {
    struct Case {
        const char* message;
        int column;
    };
    // clang-format off
    constexpr Case cases[] = {
        {"MISS!",                                                             38},
        {"You pick some daisies.",                                            29},
        {"CRITICAL MISS! You hit yourself for 2 damage. Clumsy Bastard!",     10},
        {"CRITICAL MISS! Harry hits himself for 2 damage. Clumsy Bastard!",    8},
        {"HIT! Harry slams your ass for 2 damage.  Yee-HAW!",                 16},
        {"HIT! Harry eats you raw for 4 damage. SWEEEEET!",                   16},
        {"S-U-P-E-R-P-O-W-A-!-!-!",                                           28},
        {"E-V-I-L---S-U-P-E-R-P-O-W-A-!-!-!",                                 24},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        resetConsole();
        printOutcome(c.message);
        // The console was cleared and has no box, so the expected row covers all 80 columns. For
        // "MISS!" at 38 that is 37 blanks, 5 characters and 38 blanks.
        EXPECT_EQ(rowText(18), std::string(static_cast<std::size_t>(c.column - 1), ' ') + c.message +
                                   std::string(81 - c.column - std::string_view(c.message).size(), ' '));
        EXPECT_EQ(console().cursorRow, 19);
    }
}

// The power's ending decides who moves next: Bob again after ATTRACTIVENESS, Harry after the other
// two. SUGARLIPS takes 3 from Harry, and VAMPIRISM does that and also gives the bean 3, hence 18
// and 12.
TEST_F(BattleTest, TheBeansSuperpowerHandsTheTurnOnInItsEnding) {
    struct Case {
        int powerIndex;
        std::string_view banner;
        const char* nextTurn;
        int beanHp;  // from 15 and 15
        int harryHp;
    };
    // clang-format off
    constexpr Case cases[] = {
        {6, "ATTRACTIVENESS! ", "Bob",    15, 15},
        {0, "SUGARLIPS! ",      "Spleen", 15, 12},
        {4, "VAMPIRISM! ",      "Spleen", 18, 12},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        restart();
        enterBattle("Bob", 15, 15, c.powerIndex);
        pressKey({8});  // the prompt
        pressKey();     // after the message: the power runs
        pressKey();     // its last picture
        ASSERT_EQ(endStatus(runBattle), 3);

        // A superpower turn has three waits: the prompt is 0, the message 1 and the last picture
        // 2, which makes wait 3 the next prompt.
        EXPECT_EQ(row18AtKey(1, 2, 78), messageRow("S-U-P-E-R-P-O-W-A-!-!-!", 28));
        EXPECT_EQ(scenesBetween(0, keyWaitAt(1)), std::vector<std::string_view>{});
        EXPECT_EQ(scenesBetween(keyWaitAt(1), keyWaitAt(2)), std::vector<std::string_view>{c.banner});
        // The oracle would show up here if the bean's hit points equalled the rolled 8, but they
        // are 15 or 18.
        EXPECT_EQ(scenesBetween(keyWaitAt(2), journal.size()), std::vector<std::string_view>{});
        const Moment& next = *keyMoments().at(3);
        EXPECT_EQ(row18AtKey(3, 3, 10 + static_cast<int>(std::string_view(c.nextTurn).size())),
                  std::string("It is now ") + c.nextTurn);
        EXPECT_EQ(next.game.beanHp, c.beanHp);
        EXPECT_EQ(next.game.harryHp, c.harryHp);
    }
}

TEST_F(BattleTest, HarrysEvilPowerCostsTheBeanThreeAfterItsShow) {
    enterBattle("Bob", 15, 15);
    playTurn(1);
    pressKey({8});  // Harry's prompt
    pressKey();     // after the message: EVIL POWER
    pressKey();     // its last picture
    ASSERT_EQ(endStatus(runBattle), 3);

    // The bean's miss takes waits 0 and 1, so Harry's prompt is 2, his message 3, the last picture
    // 4 and the next prompt 5. The bean still has 15 at wait 3 and is down to 12 at wait 4, before
    // that picture's key.
    EXPECT_EQ(row18AtKey(3, 2, 78), messageRow("E-V-I-L---S-U-P-E-R-P-O-W-A-!-!-!", 24));
    EXPECT_EQ(gameAtKey(3).beanHp, 15);
    EXPECT_EQ(scenesBetween(keyWaitAt(3), keyWaitAt(4)), std::vector<std::string_view>{"EVIL  POWER! "});
    EXPECT_EQ(gameAtKey(4).beanHp, 12);
    EXPECT_EQ(gameAtKey(5).beanHp, 12);
    EXPECT_EQ(gameAtKey(5).harryHp, 15);
    EXPECT_EQ(row18AtKey(5, 3, 23), "It is now Bob's turn.  ");
    EXPECT_EQ(textAt(screenAtKey(5), 3, 3, 4), " 12 ");
}

TEST_F(BattleTest, OracleShowsWhenTheBeansHitPointsEqualTheDigit) {
    // Harry's 9 changes nothing, but 9 hit points equal it.
    enterBattle("Bob", 9, 15);
    // The 1 hands the turn to Harry without matching the bean's 9. Rolling 9 here would bring the
    // oracle a turn too early.
    playTurn(1);
    playTurn(9);
    ASSERT_EQ(endStatus(runBattle), 3);
    EXPECT_EQ(scenesBetween(0, keyWaitAt(3)), std::vector<std::string_view>{});
    // The oracle follows the outcome's key and waits for none itself: the next wait, number 4, is
    // already the prompt.
    EXPECT_EQ(scenesBetween(keyWaitAt(3), keyWaitAt(4)), std::vector<std::string_view>{oracleScene});
    // Then the battle screen again, and the next prompt.
    EXPECT_EQ(textAt(screenAtKey(4), 3, 3, 3), " 9 ");
    EXPECT_EQ(row18AtKey(4, 3, 13), "It is now Bob");
}

// A superpower's change to the bean's hit points comes before the oracle's
// test: VAMPIRISM's +3 in its ending, EVIL POWER's -3 after its show.
TEST_F(BattleTest, OracleComparesTheHitPointsAfterASuperpower) {
    struct Case {
        const char* what;
        int beanHp;
        int powerIndex;
        bool harrysTurn;
    };
    // clang-format off
    constexpr Case cases[] = {
        {"VAMPIRISM from 5",   5, 4, false},
        {"EVIL POWER from 11", 11, 1, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        // 5 + 3 and 11 - 3 both give 8, the digit that started the power. Neither starting value
        // equals 8, so the scene can only come from a comparison with the changed hit points.
        enterBattle("Bob", c.beanHp, 15, c.powerIndex);
        if (c.harrysTurn) playTurn(1);
        pressKey({8});  // the prompt
        pressKey();     // after the message: the power runs
        pressKey();     // its last picture
        ASSERT_EQ(endStatus(runBattle), 3);

        const std::size_t picture = c.harrysTurn ? 4 : 2;
        EXPECT_EQ(gameAtKey(picture + 1).beanHp, 8);
        EXPECT_EQ(scenesBetween(keyWaitAt(picture), keyWaitAt(picture + 1)),
                  std::vector<std::string_view>{oracleScene});
    }
}

TEST_F(BattleTest, HowAFightEnds) {
    struct Case {
        const char* what;
        int beanHp;
        int harryHp;
        std::vector<int> digits;  // one a turn
        std::string_view flash;
        bool oracle;
    };
    // The table is const, not constexpr, because its vectors allocate memory. In "Harry at zero"
    // the 4 takes 3 of his 4 points, he misses with 1, and the 5 takes the last. The bean with 2
    // rolls a 0, loses both points and then equals the digit, so the oracle plays before the
    // defeat. In the last row the bean starts at 0 and still gets its turn, as the end is tested
    // after a turn.
    const Case cases[] = {
        {"Harry below zero", 15, 1, {7}, victoryText, false},
        {"Harry at zero", 15, 4, {4, 1, 5}, victoryText, false},
        {"the bean at 0 with a 0 rolled", 2, 15, {0}, defeatText, true},
        {"Harry hits", 1, 15, {9, 7}, defeatText, false},
        {"both down: Harry is tested first", 0, 1, {7}, victoryText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        enterBattle("Bob", c.beanHp, c.harryHp);
        for (int digit : c.digits) playTurn(digit);
        // The flash is the fight's end: runBattle returns without a key.
        ASSERT_EQ(endStatus(runBattle), std::nullopt);
        EXPECT_TRUE(gameKeys.empty());
        // Exactly two waits a turn, so neither the flash nor the oracle added one.
        EXPECT_EQ(keyMoments().size(), 2 * c.digits.size());
        EXPECT_EQ(textAt(12, 1, 74), c.flash);
        EXPECT_EQ(scenesBetween(0, journal.size()),
                  c.oracle ? std::vector<std::string_view>{oracleScene} : std::vector<std::string_view>{});
    }
}

TEST_F(BattleTest, HarryBelowZeroAfterTheLastHit) {
    enterBattle("Bob", 15, 1);
    playTurn(7);
    ASSERT_EQ(endStatus(runBattle), std::nullopt);
    // 1 - 4 = -3: hit points are not held at 0, so the type must stay signed and the end test must
    // take in values below zero.
    EXPECT_EQ(gameState.harryHp, -3);
    EXPECT_EQ(textAt(12, 1, 74), victoryText);
}

TEST_F(BattleTest, NoFightAfterAHiddenMode) {
    enterBattle("VIXOR", 0, 0);
    // With this set, the two zeros bring neither flash. No key is queued, so a fight that did
    // start would show up as status 3.
    gameState.skipBattle = 1;
    const ConsoleState before = console();
    EXPECT_EQ(endStatus(runBattle), std::nullopt);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(sound.records.empty());
    EXPECT_EQ(console().cells, before.cells);
}

}  // namespace
}  // namespace gourdfray::testing
