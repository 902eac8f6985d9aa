// The screens of a whole fight (examples/whole-fight.keys, headless) as PNG
// files: bytes and time per screen for the palette files writePng makes,
// against the 8-bit RGB files of libpng's simplified writer, which is how
// --png and screenshots were written before.
#include <benchmark/benchmark.h>
#include <png.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/picture/png.h"

namespace gourdfray {
namespace {

namespace fs = std::filesystem;

// The fight's screens as pictures, made once by a headless --png run.
const std::vector<RgbImage>& fightScreens() {
    static const std::vector<RgbImage> screens = [] {
        const fs::path dir = fs::temp_directory_path() / ("gourdfray-png-bench-" + std::to_string(::getpid()));
        Options options;
        options.headless = true;
        options.keysFile = std::string(GOURDFRAY_SOURCE_DIR) + "/examples/whole-fight.keys";
        options.dumpFile = "/dev/null";
        options.pngDir = dir.string();
        std::vector<RgbImage> out;
        runHeadless(options);
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            std::string error;
            if (std::optional<RgbImage> image = readPng(f.string(), error)) out.push_back(std::move(*image));
        }
        fs::remove_all(dir);
        return out;
    }();
    return screens;
}

bool rgbPng(const std::string& path, const RgbImage& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_image info{};
    info.version = PNG_IMAGE_VERSION;
    info.width = png_uint_32(image.width);
    info.height = png_uint_32(image.height);
    info.format = PNG_FORMAT_RGB;
    const bool ok = png_image_write_to_stdio(&info, file, 0, image.pixels.data(), image.width * 3, nullptr) != 0;
    png_image_free(&info);
    return std::fclose(file) == 0 && ok;
}

// Every screen of the fight written by `write(path, image)` into one file,
// once an iteration; bytesAll is what the last iteration wrote.
template <class Write>
void writeEveryScreen(benchmark::State& state, const Write& write) {
    const std::vector<RgbImage>& screens = fightScreens();
    const std::string path = (fs::temp_directory_path() / ("gourdfray-png-bench-" + std::to_string(::getpid()) + ".png")).string();
    double bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const RgbImage& image : screens) {
            if (!write(path, image)) {
                state.SkipWithError("cannot write a PNG");
                return;
            }
            bytes += double(fs::file_size(path));
        }
    }
    fs::remove(path);
    state.counters["screens"] = double(screens.size());
    state.counters["bytesAll"] = bytes;
}

// Arg 0: the RGB files of before; 1: writePng's palette files.
void pngPerScreen(benchmark::State& state) {
    const bool palette = state.range(0) == 1;
    writeEveryScreen(state, [&](const std::string& path, const RgbImage& image) {
        std::string error;
        return palette ? writePng(path, image.width, image.height, image.pixels.data(), error) : rgbPng(path, image);
    });
}
BENCHMARK(pngPerScreen)->Arg(0)->Arg(1)->ArgName("palette")->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The palette files at other settings of zlib and libpng: level (arg 0),
// strategy (arg 1: 0 default, 1 filtered, 2 Huffman only, 3 run lengths) and
// row filters (arg 2: 0 none, 1 all, libpng choosing row by row).
void pngSettings(benchmark::State& state) {
    const PngCompression how{int(state.range(0)), int(state.range(1)),
                             state.range(2) ? PNG_ALL_FILTERS : PNG_FILTER_NONE};
    writeEveryScreen(state, [&](const std::string& path, const RgbImage& image) {
        std::string error;
        return writePng(path, image.width, image.height, image.pixels.data(), how, error);
    });
}
BENCHMARK(pngSettings)
    ->ArgsProduct({{1, 3, 6, 7, 8, 9}, {0, 1, 3}, {0, 1}})
    ->ArgNames({"level", "strategy", "filters"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace gourdfray
