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
constexpr std::string_view block     = "\xDB";                 // █, the birthmark; the side of the evil mark
constexpr std::string_view topPiece  = "i\xDCi";               // i▄i, above the glasses
constexpr std::string_view zRow      = "Z z Z z Z z Z z Z";
constexpr std::string_view evilSign  = "\x15";                 // §
constexpr std::string_view markTop   = "\xDB\xDC";             // █▄
constexpr std::string_view markFoot  = "\xDB\xDF";             // █▀
// clang-format on
static_assert(zRow.size() == 17);

}  // namespace

void animateWeirdBirthmark() {
    drawFighters();

    // The mark on the bean's body blinks between white and bright white.
    for (std::int16_t i = 0; i <= 15; ++i) {
        locate(12, 15);
        setColour(7);
        printLine(block);
        tone(i + 150, 1);
        locate(12, 15);
        setColour(15);
        printLine(block);
        tone(i + 300, 1);
    }

    for (std::int16_t i = 150; i <= 300; i += 5) {
        HarryFigure({7});
        tone(i, 0.4f);
        HarryFigure({15});
        tone(2 * i, 1);
    }
    HarryFigure({8});

    for (std::int16_t i = 100; i >= 50; i -= 10) tone(i, 1);
}

void animateSpaceAgeGlasses() {
    applyBeanColour();
    locate(8, 12);
    printLine(topPiece);
    BeanFigure(0, beanGlasses);
    HarryFigure({13});

    std::int16_t z = 1;
    for (std::int16_t f = 9000; f >= 1000; f -= 588) {
        // The top piece flickers through the colours 4 to 14 on a rising sweep.
        for (std::int16_t g = 37; g <= 3000; g += 100) {
            setColour(roundToInt(randomUnit() * 10 + 4));
            locate(8, 12);
            printLine(topPiece);
            tone(g, 0.1f);
        }
        tone(f, 0.5f);
        locate(z, 55);
        setColour(12);
        printLine(zRow);
        locate(8, 12);
        printLine(topPiece);
        ++z;
        tone(roundToInt(f / 2.0), 0.8f);
    }
}

void animateEvilPower() {
    drawFighters();

    // A line of signs from Harry's arm to the bean's, one column a tone.
    for (std::int16_t x = 5500; x >= 1800; x -= 100) {
        tone(x, 1);
        locate(11, roundToInt(x / 100.0));
        setColour(10);
        printLine(evilSign);
    }

    // The mark on the bean's right side, drawn anew at every tone.
    for (std::int16_t k = 1; k <= 8; ++k) {
        for (std::int16_t y = 100; y <= 500; y += 50) {
            tone(y, 0.5f);
            setColour(10);
            locate(10, 16);
            printLine(markTop);
            locate(11, 17);
            printLine(block);
            locate(12, 16);
            printLine(markFoot);
        }
    }
}

}  // namespace gourdfray
