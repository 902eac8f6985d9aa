// Small PSF fonts made in the test: every glyph different from every other,
// so that a picture drawn with the wrong glyph, line or column shows it.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace gourdfray::testing {

// The fixture's bits for glyph g, line l, `columns` wide (leftmost highest):
// line 0 names the glyph, line 1 its complement, the rest a mix that sets
// the last column for some glyphs and not others.
inline std::uint16_t fixtureLine(int g, int l, int columns = 8) {
    const unsigned mask = (1u << columns) - 1;
    unsigned bits = l == 0 ? unsigned(g) : l == 1 ? ~unsigned(g) : unsigned(g) * 37u + unsigned(l) * 91u + (g >> 3);
    if (columns == 9) bits = bits << 1 | ((g + l) & 1);
    return static_cast<std::uint16_t>(bits & mask);
}

struct PsfFixture {
    int glyphs = 256;
    int columns = 8;
    int lines = 16;
    bool psf2 = false;
    // Unicode characters of glyphs; with any, the font has a table.
    std::vector<std::pair<int, char32_t>> table{};
    // Glyphs whose table entry starts with a sequence to be passed over.
    bool withSequence = false;
};

inline void appendUtf8(std::string& s, char32_t u) {
    if (u < 0x80) {
        s += char(u);
    } else if (u < 0x800) {
        s += char(0xC0 | (u >> 6));
        s += char(0x80 | (u & 0x3F));
    } else {
        s += char(0xE0 | (u >> 12));
        s += char(0x80 | ((u >> 6) & 0x3F));
        s += char(0x80 | (u & 0x3F));
    }
}

inline void appendLe32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

inline std::string psfBytes(const PsfFixture& f) {
    std::string s;
    const int rowBytes = (f.columns + 7) / 8;
    const bool hasTable = !f.table.empty();
    if (f.psf2) {
        s = "\x72\xB5\x4A\x86";
        appendLe32(s, 0);
        appendLe32(s, 32);
        appendLe32(s, hasTable ? 1 : 0);
        appendLe32(s, std::uint32_t(f.glyphs));
        appendLe32(s, std::uint32_t(f.lines * rowBytes));
        appendLe32(s, std::uint32_t(f.lines));
        appendLe32(s, std::uint32_t(f.columns));
    } else {
        s = "\x36\x04";
        s += char((f.glyphs == 512 ? 1 : 0) | (hasTable ? 2 : 0));
        s += char(f.lines);
    }
    for (int g = 0; g < f.glyphs; ++g)
        for (int l = 0; l < f.lines; ++l) {
            const unsigned bits = unsigned(fixtureLine(g, l % 16, f.columns)) << (rowBytes * 8 - f.columns);
            for (int i = rowBytes - 1; i >= 0; --i) s += char((bits >> (8 * i)) & 0xFF);
        }
    if (!hasTable) return s;
    for (int g = 0; g < f.glyphs; ++g) {
        std::vector<char32_t> chars;
        for (const auto& [glyph, u] : f.table)
            if (glyph == g) chars.push_back(u);
        auto put = [&](char32_t u) {
            if (f.psf2) {
                appendUtf8(s, u);
            } else {
                s += char(u & 0xFF);
                s += char(u >> 8);
            }
        };
        for (char32_t u : chars) put(u);
        // A sequence (a letter and a combining accent) names no single character.
        if (f.withSequence && !chars.empty()) {
            if (f.psf2) s += '\xFE';
            else put(0xFFFE);
            put(chars[0]);
            put(0x0301);
        }
        if (f.psf2) s += '\xFF';
        else put(0xFFFF);
    }
    return s;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void writeGzip(const std::string& path, const std::string& bytes) {
    gzFile f = gzopen(path.c_str(), "wb");
    gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(f);
}

}  // namespace gourdfray::testing
