// The keys a terminal's bytes decode to, all of them arriving at once and
// then nothing more (so that a lone Esc or a cut sequence is decided): what
// the terminal's tests expect, and what the window's and the console's keys
// are held to.
#pragma once

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace gourdfray::testing {

inline std::vector<Key> terminalKeys(const std::string& bytes) {
    KeyDecoder d;
    std::vector<Key> keys;
    d.feed(bytes, keys);
    d.timeout(keys);
    return keys;
}

}  // namespace gourdfray::testing
