// The stages of one game and the helpers they share.
#pragma once

#include <string>
#include <string_view>

namespace gourdfray {

// Letters a to z become A to Z; every other byte stays.
std::string upperCase(std::string_view text);

void createBean();
// Makes the bean's colour (from colourWord) the current foreground.
void applyBeanColour();

void runBattle();
void printOutcome(std::string_view message);

void showVictory();
void showDefeat();

// Bean creation's test for the two answers that replace the fight by a
// show: runs the show the name and colour ask for and says whether one ran.
bool startHiddenMode();
void showOracleSeries();
void showPowerShowcase();

}  // namespace gourdfray
