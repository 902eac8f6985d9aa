// Code page 437, the PC's character set, and its Unicode glyphs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace gourdfray {

extern const std::array<char32_t, 256> cp437Unicode;

// The glyph of one byte as UTF-8 (always one, two or three bytes).
std::string glyphUtf8(std::uint8_t byte);

// The byte that shows this character, for typed or scripted text: printable
// ASCII as itself, anything else by its glyph; nothing when code page 437
// has no such glyph.
std::optional<std::uint8_t> cp437FromUnicode(char32_t u);

}  // namespace gourdfray
