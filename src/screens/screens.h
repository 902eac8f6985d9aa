// The full-screen pictures: the title, the battle arena and the oracle.
#pragma once

namespace gourdfray {

void drawTitleScreen();
void drawBattleScreen();
void showOracle();

}  // namespace gourdfray
