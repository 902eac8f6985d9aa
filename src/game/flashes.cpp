#include "console/console.h"
#include "console/sound.h"
#include "game/game.h"

namespace gourdfray {

namespace {

// clang-format off
constexpr std::string_view victoryText = "        Y  O  U         W  I  N        M  U  T  H  A       F  U  C  K  A !";
constexpr std::string_view defeatText  = "        Y  O  U       L  O  S  E       M  U  T  H  A       F  U  C  K  A !";
// clang-format on
static_assert(victoryText.size() == 74 && defeatText.size() == 74);

constexpr int flashPasses = 101;

// The line flickers on row 12 in a new colour at every tick, its pitch
// following the same digit. The digit runs 0 to 10: a 10 is kept, and a 0
// is a silent tick.
void flash(std::string_view text, int pitchStep) {
    clearScreen();
    for (int pass = 1; pass <= flashPasses; ++pass) {
        reseedFromClock();
        const int d = roundToInt(randomUnit() * 10);
        locate(12, 1);
        setColour(d + 5);
        printLine(text);
        tone(d * pitchStep, 1);
    }
}

}  // namespace

void showVictory() { flash(victoryText, 1000); }
void showDefeat() { flash(defeatText, 50); }

}  // namespace gourdfray
