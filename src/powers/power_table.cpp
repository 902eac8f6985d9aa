// The power table, the banner and the frame that every power runs.
#include <array>

#include "console/console.h"
#include "game/game_state.h"
#include "powers/animations.h"
#include "powers/powers.h"

namespace gourdfray {

// The banner words are exact, blanks included: each ends with one blank after
// its "!", two begin with one, and three have two blanks between their words.
// clang-format off
constexpr std::array<PowerEntry, 10> powerTable{{
    {"SUGARLIPS! ",          animateSugarlips,       -3,  0, NextTurn::PassToHarry},
    {"WATERNOSE! ",          animateWaternose,       -3,  0, NextTurn::PassToHarry},
    {" FLATULENCE! ",        animateFlatulence,      -4,  0, NextTurn::PassToHarry},
    {"THIRD EYE! ",          animateThirdEye,        -4,  0, NextTurn::PassToHarry},
    {"VAMPIRISM! ",          animateVampirism,       -3, +3, NextTurn::PassToHarry},
    {"LAVA BREATH! ",        animateLavaBreath,      -5,  0, NextTurn::PassToHarry},
    {"ATTRACTIVENESS! ",     animateAttractiveness,   0,  0, NextTurn::StayWithBean},
    {"FROG TONGUE! ",        animateFrogTongue,      -6,  0, NextTurn::PassToHarry},
    {" WEIRD  BIRTHMARK! ",  animateWeirdBirthmark,  -6,  0, NextTurn::PassToHarry},
    {"SPACE-AGE  GLASSES! ", animateSpaceAgeGlasses, -6,  0, NextTurn::PassToHarry},
}};
constexpr PowerEntry evilPowerEntry{"EVIL  POWER! ", animateEvilPower, 0, 0, NextTurn::Unchanged};
// clang-format on

namespace {

constexpr int bannerCopies = 1000;

// The routines in the order of the table, so that powerIndex picks its own.
constexpr std::array<void (*)(), 10> powerRoutines{
    powerSugarlips,      powerWaternose,      powerFlatulence, powerThirdEye,
    powerVampirism,      powerLavaBreath,     powerAttractiveness,
    powerFrogTongue,     powerWeirdBirthmark, powerSpaceAgeGlasses,
};

}  // namespace

void runSuperpower() {
    const int index = gameState.powerIndex;
    if (index < 0 || index >= static_cast<int>(powerRoutines.size())) return;
    powerRoutines[index]();
}

void flashBanner(std::string_view word) {
    for (int copy = 1; copy <= bannerCopies; ++copy) {
        setColour(roundToInt(randomUnit() * 10 + 5));
        printText(word);
    }
}

void runPowerFrame(const PowerEntry& entry) {
    clearScreen();
    flashBanner(entry.bannerWord);
    clearScreen();
    entry.animation();

    // Hit points are never clamped; the battle judges them afterwards.
    gameState.harryHp = static_cast<std::int16_t>(gameState.harryHp + entry.harryHpDelta);
    gameState.beanHp = static_cast<std::int16_t>(gameState.beanHp + entry.beanHpDelta);
    switch (entry.nextTurn) {
        case NextTurn::PassToHarry: gameState.turnName = "Spleen"; break;
        case NextTurn::StayWithBean: gameState.turnName = gameState.beanName; break;
        case NextTurn::Unchanged: break;
    }
}

void powerSugarlips() { runPowerFrame(powerTable[0]); }
void powerWaternose() { runPowerFrame(powerTable[1]); }
void powerFlatulence() { runPowerFrame(powerTable[2]); }
void powerThirdEye() { runPowerFrame(powerTable[3]); }
void powerVampirism() { runPowerFrame(powerTable[4]); }
void powerLavaBreath() { runPowerFrame(powerTable[5]); }
void powerAttractiveness() { runPowerFrame(powerTable[6]); }
void powerFrogTongue() { runPowerFrame(powerTable[7]); }
void powerWeirdBirthmark() { runPowerFrame(powerTable[8]); }
void powerSpaceAgeGlasses() { runPowerFrame(powerTable[9]); }
void showEvilPower() { runPowerFrame(evilPowerEntry); }

}  // namespace gourdfray
