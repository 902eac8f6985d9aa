#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/sound.h"
#include "game/game.h"
#include "powers/animations.h"
#include "screens/figures.h"

namespace gourdfray {

namespace {

// clang-format off
constexpr std::string_view lavaBlob  = "\xB1 \xB1";     // ▒ ▒, the yellow core goes in the gap
constexpr std::string_view lavaFlow  = "\xB0\xB1\xB2";  // ░▒▓, the stream's head
constexpr std::string_view lavaLight = "\xB0";          // ░
constexpr std::string_view lavaMid   = "\xB1";          // ▒
constexpr std::string_view lavaDeep  = "\xB2";          // ▓
// clang-format on

// One lava cell at a random column over Harry, 58 to 68.
void burnAt(int row, std::string_view cell) {
    const int column = roundToInt(randomUnit() * 10 + 58);
    locate(row, column);
    printLine(cell);
}

}  // namespace

void animateLavaBreath() {
    drawFighters();

    // The blob forms at the face and sinks: rows 11, 12 and 13.
    for (std::int16_t i = 1100; i <= 1300; i += 10) {
        const int r = roundToInt(i / 100.0);
        setColour(12);
        locate(r, 12);
        printLine(lavaBlob);
        setColour(14);
        locate(r, 13);
        printLine(lavaDeep);
        tone(roundToInt(i / 10.0 - 60), 0.4f);
    }

    // The stream runs along row 13 to column 78, leaving "░" behind it.
    for (std::int16_t i = 1300; i <= 7600; i += 100) {
        const int c = roundToInt(i / 100.0);
        setColour(12);
        locate(13, c);
        printLine(lavaFlow);
        setColour(14);
        locate(13, 13);
        printLine(lavaDeep);
        tone(c + 50, 0.4f);
    }

    // Harry burns: 21 cells, then the pitch; 22 draws a pass, in this order.
    for (std::int16_t pass = 1; pass <= 80; ++pass) {
        setColour(12);
        for (std::int16_t row = 7; row <= 12; ++row) {
            burnAt(row, lavaMid);
            burnAt(row, lavaLight);
            burnAt(row, lavaDeep);
        }
        setColour(14);
        for (std::int16_t row = 9; row <= 11; ++row) burnAt(row, lavaLight);
        tone(roundToInt(randomUnit() * 1000 + 1000), 0.6f);
    }
}

namespace {

// clang-format off
constexpr std::string_view flowerStem  = "-'--,-";
constexpr std::string_view flowerHead  = "{@";
constexpr std::string_view stars       = "*****";
constexpr std::string_view club        = "\x05";      // ♣
constexpr std::string_view spade       = "\x06";      // ♠
constexpr std::string_view blushBlocks = "\xDB\xDB";  // ██, over Harry's outer pairs
constexpr std::string_view loveSong    = "MF o4 t120 l8 c. f. ff. p6 c. g. e f.";
// clang-format on

}  // namespace

void animateAttractiveness() {
    applyBeanColour();
    BeanFigure(0, beanSmile);
    HarryFigure({13});
    setColour(2);
    locate(11, 19);
    printLine(flowerStem);
    setColour(12);
    locate(11, 25);
    printLine(flowerHead);
    setColour(13);
    locate(8, 11);
    printLine(stars);

    // Thirteen signs at Harry's feet, clubs on the odd places.
    setColour(7);
    locate(14, 57);
    for (std::int16_t n = 1; n <= 13; ++n) {
        const std::string_view sign = n % 2 == 1 ? club : spade;
        if (n < 13)
            printText(sign);
        else
            printLine(sign);
    }

    locate(10, 60);
    setColour(12);
    printLine(blushBlocks);
    locate(10, 65);
    printLine(blushBlocks);
    playMusic(loveSong);
}

namespace {

// clang-format off
constexpr std::string_view tongueCell = "\xDC";  // ▄
constexpr std::string_view burp       = "<< burp >>";
// clang-format on

}  // namespace

void animateFrogTongue() {
    drawFighters();
    setColour(2);
    for (std::int16_t j = 15; j <= 59; ++j) {
        locate(10, j);
        printLine(tongueCell);
        tone(10 * j, 0.4f);
    }

    // Harry is pulled in, 10 columns a jump, while the bean's mouth is open.
    for (std::int16_t j = 59; j >= 9; j -= 10) {
        clearScreen();
        applyBeanColour();
        BeanFigure(0, beanMouthOpen);
        HarryFigure({13}, j - 59);
        tone(10 * j, 2);
    }

    clearScreen();
    applyBeanColour();
    BeanFigure(0, beanSmile);
    setColour(15);
    locate(10, 23);
    printLine(burp);
    tone(50, 7);
}

}  // namespace gourdfray
