/*
 * Holds the shared game record and fills its roll, redrawing whenever rounding gives 10.
 */
#include "game/game_state.h"

#include "console/console.h"

namespace gourdfray {

GameState gameState;

void rollDigit() {
    std::int16_t d = 0;
    do {
        reseedFromClock();
        d = roundToInt(randomUnit() * 10);
    } while (d > 9);
    gameState.roll = d;
}

}  // namespace gourdfray
