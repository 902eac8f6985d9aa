// The superpowers: the power table, the banner and frame that every power
// runs, and the eleven power routines.
#pragma once

#include <array>
#include <string_view>

namespace gourdfray {

enum class NextTurn { PassToHarry, StayWithBean, Unchanged };

struct PowerEntry {
    std::string_view bannerWord;
    void (*animation)();
    int harryHpDelta;
    int beanHpDelta;
    NextTurn nextTurn;
};

extern const std::array<PowerEntry, 10> powerTable;  // by powerIndex
extern const PowerEntry evilPowerEntry;

// The bean's power by powerIndex; nothing at all outside 0 to 9.
void runSuperpower();
// Clear, banner, clear, animation, ending.
void runPowerFrame(const PowerEntry& entry);
// 1,000 copies of the word, each in a random colour from 5 to 15.
void flashBanner(std::string_view word);

void powerSugarlips();
void powerWaternose();
void powerFlatulence();
void powerThirdEye();
void powerVampirism();
void powerLavaBreath();
void powerAttractiveness();
void powerFrogTongue();
void powerWeirdBirthmark();
void powerSpaceAgeGlasses();
void showEvilPower();

}  // namespace gourdfray
