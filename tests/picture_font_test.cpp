// The VGA font read from PSF files: both formats, gzipped or not, through
// the Unicode table, and the files it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "platform/picture/bean_icon.h"
#include "platform/picture/palette.h"
#include "platform/picture/vga_font.h"
#include "support/psf_fixture.h"
#include "support/shell.h"

namespace gourdfray {
namespace {

using testing::PsfFixture;
using testing::fixtureLine;

class FontTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "gourdfray-font-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) { return (dir / name).string(); }
};

TEST_F(FontTest, readsBothFormatsGzippedOrNot) {
    struct Case {
        const char* name;
        PsfFixture font;
        bool gzipped;
    };
    const std::vector<Case> cases = {
        {"psf1.psf", {}, false},
        {"psf1.psf.gz", {}, true},
        {"psf1-512.psf.gz", {.glyphs = 512}, true},
        {"psf2.psfu", {.psf2 = true}, false},
        {"psf2.psfu.gz", {.glyphs = 300, .psf2 = true}, true},
        {"psf2-9.psfu", {.columns = 9, .psf2 = true}, false},
    };
    for (const Case& c : cases) {
        const std::string file = path(c.name);
        if (c.gzipped) testing::writeGzip(file, testing::psfBytes(c.font));
        else testing::writeFile(file, testing::psfBytes(c.font));
        std::string error;
        const std::optional<VgaFont> font = loadVgaFont(file, error);
        ASSERT_TRUE(font) << c.name << ": " << error;
        EXPECT_EQ(font->columns, c.font.columns) << c.name;
        for (int g = 0; g < 256; ++g)
            for (int l = 0; l < glyphLines; ++l)
                ASSERT_EQ(font->glyphs[g][l], fixtureLine(g, l, c.font.columns)) << c.name << " glyph " << g << " line " << l;
    }
}

// Each code page 437 byte takes the glyph of its character, wherever the font
// keeps it; a byte whose character the table lacks keeps its own place.
TEST_F(FontTest, mapsEachByteThroughTheUnicodeTable) {
    for (const bool psf2 : {false, true}) {
        PsfFixture f{.glyphs = 512, .psf2 = psf2, .withSequence = true};
        if (psf2) f.glyphs = 400;
        // U+2588 full block is byte 219, U+263A byte 1, U+00E9 byte 130.
        f.table = {{300, U'\u2588'}, {301, U'A'}, {302, U'\u263A'}, {303, U'\u00E9'}, {65, U'Z'}};
        const std::string file = path(psf2 ? "mapped.psfu.gz" : "mapped.psf.gz");
        testing::writeGzip(file, testing::psfBytes(f));
        std::string error;
        const std::optional<VgaFont> font = loadVgaFont(file, error);
        ASSERT_TRUE(font) << error;
        const std::vector<std::pair<int, int>> byteToGlyph = {
            {219, 300}, {'A', 301}, {1, 302}, {130, 303}, {'Z', 65}, {'B', 'B'}, {0, 0}, {255, 255}};
        for (const auto& [byte, glyph] : byteToGlyph)
            for (int l = 0; l < glyphLines; ++l)
                ASSERT_EQ(font->glyphs[byte][l], fixtureLine(glyph, l)) << "psf2 " << psf2 << " byte " << byte;
    }
}

TEST_F(FontTest, refusesWhatIsNotAFontOfTheRightSize) {
    std::string psf1CutShort = testing::psfBytes({});
    psf1CutShort.resize(psf1CutShort.size() - 1);
    std::string tableCutShort = testing::psfBytes({.table = {{1, U'A'}}});
    tableCutShort.resize(tableCutShort.size() - 3);
    std::string psf2BadSize = testing::psfBytes({.psf2 = true});
    psf2BadSize[20] = 17;  // bytes per glyph
    struct Case {
        std::string bytes;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"", "not a PSF font"},
        {"#!/bin/sh\necho hello\n", "not a PSF font"},
        {testing::psfBytes({.lines = 8}), "its glyphs are 8 by 8 pixels, not 8 or 9 by 16"},
        {testing::psfBytes({.lines = 14}), "its glyphs are 8 by 14 pixels"},
        {testing::psfBytes({.columns = 10, .psf2 = true}), "its glyphs are 10 by 16 pixels"},
        {testing::psfBytes({.glyphs = 128, .psf2 = true}), "it has 128 glyphs, not 256 or more"},
        {psf1CutShort, "it is cut short"},
        {tableCutShort, "its Unicode table is damaged or cut short"},
        {psf2BadSize, "impossible size"},
    };
    for (const Case& c : cases) {
        const std::string file = path("bad.psf");
        testing::writeFile(file, c.bytes);
        std::string error;
        EXPECT_FALSE(loadVgaFont(file, error)) << c.says;
        EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// What the player reads of a font of their own: the file once and what is
// wrong with it. The package is named only when the system's font is the
// one missing.
TEST_F(FontTest, aFailureNamesTheFileOnceAndWhatIsWrong) {
    const std::string damaged = path("damaged.psf.gz");
    testing::writeGzip(damaged, testing::psfBytes({}));
    std::string bytes = testing::readFile(damaged);
    bytes[bytes.size() - 8] ^= 0x5A;  // the CRC of what it holds
    testing::writeFile(damaged, bytes);
    struct Case {
        std::string file;
        const char* says;
    };
    const std::vector<Case> cases = {
        {path("missing.psf.gz"), "No such file or directory"},
        {dir.string(), "Is a directory"},
        {damaged, "incorrect data check"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(loadChosenFont(c.file, error));
        EXPECT_EQ(error.rfind(c.file + ": ", 0), 0u) << error;
        EXPECT_EQ(error.find(c.file, 1), std::string::npos) << "named twice: " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find("console-data"), std::string::npos) << error;
    }
}

// The PC's font as the system installed it (console-data): the blocks fill
// their cells, the blank is blank and a letter is drawn.
TEST(SystemFontTest, isFoundAndMapsTheBlocks) {
    const std::string file = findSystemFont();
    ASSERT_FALSE(file.empty()) << "install console-data: the window's font is " << systemFontPaths[0];
    std::string error;
    const std::optional<VgaFont> font = loadChosenFont("", error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->columns, 8);
    int letterBits = 0;
    for (int l = 0; l < glyphLines; ++l) {
        EXPECT_EQ(font->glyphs[219][l], 0xFF) << "full block, line " << l;
        EXPECT_EQ(font->glyphs[' '][l], 0) << "blank, line " << l;
        // The VGA's half blocks share the cell between them.
        EXPECT_EQ(font->glyphs[220][l] ^ font->glyphs[223][l], 0xFF) << "half blocks, line " << l;
        letterBits += __builtin_popcount(font->glyphs['A'][l]);
    }
    EXPECT_EQ(font->glyphs[220][0], 0) << "lower half block";
    EXPECT_EQ(font->glyphs[220][15], 0xFF) << "lower half block";
    EXPECT_GT(letterBits, 10);
}

// A font whose frame glyphs are not the PC's (missing, or another code
// page's characters in their places) is named with the bytes that are
// wrong; the PC's own, and the same at 9 columns, pass.
TEST(SystemFontTest, tellsWhichFrameGlyphsAreMisshapen) {
    std::string error;
    const std::optional<VgaFont> pc = loadChosenFont("", error);
    ASSERT_TRUE(pc) << error;
    struct Case {
        const char* what;
        std::function<void(VgaFont&)> change;
        std::vector<int> misshapen;
    };
    const std::vector<Case> cases = {
        {"the PC's font", [](VgaFont&) {}, {}},
        {"nine columns, the ninth the VGA's",
         [](VgaFont& f) {
             f.columns = 9;
             for (auto& glyph : f.glyphs)
                 for (auto& line : glyph) line = std::uint16_t(line << 1 | (line & 1));
         },
         {}},
        {"the full block missing", [](VgaFont& f) { f.glyphs[219] = {}; }, {219}},
        {"the half blocks swapped", [](VgaFont& f) { std::swap(f.glyphs[220], f.glyphs[223]); }, {220, 223}},
        {"a letter where the darkest shade goes", [](VgaFont& f) { f.glyphs[178] = f.glyphs['A']; }, {178}},
        {"the single and double lines swapped",
         [](VgaFont& f) {
             std::swap(f.glyphs[196], f.glyphs[205]);
             f.glyphs[179] = {};
         },
         {179, 196, 205}},
    };
    for (const Case& c : cases) {
        VgaFont font = *pc;
        c.change(font);
        EXPECT_EQ(misshapenFrameGlyphs(font), c.misshapen) << c.what;
    }
}

// Such a font is still used, with one line that says so; the PC's font
// gives none.
TEST_F(FontTest, aFontForAnotherCodePageIsUsedWithAWarning) {
    const std::string file = path("other.psf");
    testing::writeFile(file, testing::psfBytes({}));
    std::string error, warning = "left over";
    ASSERT_TRUE(loadChosenFont(file, error, &warning)) << error;
    EXPECT_EQ(warning.rfind(file + ": the glyphs of the frames' blocks and lines are missing or out of place (bytes 219, ", 0), 0u) << warning;
    EXPECT_EQ(warning.find('\n'), std::string::npos);
    ASSERT_TRUE(loadChosenFont("", error, &warning)) << error;
    EXPECT_EQ(warning, "");
}

// The icon's alpha as text: '#' opaque, '.' transparent, '+' between.
std::vector<std::string> alphaRows(const RgbaImage& icon) {
    std::vector<std::string> rows;
    for (int y = 0; y < icon.height; ++y) {
        std::string row;
        for (int x = 0; x < icon.width; ++x) {
            const std::uint8_t a = icon.rgba[(std::size_t(y) * icon.width + x) * 4 + 3];
            row += a == 0 ? '.' : a == 0xFF ? '#' : '+';
        }
        rows.push_back(row);
    }
    return rows;
}

// Every pixel the bean covers, wholly or in part, is its green.
void expectOnlyGreen(const RgbaImage& icon) {
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4)
        if (icon.rgba[i + 3] != 0) {
            ASSERT_EQ((Rgb{icon.rgba[i], icon.rgba[i + 1], icon.rgba[i + 2]}), vgaPalette[2]) << "pixel " << i / 4;
        }
}

// At 16 pixels the bean is drawn a pixel to each half cell, on a
// transparent square: the eyes are two holes and the mouth a third, apart.
TEST(SystemFontTest, drawsTheSmallIconPixelByPixel) {
    std::string error;
    const std::optional<VgaFont> font = loadChosenFont("", error);
    ASSERT_TRUE(font) << error;
    const RgbaImage icon = beanIcon(*font, 16);
    ASSERT_EQ(icon.width, 16);
    ASSERT_EQ(icon.height, 16);
    // clang-format off
    const std::vector<std::string> bean = {
        "................",
        "................",
        ".....#####......",
        "....##.#.##.....",  // the eyes
        "....#######.....",
        "....#######.....",
        "....##...##.....",  // the mouth
        "...#########....",
        "..#.#######.#...",
        "....#######.....",
        ".....#####......",
        ".....#####......",
        ".....#####......",
        "....##...##.....",
        "................",
        "................",
    };
    // clang-format on
    EXPECT_EQ(alphaRows(icon), bean);
    expectOnlyGreen(icon);
}

// At 32 the same drawing, each half cell a block of whole pixels: taken
// apart into its distinct rows, every other column from the bean's left
// edge, it is the 16-pixel bean's distinct rows.
TEST(SystemFontTest, drawsThe32PixelIconInWholeBlocks) {
    std::string error;
    const std::optional<VgaFont> font = loadChosenFont("", error);
    ASSERT_TRUE(font) << error;
    auto distinctRows = [](const std::vector<std::string>& rows, std::size_t step) {
        std::size_t left = std::string::npos;
        for (const std::string& row : rows) left = std::min(left, row.find('#'));
        std::vector<std::string> out;
        for (const std::string& row : rows) {
            std::string taken;
            for (std::size_t x = left; x < row.size(); x += step) taken += row[x];
            taken.erase(taken.find_last_not_of('.') + 1);
            if (!taken.empty() && (out.empty() || out.back() != taken)) out.push_back(taken);
        }
        return out;
    };
    const RgbaImage large = beanIcon(*font, 32);
    ASSERT_EQ(large.width, 32);
    const std::vector<std::string> rows = alphaRows(large);
    for (const std::string& row : rows) EXPECT_EQ(row.find('+'), std::string::npos) << row;
    EXPECT_EQ(distinctRows(rows, 2), distinctRows(alphaRows(beanIcon(*font, 16)), 1));
    expectOnlyGreen(large);
}

// From 48 up each pixel is the share of the picture it covers: the body
// opaque, the corners transparent, the edges in between, all of it green.
TEST(SystemFontTest, drawsLargerIconsSmoothWithAlpha) {
    std::string error;
    const std::optional<VgaFont> font = loadChosenFont("", error);
    ASSERT_TRUE(font) << error;
    for (const int size : {48, 64, 128}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const RgbaImage icon = beanIcon(*font, size);
        const std::vector<std::string> rows = alphaRows(icon);
        ASSERT_EQ(int(rows.size()), size);
        EXPECT_EQ(rows[size / 2][size / 2], '#');
        for (const auto& [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
            EXPECT_EQ(rows[y][x], '.') << x << "," << y;
        int opaque = 0, clear = 0, between = 0;
        for (const std::string& row : rows)
            for (const char c : row) (c == '#' ? opaque : c == '.' ? clear : between)++;
        EXPECT_GT(opaque, size * size / 5);
        EXPECT_GT(clear, size * size / 5);
        EXPECT_GT(between, 0) << "the edges blend";
        expectOnlyGreen(icon);
    }
}

}  // namespace
}  // namespace gourdfray
