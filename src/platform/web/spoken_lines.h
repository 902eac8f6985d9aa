// What a screen reader hears of the screen: each row of text the game has
// completed, as UTF-8 lines. Block art, the frames around the text and rows
// without words (pictures drawn in letters too) are not spoken; what a
// show prints is said once however often its frames bring it back; a
// banner's row is its word, once; words
// spelt out letter by letter ("S-U-P-E-R", "Y  O  U") are read as words; a
// row that only grew (a prompt and the answer typed after it) speaks only
// what it gained; a screen drawn again with the same words says nothing
// again; a number under a name that changes is said with the name.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"

namespace gourdfray {

// A row as words: glyphs that are not letters, digits or punctuation (block
// art, the faces, the arrows) become blanks, runs of blanks one blank, and
// the ends are trimmed. Empty when nothing in the row reads as words.
std::string spokenText(const ConsoleState& screen, int row);

// A fighter's name (code page 437) and hit points, as the game knows them.
struct Fighter {
    std::string name;
    int hitPoints;
};

class SpokenLines {
public:
    // The lines to speak now, top to bottom. `complete`: the game waits for
    // the player, so every row is done; otherwise (a sleep, a scroll) the
    // row the cursor is on may still be printing and waits its turn.
    // `fighters`: whose hit points to say as they change.
    std::vector<std::string> next(const ConsoleState& screen, bool complete = true,
                                  const std::vector<Fighter>& fighters = {});

private:
    std::array<std::string, screenRows> said_;
    std::string banner_;                     // the banner word last said
    std::set<std::string> inShow_;           // said since the player last had a turn
    std::map<std::string, std::string> numbers_;  // the number last seen under each name
};

}  // namespace gourdfray
