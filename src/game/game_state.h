// The one record of the game that every routine reads and writes.
#pragma once

#include <cstdint>
#include <string>

namespace gourdfray {

struct GameState {
    std::string beanName;     // at most 8 characters once bean creation has cut it
    std::string colourWord;   // the colour answer exactly as typed
    std::int16_t roll = 0;    // the last digit drawn
    std::int16_t powerIndex = 0;
    std::int16_t beanHp = 0;
    std::int16_t harryHp = 0;
    std::string turnName;     // a copy of beanName on the bean's turn, "Spleen" on Harry's
    std::int16_t skipBattle = 0;  // 1 when a hidden mode replaced this game's fight
};

extern GameState gameState;

// The endless loop of games; leaves only through endProgram.
[[noreturn]] void gameLoop();

// Reseeds from the clock and draws a digit 0 to 9 into roll; 0 comes half as
// often as each other digit.
void rollDigit();

}  // namespace gourdfray
