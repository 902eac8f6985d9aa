#include <array>
#include <string_view>

#include "console/console.h"
#include "game/game.h"
#include "game/game_state.h"

namespace gourdfray {

namespace {

constexpr std::size_t longestBeanName = 8;

// clang-format off
// By powerIndex, printed right behind the bean's name.
constexpr std::array<std::string_view, 10> powerAnnouncements{{
    " has SUGARLIPS.",
    " has WATERNOSE.",
    " has FLATULENCE.",
    " has THIRD EYE.",
    " has VAMPIRISM.",
    " has LAVA BREATH.",
    " has ATTRACTIVENESS.",
    " has FROG TONGUE.",
    " has WEIRD BIRTHMARK.",
    " has SPACE-AGE GLASSES.",
}};
// clang-format on

constexpr std::string_view beanIcon = "\x02";   // ☻
constexpr std::string_view harryIcon = "\x15";  // §

void askForBean() {
    setColour(15);
    locate(10, 5);
    gameState.beanName = promptLine("What is your bean's name");
    // The whole answer counts here, before it is cut: QUITTER is a name.
    const std::string answer = upperCase(gameState.beanName);
    if (answer == "QUIT" || answer == "EXIT") endProgram();
    if (gameState.beanName.size() > longestBeanName) gameState.beanName.resize(longestBeanName);

    locate(11, 5);
    gameState.colourWord = promptLine("What colour is your bean");
}

void drawIconLine() {
    applyBeanColour();
    locate(13, 16);
    printText(beanIcon);
    setColour(15);
    printText(" <- ");
    printLine(gameState.beanName);
    locate(13, 36);
    printText("Harry the Evil Spleen -> ");
    setColour(13);
    printLine(harryIcon);
}

// Each later rule overrides the one before it.
void modifyBeanRoll() {
    const std::string& name = gameState.beanName;
    const std::string colour = upperCase(gameState.colourWord);
    // Compared with the name as typed, so only a name in capitals can match.
    if (colour == name) gameState.roll = static_cast<std::int16_t>(gameState.roll - 7);
    if (name.size() < 3) gameState.roll = -9;
    if (upperCase(name) == "GLOMBUS" && colour == "GREEN") gameState.roll = 90;
}

}  // namespace

void createBean() {
    askForBean();
    drawIconLine();
    locate(15, 20);
    setColour(14);
    printLine("Randomly Generated Hitpoints/Superpowers");

    setColour(15);
    locate(17, 5);
    rollDigit();
    modifyBeanRoll();
    if (startHiddenMode()) return;  // the show replaces this game's fight

    gameState.beanHp = static_cast<std::int16_t>(gameState.roll + 10);
    printText(gameState.beanName);
    printText(" has");
    printNumber(gameState.beanHp);
    printLine("hit points.");

    locate(18, 5);
    rollDigit();
    gameState.harryHp = static_cast<std::int16_t>(gameState.roll + 12);
    printText("Harry has");
    printNumber(gameState.harryHp);
    printLine("hit points.");

    rollDigit();
    gameState.powerIndex = gameState.roll;
    // The digit is drawn all the same, then replaced.
    if (upperCase(std::string_view(gameState.beanName).substr(0, 4)) == "KALT") gameState.powerIndex = 0;

    setColour(15);
    locate(20, 5);
    printText(gameState.beanName);
    printLine(powerAnnouncements[static_cast<std::size_t>(gameState.powerIndex)]);
    waitKey();
}

}  // namespace gourdfray
