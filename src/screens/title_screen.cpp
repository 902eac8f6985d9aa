#include "console/console.h"
#include "console/sound.h"
#include "screens/block_lines.h"
#include "screens/screens.h"

namespace gourdfray {

namespace {

constexpr auto fullBar = blockLine<80>('\xDB');        // 80 × █
constexpr auto doubleSide = blockLine<80>(' ', 2);     // ██, 76 blanks, ██

// One letter a frame row from row 1: B a full bar, S a double side. The
// title panel is rows 2 to 4, the main panel rows 6 to 21.
// clang-format off
constexpr std::string_view titleFrame =
    "B"
    "SSS"
    "B"
    "SSSSSSSSSSSSSSSS"
    "B";
// clang-format on
static_assert(titleFrame.size() == 22, "the frame ends on row 22 and nothing scrolls");
static_assert(fullBar.text().size() == screenColumns && doubleSide.text().size() == screenColumns);

constexpr std::string_view titleLine = "  G O U R D F R A Y ";
constexpr std::string_view titleMelody =
    "Mf o1 l16 t200 c e g b o2 c o1 b g e o2 c e g b o3 c o2 b g e o3 c e g b o4 c o3 b g e  o2 c e g b o1 c e "
    "g b c.";
constexpr std::string_view tagLine = "it's true.";
static_assert(titleLine.size() == 20 && titleMelody.size() == 112 && tagLine.size() == 10);

}  // namespace

void drawTitleScreen() {
    clearScreen();
    setColour(5);
    for (char row : titleFrame) printLine(row == 'B' ? fullBar.text() : doubleSide.text());
    locate(3, 15);
    setColour(14);
    printLine(titleLine);
    playMusic(titleMelody);
    // Printed while the melody's last note still sounds.
    locate(7, 35);
    printLine(tagLine);
}

}  // namespace gourdfray
