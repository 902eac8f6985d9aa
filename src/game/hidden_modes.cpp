#include <array>
#include <string_view>

#include "console/console.h"
#include "game/game.h"
#include "game/game_state.h"
#include "powers/powers.h"
#include "screens/screens.h"

namespace gourdfray {

namespace {

// The answers that open the oracle series: a name of one letter and a colour
// of one digit, both as whole answers in capitals.
constexpr std::string_view oracleSeriesName = "Z";
constexpr std::string_view oracleSeriesColour = "7";
static_assert(oracleSeriesName.size() == 1 && oracleSeriesColour.size() == 1);

constexpr std::string_view showcaseName = "VIXOR";
constexpr std::string_view showcaseColour = "RED";

constexpr int oracleSeriesScreens = 10;

// clang-format off
// The bean's ten in the order of their names, then Harry's, then the oracle.
constexpr std::array<void (*)(), 12> showcaseActs{{
    powerAttractiveness,
    powerFlatulence,
    powerFrogTongue,
    powerLavaBreath,
    powerSpaceAgeGlasses,
    powerSugarlips,
    powerThirdEye,
    powerVampirism,
    powerWaternose,
    powerWeirdBirthmark,
    showEvilPower,
    showOracle,
}};
// clang-format on

// The battle screen that follows shows both sides with nothing.
void endHiddenMode() {
    setColour(0, 0);
    gameState.beanHp = 0;
    gameState.harryHp = 0;
}

}  // namespace

bool startHiddenMode() {
    const std::string name = upperCase(gameState.beanName);
    const std::string colour = upperCase(gameState.colourWord);
    if (name == oracleSeriesName && colour == oracleSeriesColour) {
        showOracleSeries();
        return true;
    }
    if (name == showcaseName && colour == showcaseColour) {
        showPowerShowcase();
        return true;
    }
    return false;
}

void showOracleSeries() {
    gameState.skipBattle = 1;
    for (int screen = 1; screen <= oracleSeriesScreens; ++screen) {
        showOracle();
        waitKey();
    }
    endHiddenMode();
}

// Every power's whole frame back to back, called directly so that the
// bean's own power plays no part; no key is waited for.
void showPowerShowcase() {
    clearScreen();
    gameState.skipBattle = 1;
    for (void (*act)() : showcaseActs) act();
    endHiddenMode();
}

}  // namespace gourdfray
