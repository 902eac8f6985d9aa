// Code page 437, the PC's character set, and its Unicode glyphs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace gourdfray {

extern const std::array<char32_t, 256> cp437Unicode;

// The glyph of each byte as UTF-8, worked out once: the dump and the
// terminal write millions. Three bytes at most; the fourth is always 0, so
// a writer may copy all four at once.
struct Utf8Glyph {
    char bytes[4] = {};
    std::uint8_t length = 0;
};
extern const std::array<Utf8Glyph, 256> utf8Glyphs;

inline std::string_view glyphUtf8(std::uint8_t byte) {
    return {utf8Glyphs[byte].bytes, utf8Glyphs[byte].length};
}

// The byte that shows this character, for typed or scripted text: printable
// ASCII as itself, anything else by its glyph; nothing when code page 437
// has no such glyph.
std::optional<std::uint8_t> cp437FromUnicode(char32_t u);

// The UTF-8 character that starts at s[at]. `length` is the bytes it takes
// (1 for a byte that cannot start one, or a sequence cut short by the end);
// `valid` is false when the bytes there are not a well-formed character.
struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 1;
    bool valid = false;
};
Utf8Character decodeUtf8(std::string_view s, std::size_t at);

}  // namespace gourdfray
