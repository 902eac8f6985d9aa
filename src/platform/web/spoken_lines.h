// What a screen reader hears of the screen: each row of text the game has
// completed since the last time it waited, as UTF-8 lines. Block art, the
// frames around the text, the banner's repeated words and rows without
// words are not spoken; a row that only grew (a prompt and the answer typed
// after it) speaks only what it gained.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/console.h"

namespace gourdfray {

// A row as words: glyphs that are not letters, digits or punctuation (block
// art, the faces, the arrows) become blanks, runs of blanks one blank, and
// the ends are trimmed. Empty when nothing in the row reads as words.
std::string spokenText(const ConsoleState& screen, int row);

class SpokenLines {
public:
    // The lines to speak now that the game waits on `screen`, top to bottom.
    std::vector<std::string> next(const ConsoleState& screen);

private:
    std::array<std::string, screenRows> said_;
};

}  // namespace gourdfray
