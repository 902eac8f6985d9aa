// SUGARLIPS, WATERNOSE and FLATULENCE.
#include <string_view>

#include "console/console.h"
#include "console/sound.h"
#include "game/game.h"
#include "powers/animations.h"
#include "powers/drawing.h"
#include "screens/figures.h"

namespace gourdfray {

namespace {

// clang-format off
constexpr std::string_view lipsTop    = "\xDF\xDF\xDF";  // ▀▀▀
constexpr std::string_view lipsBottom = "\xDB\xDB\xDB";  // ███
constexpr std::string_view heart      = "\x03";          // ♥
constexpr std::string_view harryMark  = "\xDC";          // ▄
constexpr std::string_view water      = "\xDF";          // ▀
constexpr std::string_view blast      = "> > > F A R T";
constexpr std::string_view fart       = "F A R T";
// clang-format on
static_assert(blast.size() == 13);

// Light red over the middle of the bean's second and third rows.
void drawLips() {
    setColour(12);
    printAt(10, 12, lipsTop);
    printAt(11, 12, lipsBottom);
}

}  // namespace

void animateSugarlips() {
    drawFighters();
    drawLips();
    // Hearts from the lips to Harry; the redrawn bean covers the first two.
    for (int s = 1500; s <= 5900; s += 100) {
        locate(10, roundToInt(s / 100.0));
        setColour(12);
        printLine(heart);
        tone(s - 40, 0.2f);
        applyBeanColour();
        BeanFigure(0);
        drawLips();
    }
    setColour(12);
    printAt(9, 62, harryMark);
    printAt(9, 64, harryMark);
    for (int f = 1500; f <= 4000; f += 100) tone(f, 0.3f);
    for (int f = 4000; f >= 1500; f -= 100) tone(f, 0.3f);
}

void animateWaternose() {
    drawFighters();
    setColour(9);
    printAt(10, 13, water);  // the nose
    // The drip down column 13: row s / 100 with halves to the even row.
    for (int s = 1000; s <= 1400; s += 10) {
        locate(roundToInt(s / 100.0), 13);
        setColour(9, 1);
        printLine(water);
        tone(roundToInt(s / 10.0), 0.5f);
    }
    // The flood along the ground, under Harry to his widest row's end.
    for (int s = 1300; s <= 7000; s += 100) {
        locate(14, roundToInt(s / 100.0));
        setColour(9, 1);
        printLine(water);
        tone(roundToInt(s / 10.0), 1.0f);
    }
    HarryFigure({9, 0});  // and the background black again
}

void animateFlatulence() {
    applyBeanColour();
    BeanFigure(20, beanSmile);
    HarryFigure();
    // Each step leaves the first ">" of the one before; the later passes only
    // repeat the picture and the sound.
    for (int pass = 1; pass <= 5; ++pass) {
        for (int j = 37; j <= 50; ++j) {
            tone(j, 0.4f);
            setColour(8);
            printAt(12, j, blast);
            setColour(7);
            printAt(12, j + 6, fart);
        }
    }
    HarryFigure({0}, 0, {}, {1, 1});  // black on black: his top row is blown away
    HarryFigure({13}, 0, harryBlownAway, {2, 7});
}

}  // namespace gourdfray
