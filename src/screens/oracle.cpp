/*
 * Draws a night scene, writes one random line of text beside it, plays a short motif and wipes the
 * screen. The picture is built from small pieces placed at fixed rows and columns, grouped by the
 * colours they share. Order matters: the pieces and the ground come first, the ground's last line
 * end moves them all up, and only then is the spoken line placed by its final row. Nothing waits
 * for a key, so the melody call is what keeps the picture in view.
 */
#include "console/console.h"
#include "console/sound.h"
#include "game/game_state.h"
#include "screens/block_lines.h"
#include "screens/screens.h"

namespace gourdfray {

namespace {

// Rows and columns count from 1. Blanks inside text are printed too, so they paint cells in the
// current background colour.
struct ScenePiece {
    int row;
    int column;
    std::string_view text;
};

// Drawn one row lower than they end up: the last ground line scrolls the
// whole scene up by one row. The glyph comments line up with the screen.
// clang-format off
constexpr ScenePiece moon[] = {
    {3, 66,  "\xDC\xDB\xDB\xDB\xDB\xDC"         },  //  ▄████▄
    {4, 65, "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"  },  // ████████
    {5, 66,  "\xDF\xDB\xDB\xDB\xDB\xDF"         },  //  ▀████▀
};
// Each row needs its own colours, so showOracle draws these by index. In the middle row the half
// blocks fill only the lower half with colour 0, and background 2 shows above them.
constexpr ScenePiece hood[] = {
    {7, 30, "\xDC\xDB\xDB\xDB\xDB\xDC"},  // ▄████▄   0 on 1
    {8, 30, "\xDB\xDC\xDB\xDB\xDC\xDB"},  // █▄██▄█   0 on 2: the eyes
    {9, 30, "\xDF\xDB\xDB\xDB\xDB\xDF"},  // ▀████▀   2 on 1
};
// Drawn with background 0 over a screen cleared to 1, so the padding blanks show as dark cells:
// row 11 darkens columns 27 to 38.
constexpr ScenePiece body[] = {
    {10, 25, "\xDB\xDB\xDB\xDB\xDB\xDC    \xDC\xDB\xDB\xDB\xDB\xDB"},  // █████▄    ▄█████
    {11, 27,   "   \xDB\xDC  \xDC\xDB   "                          },  //      █▄  ▄█
    {12, 27,   "   \xDB\xDB\xDC\xDC\xDB\xDB   "                    },  //      ██▄▄██
    {13, 27,   "\xDC\xDC\xDC\xDB\xDB\xDB\xDB\xDB\xDB\xDC\xDC\xDC"  },  //   ▄▄▄██████▄▄▄
    {14, 26,  " \xDC \xDC \xDB\xDB\xDB\xDB \xDC \xDC "             },  //   ▄ ▄ ████ ▄ ▄
    {15, 28,    "   \xDB\xDB\xDB\xDB   "                           },  //       ████
    {16, 28,    "   \xDB\xDB\xDB\xDB   "                           },  //       ████
};
constexpr ScenePiece legs[] = {
    {17, 28,   "\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB"             },  //   ████  ████   0 on 1
    {18, 28,   "\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB"             },  //   ████  ████   0 on 1
    {19, 28,   "\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB"             },  //   ████  ████   2 on 1
    {20, 26, "\xDC\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDC" },  // ▄█████  █████▄ 0 on 1
};
// clang-format on
static_assert(body[0].text.size() == 16 && body[4].text.size() == 14 && legs[3].text.size() == 14);

constexpr auto darkGround = blockLine<80>('\xB2');    // ▓
constexpr auto mediumGround = blockLine<80>('\xB1');  // ▒
constexpr auto lightGround = blockLine<80>('\xB0');   // ░
constexpr auto groundEdge = blockLine<14>('\xB0');    // its line end on row 24 scrolls the scene
static_assert(darkGround.text().size() == screenColumns);

// By the digit in roll.
constexpr std::string_view oracleLines[10] = {
    "Look To La Luna",
    "You Must Find Me To Beat Me",
    "Mottob Fo Eht Neelps",
    "1,000,000 Points If You Beat Me",
    "Somewhere, Over The Rainbow",
    "I Will Swallow Your Soul",
    "You Will Die",
    "Nice Daisies",
    "Zog Is Stupid",
    "You Must Go Midway To Find Me",
};
// Entry 3 has 31 characters, and 45 + 31 - 1 = 75. If another entry becomes the longest, point the
// assert at that one.
static_assert(45 + oracleLines[3].size() - 1 == 75, "the longest line ends at column 75");

constexpr std::string_view oracleMotif = "o1 l16 t140 f e o0 b.";

void drawPiece(const ScenePiece& piece) {
    locate(piece.row, piece.column);
    printLine(piece.text);
}

}  // namespace

void showOracle() {
    setColour(0, 1);
    clearScreen();

    setColour(15, 1);
    for (const ScenePiece& piece : moon) drawPiece(piece);

    setColour(0, 1);
    drawPiece(hood[0]);
    setColour(0, 2);
    drawPiece(hood[1]);
    setColour(2, 1);
    drawPiece(hood[2]);

    setColour(2, 0);
    for (const ScenePiece& piece : body) drawPiece(piece);

    setColour(0, 1);
    drawPiece(legs[0]);
    drawPiece(legs[1]);
    setColour(2, 1);
    drawPiece(legs[2]);
    setColour(0, 1);
    drawPiece(legs[3]);

    // The full-width lines take rows 21 to 23 and the short edge row 24. After the scroll the
    // ground starts on row 20, right under the feet on row 19.
    locate(21, 1);
    setColour(0, 1);
    printLine(darkGround.text());
    printLine(mediumGround.text());
    printLine(lightGround.text());
    printLine(groundEdge.text());

    // After the scroll, so it stays on row 8 beside the hood.
    locate(8, 45);
    setColour(7, 1);
    rollDigit();
    // A digit outside 0 to 9 would index past the table, so it prints nothing, and the motif still
    // plays.
    if (gameState.roll >= 0 && gameState.roll <= 9) printLine(oracleLines[gameState.roll]);

    playMusic(oracleMotif);
    // Colour 0 on 0 is still set on return, so the next screen must choose its colours before it
    // prints.
    setColour(0, 0);
    clearScreen();
}

}  // namespace gourdfray
