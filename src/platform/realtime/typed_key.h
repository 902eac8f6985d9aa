// A character typed on a real keyboard as the key the game gets, the same
// for every front end.
#pragma once

#include "console/cp437.h"
#include "console/host.h"

namespace gourdfray {

// Its code page 437 byte; a character the code page lacks is a key the game
// cannot use. The pictures of the control bytes (♥ is byte 3, ♪ byte 13)
// would type Ctrl+C or Enter: a typed picture is a character the keyboard
// cannot give.
inline Key typedCharacter(char32_t u) {
    if (auto b = cp437FromUnicode(u); b && *b >= 32 && *b != 127) return Key::character(*b);
    return Key::special(KeyName::Other);
}

}  // namespace gourdfray
