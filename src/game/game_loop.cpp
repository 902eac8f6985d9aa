#include "game/game.h"
#include "game/game_state.h"
#include "screens/screens.h"

namespace gourdfray {

// One pass is one game; the only way out is endProgram at the name prompt.
void gameLoop() {
    for (;;) {
        gameState.skipBattle = 0;
        drawTitleScreen();
        createBean();
        drawBattleScreen();
        runBattle();
    }
}

}  // namespace gourdfray
