// Turns the bytes a terminal sends for key presses into the game's keys:
// the escape sequences of xterm, VT220, rxvt and the Linux console, UTF-8
// text as code page 437 bytes, and bracketed paste typed as keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"

namespace gourdfray {

// How long to wait for more bytes before a lone Esc counts as the Esc key,
// and how long a sequence that has begun may take to arrive in full.
inline constexpr int escWaitMs = 25;
inline constexpr int sequenceWaitMs = 100;

class KeyDecoder {
public:
    // Decodes what has arrived; a sequence cut short at the end of the bytes
    // is kept for the next feed.
    void feed(std::string_view bytes, std::vector<Key>& keys);
    // Nothing came within waitMs(): whatever is held is decided now (a lone
    // Esc is the Esc key, ESC [ is Alt+[, a cut sequence one special key).
    void timeout(std::vector<Key>& keys);
    // Milliseconds to wait for the rest of a held sequence; 0 holds nothing.
    int waitMs() const;

private:
    void decodeHeld(std::vector<Key>& keys);
    void pasteByte(std::uint8_t b, std::vector<Key>& keys);
    void text(std::uint8_t b, std::vector<Key>& keys);

    std::string held_;         // an escape sequence or a UTF-8 character not yet complete
    bool pasting_ = false;     // between ESC [200~ and ESC [201~
    bool afterPastedCr_ = false;
    bool skipping_ = false;    // the rest of a sequence too long to be a key
};

}  // namespace gourdfray
