// Pictures as PNG files, through libpng.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture/palette.h"

namespace gourdfray {

// Writes `width` x `height` pixels, rows top down, as a PNG at `path`
// (replacing what is there, at once, when it is whole): a palette of the
// colours it has, 4 bits a pixel, when they are 16 or fewer (every screen
// of the game's), else 8-bit RGB. False with `error` a line naming the file
// and what went wrong.
bool writePng(const std::string& path, int width, int height, const Rgb* pixels, std::string& error);

// How a palette PNG is compressed: zlib's level and strategy, and libpng's
// row filters (PNG_FILTER_NONE ... PNG_ALL_FILTERS). The default is the one
// the PNG benchmark chose for the game's screens (bench/png_bench.cpp): level
// 7, unfiltered, 2.6 times as fast as level 9 for 14% more bytes (filters
// and the other strategies only cost more of both on 4-bit pictures).
struct PngCompression {
    int level = 7;
    int strategy = 0;      // Z_DEFAULT_STRATEGY
    int filters = 0x08;    // PNG_FILTER_NONE
};
bool writePng(const std::string& path, int width, int height, const Rgb* pixels, const PngCompression& how,
              std::string& error);

// A picture with transparency (an icon).
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows top down, alpha not premultiplied
};
// The same as an 8-bit RGBA PNG.
bool writePng(const std::string& path, const RgbaImage& picture, std::string& error);

struct RgbImage {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
};
// Reads any PNG as 8-bit RGB (for checking what was written or captured).
std::optional<RgbImage> readPng(const std::string& path, std::string& error);
// Reads any PNG as 8-bit RGBA.
std::optional<RgbaImage> readRgbaPng(const std::string& path, std::string& error);

}  // namespace gourdfray
