// The VGA picture's costs: a whole 720 x 400 frame from a snapshot, a frame
// in which one cell changed, redrawn by the kept picture, and a font whose
// Unicode table is as large as a font file may be.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "platform/picture/screen_picture.h"
#include "platform/picture/vga_font.h"
#include "support/psf_fixture.h"

namespace gourdfray {
namespace {

VgaFont someFont() {
    VgaFont font;
    for (int g = 0; g < 256; ++g)
        for (int l = 0; l < glyphLines; ++l) font.glyphs[g][l] = std::uint16_t((g * 37 + l * 91) & 0xFF);
    return font;
}

ConsoleState busyScreen() {
    ConsoleState s;
    unsigned seed = 1;
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column) {
            seed = seed * 1103515245u + 12345u;
            s.cell(row, column) = {std::uint8_t(seed >> 8), std::uint8_t((seed >> 16) % 128)};
        }
    return s;
}

void BM_RenderWholeFrame(benchmark::State& state) {
    const VgaFont font = someFont();
    const ConsoleState s = busyScreen();
    std::vector<Rgb> pixels(std::size_t(pictureWidth) * pictureHeight);
    for (auto _ : state) {
        renderScreen(s, font, true, true, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderWholeFrame)->Unit(benchmark::kMicrosecond);

void BM_RenderOneCellChanged(benchmark::State& state) {
    const VgaFont font = someFont();
    ConsoleState s = busyScreen();
    ScreenPicture picture(font);
    picture.update(s, true, true);
    std::uint8_t glyph = 0;
    for (auto _ : state) {
        s.cell(13, 40).glyph = ++glyph;
        benchmark::DoNotOptimize(picture.update(s, true, true));
    }
}
BENCHMARK(BM_RenderOneCellChanged)->Unit(benchmark::kMicrosecond);

using testing::appendLe32;
using testing::appendUtf8;

// A PSF2 font of 512 glyphs whose Unicode table fills the file to just under
// 4 MiB: every glyph lists a great many characters, and the characters of
// code page 437 come last, on the last glyphs.
std::string hugeTableFont() {
    constexpr std::uint32_t glyphs = 512;
    std::string s = "\x72\xB5\x4A\x86";
    for (std::uint32_t v : {0u, 32u, 1u, glyphs, 16u, 16u, 8u}) appendLe32(s, v);
    s.append(std::size_t(glyphs) * 16, '\x55');
    std::string tail;
    for (int b = 0; b < 256; ++b) {
        appendUtf8(tail, cp437Unicode[b]);
        if (b % 2) tail += '\xFF';
    }
    const std::size_t room = (4u << 20) - s.size() - tail.size() - glyphs;
    const std::uint32_t filled = glyphs - 128;  // the last 128 hold code page 437
    for (std::uint32_t g = 0; g < filled; ++g) {
        const std::size_t until = s.size() + room / filled;
        for (char32_t u = 0x4E00 + g * 40; s.size() + 3 <= until; u = u == 0x9FFF ? 0x4E00 : u + 1) appendUtf8(s, u);
        s += '\xFF';
    }
    return s + tail;
}

void BM_ReadFontWithA4MiBUnicodeTable(benchmark::State& state) {
    const std::string bytes = hugeTableFont();
    std::string error;
    if (!parsePsfFont(bytes, "huge.psf", error)) state.SkipWithError(error.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(parsePsfFont(bytes, "huge.psf", error));
    state.counters["table_bytes"] = double(bytes.size());
}
BENCHMARK(BM_ReadFontWithA4MiBUnicodeTable)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gourdfray
