// THIRD EYE and VAMPIRISM.
#include <array>
#include <string_view>

#include "console/console.h"
#include "console/sound.h"
#include "game/game.h"
#include "powers/animations.h"
#include "powers/drawing.h"
#include "screens/figures.h"

namespace gourdfray {

namespace {

constexpr std::string_view star = "*";
constexpr std::string_view eye = "(0)";
constexpr std::string_view vampireMark = "\xDB";  // █

// Covers every cell of Harry; row 11's blanks erase his arms' ends.
// clang-format off
constexpr std::array<PictureRow, 7> fadingShape{{
    { 7, 59, "\xDC\xDB\xDB\xDB\xDB\xDB\xDB\xDC"},                         // ▄██████▄
    { 8, 58, "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"},                 // ██████████
    { 9, 57, "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"},         // ████████████
    {10, 56, "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"}, // ██████████████
    {11, 50, "       \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  "}, // 7 blanks, 12 █, 2 blanks
    {12, 58, "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"},                 // ██████████
    {13, 59, "\xDF\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDF"},                     // ▀███████▀
}};
// clang-format on
static_assert(fadingShape[4].text.size() == 21);

// Foreground mode: returns as its next-to-last note ends.
constexpr std::string_view vampireMelody = "mf o2 t200 l8 c c c c c c e- d d c c o1 b o2  c";
static_assert(vampireMelody.size() == 47);

}  // namespace

void animateThirdEye() {
    // The star flies from the eye to Harry through colours 1 to 17; the
    // screen is cleared at every step, so only the current star shows.
    for (int i = 15; i <= 62; ++i) {
        clearScreen();
        locate(8, i);
        setColour(roundToInt(i / 3.0 - 4));
        printLine(star);
        drawFighters();
        setColour(9);
        printAt(8, 12, eye);
        for (int f = 37; f <= 3700; f += 370) tone(f, 0.1f);
    }
    // Harry fades from bright white to black under the shape.
    for (int n = 15; n >= 0; --n) {
        setColour(n);
        printPicture(fadingShape);
        tone(n + 100, 2.0f);
    }
}

void animateVampirism() {
    drawFighters();
    // Nothing is erased: every row leaves its first character behind, a
    // blinking trail. The tone is worked out from i itself, not from c.
    for (int i = 100; i <= 530; ++i) {
        const int c = roundToInt(i / 10.0);
        setColour(23);
        BeanFigure(c - 10);
        locate(11, c + 2);
        setColour(20);
        printLine(vampireMark);
        printAt(11, c + 4, vampireMark);
        tone(roundToInt(i / 10.0 + 27), 0.1f);
    }
    setColour(15);
    BeanFigure(43);
    setColour(4);
    printAt(11, 55, vampireMark);
    printAt(11, 57, vampireMark);
    playMusic(vampireMelody);
}

}  // namespace gourdfray
