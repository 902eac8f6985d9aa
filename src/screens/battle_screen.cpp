/*
 * Paints the whole battle screen from nothing: three stacked boxes, the names and hit points, the
 * ground with its flowers, and last the two fighters. Names and hit points are read from gameState
 * at the moment of drawing. Later steps print over cells of earlier ones, so the order of the
 * steps is part of the picture.
 */
#include "console/console.h"
#include "game/game_state.h"
#include "screens/block_lines.h"
#include "screens/figures.h"
#include "screens/screens.h"

namespace gourdfray {

namespace {

constexpr auto upperBorder = blockLine<80>('\xDF', 1);  // █, 78 × ▀, █
constexpr auto side = blockLine<80>(' ', 1);            // █, 78 blanks, █
constexpr auto lowerBorder = blockLine<80>('\xDC', 1);  // █, 78 × ▄, █
static_assert(upperBorder.text().size() == screenColumns && side.text().size() == screenColumns &&
              lowerBorder.text().size() == screenColumns);

// Inside the side blocks, columns 2 to 79.
constexpr auto grassLine = blockLine<78>('_');
// clang-format off
constexpr std::string_view groundLine =
    "\xB2\xB0\xB2\xB1\xB2\xDB\xB2\xB2\xB1\xB2\xB1\xB1\xB2"  // ▓░▓▒▓█▓▓▒▓▒▒▓
    "\xB2\xDB\xB1\xB0\xB2\xB0\xB1\xB2\xDB\xB0\xB2\xB1\xDB"  // ▓█▒░▓░▒▓█░▓▒█
    "\xB0\xB2\xB1\xDB\xB0\xB2\xB1\xB2\xDB\xB2\xB2\xB1\xB2"  // ░▓▒█░▓▒▓█▓▓▒▓
    "\xB1\xB1\xB2\xB2\xDB\xB1\xB0\xB2\xB0\xB1\xB2\xDB\xB0"  // ▒▒▓▓█▒░▓░▒▓█░
    "\xB2\xB1\xDB\xB0\xB2\xB1\xDB\xB0\xB2\xB1\xB2\xDB\xB2"  // ▓▒█░▓▒█░▓▒▓█▓
    "\xB2\xB1\xB2\xB1\xB1\xB2\xB2\xDB\xB1\xB0\xB2\xB0\xB1"; // ▓▒▓▒▒▓▓█▒░▓░▒
// clang-format on
static_assert(grassLine.text().size() == 78 && groundLine.size() == 78);

constexpr int flowerColumns[] = {5, 8, 16, 18, 22, 30, 35, 48, 55, 60, 68};

// Fills the credits box from column 3 to 78.
constexpr std::string_view creditsLine =
    " GOURDFRAY  -  one bean against Harry the Evil Spleen, in blocks and beeps  ";
static_assert(creditsLine.size() == 76);

constexpr std::string_view harryName = "Harry the Evil Spleen";
// Printed from column 58, the name ends at 58 + 21 - 1 = 78.
static_assert(harryName.size() == 21, "ends at column 78, inside the arena");

// Takes sides + 2 rows and sets no position: the box begins at the cursor, and boxes printed one
// after another stack without a gap.
void printBox(const BlockLine<80>& top, int sides, const BlockLine<80>& bottom) {
    printLine(top.text());
    for (int i = 0; i < sides; ++i) printLine(side.text());
    printLine(bottom.text());
}

}  // namespace

void drawBattleScreen() {
    clearScreen();
    setColour(3);
    // 14 sides and two edges make the 16 rows; the ground line later covers the lower edge except
    // for its corners.
    printBox(upperBorder, 14, upperBorder);  // the arena, rows 1 to 16
    setColour(11);
    printBox(upperBorder, 1, lowerBorder);   // the message box, rows 17 to 19
    setColour(3);
    printBox(upperBorder, 1, lowerBorder);   // the credits box, rows 20 to 22
    setColour(11);
    locate(21, 3);
    printLine(creditsLine);

    // The side lines carry blanks across the boxes, so the texts can go in only after the frames.
    locate(2, 3);
    printLine(gameState.beanName);
    locate(3, 3);
    printNumber(gameState.beanHp);
    lineEnd();
    locate(2, 58);
    printLine(harryName);
    locate(3, 75);
    printNumber(gameState.harryHp);
    lineEnd();

    setColour(2);
    locate(14, 2);
    printLine(grassLine.text());
    locate(15, 2);
    printLine(groundLine);
    // Over the arena's lower border, between its corner blocks.
    locate(16, 2);
    printLine(groundLine);
    // Each flower replaces one cell of the grass in row 14, so the grass has to be there first.
    setColour(4);
    for (int column : flowerColumns) {
        locate(14, column);
        printLine("*");
    }

    drawFighters();
}

}  // namespace gourdfray
