/*
 * Turns the typed colour answer into the current text colour by folding it to capitals and
 * searching a small table.
 */
#include <array>
#include <string_view>

#include "console/console.h"
#include "game/game.h"
#include "game/game_state.h"

namespace gourdfray {

namespace {

struct BeanColour {
    std::string_view word;
    int colour;
};

// Compared with the colour answer in capitals; the first match wins.
constexpr std::array<BeanColour, 9> beanColours{{
    {"BLUE", 1}, {"GREEN", 2}, {"CYAN", 3}, {"RED", 4}, {"MAGENTA", 5},
    {"BROWN", 6}, {"WHITE", 15}, {"GRAY", 8}, {"YELLOW", 14},
}};
constexpr int otherBeanColour = 7;

}  // namespace

// Changes only a to z; other bytes pass through, so the length stays the same.
std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

void applyBeanColour() {
    const std::string word = upperCase(gameState.colourWord);
    int colour = otherBeanColour;
    // The whole answer must match: "red" gives 4, but "dark red" or an empty answer keeps 7.
    for (const BeanColour& entry : beanColours) {
        if (word == entry.word) {
            colour = entry.colour;
            break;
        }
    }
    setColour(colour);
}

}  // namespace gourdfray
