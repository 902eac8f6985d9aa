// The PC's 8 x 16 text-mode font, read at run time from a PSF file (PSF1 or
// PSF2, gzipped or not) that the system installed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gourdfray {

inline constexpr int glyphLines = 16;

struct VgaFont {
    // 8: the ninth column of a cell is made as the VGA makes it; 9: the
    // font's own ninth column.
    int columns = 8;
    // The glyph of each code page 437 byte, one scan line per entry; the
    // leftmost column is the highest of the `columns` low bits.
    std::array<std::array<std::uint16_t, glyphLines>, 256> glyphs{};
};

// Reads a PSF font of 8 or 9 columns by 16 lines with 256 glyphs or more;
// with a Unicode table each code page 437 byte takes the glyph the table
// gives its character (the glyph in its own place when the table has none).
// Nothing on a failure, with `error` a line naming the file and what is
// wrong with it.
std::optional<VgaFont> loadVgaFont(const std::string& path, std::string& error);
// The same on the bytes of a font, gunzipped; `name` is for the message.
std::optional<VgaFont> parsePsfFont(std::string_view bytes, const std::string& name, std::string& error);

// Where Debian (console-data) and other systems (kbd) put the PC's font.
extern const std::array<const char*, 4> systemFontPaths;
// The copy in the game's own install (share/gourdfray/pc-8x16.psf) when it
// is there, else the first of those that exists; empty when none is.
std::string findSystemFont();

// The glyphs the game's frames are drawn with, checked by their shape: the
// blocks (█ ▄ ▀ ░ ▒ ▓) and the lines (│ ║ ─ ═). The bytes whose glyph is
// missing or is not that one (a font for another code page has other
// characters there); empty for the PC's font.
std::vector<int> misshapenFrameGlyphs(const VgaFont& font);

// `fontFile`, or the system's font when it is empty; when that is not
// installed, the failure's line names the package that has it and every
// place it was looked for. With `warning`, a font whose frame glyphs are
// misshapen is still taken, and `warning` is one line saying so (empty
// otherwise).
std::optional<VgaFont> loadChosenFont(const std::string& fontFile, std::string& error,
                                      std::string* warning = nullptr);

}  // namespace gourdfray
