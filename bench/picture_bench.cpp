// The VGA picture's costs: a whole 720 x 400 frame from a snapshot, and a
// frame in which one cell changed, redrawn by the kept picture.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/console.h"
#include "platform/picture/screen_picture.h"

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

}  // namespace
}  // namespace gourdfray
