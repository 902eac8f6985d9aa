// Expected screen text written with its glyphs ("▄█▀") and turned into the
// code page 437 bytes the screen model holds.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "console/cp437.h"

namespace gourdfray::testing {

inline std::string cp437(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t u = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) u = (u << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + extra;
        const auto byte = cp437FromUnicode(u);
        if (!byte) throw std::invalid_argument("no code page 437 glyph in expected text");
        out += static_cast<char>(*byte);
    }
    return out;
}

}  // namespace gourdfray::testing
