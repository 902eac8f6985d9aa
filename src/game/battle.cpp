#include <array>
#include <string_view>

#include "console/console.h"
#include "console/sound.h"
#include "game/game.h"
#include "game/game_state.h"
#include "powers/powers.h"
#include "screens/screens.h"

namespace gourdfray {

namespace {

// One row of an outcome table. On the superpower row the hit points change
// after the power has run.
struct Outcome {
    std::string_view message;
    int beanHpDelta;
    int harryHpDelta;
};

constexpr int superpowerRoll = 8;

// clang-format off
// By the turn's digit.
constexpr std::array<Outcome, 10> beanOutcomes{{
    {"CRITICAL MISS! You hit yourself for 2 damage. Clumsy Bastard!", -2,  0},
    {"MISS!",                                                           0,  0},
    {"MISS!",                                                           0,  0},
    {"MISS!",                                                           0,  0},
    {"HIT! You damage your foe for 3 damage. Right On!",                0, -3},
    {"HIT! You damage your foe for 1 damage. Not too shabby!",          0, -1},
    {"HIT! You damage your foe for 2 damage.  Woo-hoo!",                0, -2},
    {"HIT! You damage your foe for 4 damage. DAMN!",                    0, -4},
    {"S-U-P-E-R-P-O-W-A-!-!-!",                                         0,  0},
    {"You pick some daisies.",                                          0,  0},
}};

constexpr std::array<Outcome, 10> harryOutcomes{{
    {"CRITICAL MISS! Harry hits himself for 2 damage. Clumsy Bastard!",  0, -2},
    {"MISS!",                                                            0,  0},
    {"MISS!",                                                            0,  0},
    {"MISS!",                                                            0,  0},
    {"HIT! Harry rearranges your face for 3 damage. Your FACE!",        -3,  0},
    {"HIT! Harry cracks your nads for 1 damage. NOT YOUR NADS!",        -1,  0},
    {"HIT! Harry slams your ass for 2 damage.  Yee-HAW!",               -2,  0},
    {"HIT! Harry eats you raw for 4 damage. SWEEEEET!",                 -4,  0},
    {"E-V-I-L---S-U-P-E-R-P-O-W-A-!-!-!",                               -3,  0},
    {"Harry peruses his porn collection.",                               0,  0},
}};

// The tails cover what a longer name left on the row before.
constexpr std::string_view firstTurnTail = "'s turn.  Press any key to view results.                    ";
constexpr std::string_view laterTurnTail = "'s turn.  Press any key to view results.             ";
constexpr std::string_view blankingLine  = "                                                          ";
// clang-format on
static_assert(firstTurnTail.size() == 60);
static_assert(laterTurnTail.size() == 53);
static_assert(blankingLine.size() == 58);

constexpr std::string_view harryTurn = "Spleen";

void promptTurn(std::string_view leadIn, std::string_view tail) {
    locate(18, 3);
    setColour(14);
    printText(leadIn);
    printText(gameState.turnName);
    printLine(tail);
}

void playTurn() {
    setColour(15);
    rollDigit();
    locate(18, 3);
    printLine(blankingLine);

    const bool beansTurn = gameState.turnName == gameState.beanName;
    const Outcome& outcome = (beansTurn ? beanOutcomes : harryOutcomes)[gameState.roll];
    // The pitch is drawn without reseeding; the message shows while it sounds.
    const double pitch = beansTurn ? randomUnit() * 1000 + 1000 : randomUnit() * 100 + 100;
    tone(roundToInt(pitch), 1);
    printOutcome(outcome.message);

    if (gameState.roll == superpowerRoll) {
        waitKey();
        if (beansTurn) runSuperpower();  // its ending hands the turn on
        else showEvilPower();
    }
    gameState.beanHp = static_cast<std::int16_t>(gameState.beanHp + outcome.beanHpDelta);
    gameState.harryHp = static_cast<std::int16_t>(gameState.harryHp + outcome.harryHpDelta);
    if (!beansTurn) gameState.turnName = gameState.beanName;
    else if (gameState.roll != superpowerRoll) gameState.turnName = harryTurn;
}

}  // namespace

void printOutcome(std::string_view message) {
    locate(18, roundToInt((80 - static_cast<double>(message.size())) / 2));
    printLine(message);
}

void runBattle() {
    if (gameState.skipBattle == 1) return;
    gameState.turnName = gameState.beanName;  // the bean always moves first
    promptTurn("It's now ", firstTurnTail);
    waitKey();
    for (;;) {
        playTurn();
        waitKey();
        // After the hit points have changed: the bean's new ones against the digit.
        if (gameState.beanHp == gameState.roll) showOracle();
        drawBattleScreen();
        // Harry first: were both down, the bean would win.
        if (gameState.harryHp < 1) {
            showVictory();
            return;
        }
        if (gameState.beanHp < 1) {
            showDefeat();
            return;
        }
        promptTurn("It is now ", laterTurnTail);
        waitKey();
    }
}

}  // namespace gourdfray
