/*
 * Turns a picture of palette colours into Y, Cb and Cr planes in two passes, first across and then
 * down. VideoPlanes::update scales the changed lines to the frame's width into luma_, blue_ and
 * red_, then builds from these the output rows that shows finds touched. The three buffers outlive
 * the call, so a changed line can be mixed with a neighbour that did not change. The first update
 * therefore needs all the lines, and clear has to come before it, as update leaves the brightness
 * rows above and below the picture alone.
 */
#include "platform/video/video_planes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gourdfray {

std::array<std::array<std::uint8_t, 3>, 16> vgaColoursYuv() {
    std::array<std::array<std::uint8_t, 3>, 16> yuv{};
    for (std::size_t i = 0; i < vgaPalette.size(); ++i) {
        const double r = vgaPalette[i].red / 255.0, g = vgaPalette[i].green / 255.0, b = vgaPalette[i].blue / 255.0;
        // The divisors below are 2 * (1 - 0.0722) and 2 * (1 - 0.2126): they bring each difference
        // into -0.5 to 0.5, so colour stays within 16 to 240. White has y = 1 and gives 235, 128,
        // 128.
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        yuv[i] = {std::uint8_t(std::lround(16 + 219 * y)), std::uint8_t(std::lround(128 + 224 * (b - y) / 1.8556)),
                  std::uint8_t(std::lround(128 + 224 * (r - y) / 1.5748))};
    }
    return yuv;
}

namespace {

constexpr std::uint8_t blackY = 16, blackC = 128;

}  // namespace

VideoPlanes::VideoPlanes(int width, int height, bool squarePixels)
    : width_(width), height_(height), colours_(vgaColoursYuv()) {
    const PictureLayout layout = layoutPicture(width, height, squarePixels);
    target_ = layout.target;
    rows_ = SharpScaler::taps(pictureHeight, layout.wholeHeight, target_.h);
    columns_ = SharpScaler::taps(pictureWidth, layout.wholeWidth, target_.w);
    // One row for each picture line, not for each frame row. The colour buffers hold sums of two
    // samples, so black is 256 there and needs 16 bits.
    luma_.assign(std::size_t(pictureHeight) * std::size_t(width_), blackY);
    blue_.assign(std::size_t(pictureHeight) * std::size_t(width_ / 2), 2 * blackC);
    red_.assign(blue_.size(), 2 * blackC);
}

void VideoPlanes::clear(const YuvPlanes& out) const {
    for (int plane = 0; plane < 3; ++plane) {
        // Row by row, since linesize may be larger than the visible width.
        const int rows = plane ? height_ / 2 : height_, width = plane ? width_ / 2 : width_;
        for (int y = 0; y < rows; ++y)
            std::memset(out.data[plane] + std::size_t(y) * std::size_t(out.linesize[plane]), plane ? blackC : blackY,
                        std::size_t(width));
    }
}

bool VideoPlanes::shows(int y, int firstLine, int lastLine) const {
    const int r = y - target_.y;
    if (r < 0 || r >= target_.h) return false;
    const SharpScaler::Tap& t = rows_[std::size_t(r)];
    const int second = t.weight ? std::min(t.first + 1, pictureHeight - 1) : t.first;
    return second >= firstLine && t.first <= lastLine;
}

void VideoPlanes::update(const Rgb* picture, int firstLine, int lastLine, const YuvPlanes& out) {
    firstLine = std::max(firstLine, 0);
    lastLine = std::min(lastLine, pictureHeight - 1);
    // An empty range, such as 1 to 0, leaves the buffers and the frame as they were.
    if (firstLine > lastLine) return;
    const std::size_t w = std::size_t(width_), half = w / 2;
    // Each changed line across, once, however many rows show it: its
    // pixels' Y, Cb and Cr, then scaled to the picture's width in the frame.
    std::vector<std::uint8_t> blue(w, blackC), red(w, blackC);
    // 1440 gives 2 and 720 gives 1, which have quick paths below; 0, or 3 and more, goes through
    // the taps.
    const int k = target_.w % pictureWidth == 0 ? target_.w / pictureWidth : 0;  // a whole multiple, unmixed
    for (int line = firstLine; line <= lastLine; ++line) {
        std::uint8_t pixel[3][pictureWidth];
        const Rgb* from = picture + std::size_t(line) * pictureWidth;
        for (int x = 0; x < pictureWidth; ++x) {
            // Nothing checks the colour: one outside the palette takes the entry that shares its
            // top bits, or else entry 0.
            const auto& p = colours_[index_(from[x])];
            pixel[0][x] = p[0], pixel[1][x] = p[1], pixel[2][x] = p[2];
        }
        std::uint8_t* to[3] = {&luma_[std::size_t(line) * w + std::size_t(target_.x)], &blue[std::size_t(target_.x)],
                               &red[std::size_t(target_.x)]};
        for (int plane = 0; plane < 3; ++plane) {
            const std::uint8_t* a = pixel[plane];
            std::uint8_t* out = to[plane];
            if (k == 1) {
                std::memcpy(out, a, pictureWidth);
            } else if (k == 2) {
                for (int x = 0; x < pictureWidth; ++x) out[2 * x] = out[2 * x + 1] = a[x];
            } else {
                for (int x = 0; x < target_.w; ++x) {
                    const SharpScaler::Tap& c = columns_[std::size_t(x)];
                    const unsigned v = 256u - c.weight, u = c.weight;
                    // The weights add up to 256 and the 128 rounds: 16 and 235 at weight 64 give
                    // 18240 >> 8 = 71. The last column has no right neighbour and mixes with
                    // itself.
                    out[x] = std::uint8_t((a[c.first] * v + a[std::min(c.first + 1, pictureWidth - 1)] * u + 128) >> 8);
                }
            }
        }
        std::uint16_t* bs = &blue_[std::size_t(line) * half];
        std::uint16_t* rs = &red_[std::size_t(line) * half];
        for (std::size_t x = 0; x < half; ++x) {
            // Pairs are summed over the whole frame width, so with an odd target_.x the edge pair
            // takes one black sample and one of the picture. The sum, at most 510, is not rounded
            // until the end.
            bs[x] = std::uint16_t(blue[2 * x] + blue[2 * x + 1]);
            rs[x] = std::uint16_t(red[2 * x] + red[2 * x + 1]);
        }
    }

    // Then down: each row of the frame from the one or two lines it shows.
    for (int y = 0; y < height_; ++y) {
        if (!shows(y, firstLine, lastLine)) continue;
        const SharpScaler::Tap& t = rows_[std::size_t(y - target_.y)];
        const std::uint8_t* a = &luma_[std::size_t(t.first) * w];
        std::uint8_t* to = out.data[0] + std::size_t(y) * std::size_t(out.linesize[0]);
        if (t.weight == 0) {
            std::memcpy(to, a, w);
            continue;
        }
        const std::uint8_t* b = &luma_[std::size_t(std::min(t.first + 1, pictureHeight - 1)) * w];
        const unsigned v = 256u - t.weight, u = t.weight;
        for (std::size_t x = 0; x < w; ++x) to[x] = std::uint8_t((a[x] * v + b[x] * u + 128) >> 8);
    }
    // A colour row covers two of the frame's rows; a row outside the
    // picture is black.
    std::vector<std::uint16_t> sums[2] = {std::vector<std::uint16_t>(half), std::vector<std::uint16_t>(half)};
    for (int plane = 1; plane <= 2; ++plane) {
        const std::vector<std::uint16_t>& lines = plane == 1 ? blue_ : red_;
        for (int cy = 0; cy < height_ / 2; ++cy) {
            // Both rows are needed for the mean, so a change in either one makes both sums again.
            if (!shows(2 * cy, firstLine, lastLine) && !shows(2 * cy + 1, firstLine, lastLine)) continue;
            for (int k = 0; k < 2; ++k) {
                const int r = 2 * cy + k - target_.y;
                std::uint16_t* s = sums[k].data();
                if (r < 0 || r >= target_.h) {
                    std::fill(s, s + half, std::uint16_t(2 * blackC));
                    continue;
                }
                const SharpScaler::Tap& t = rows_[std::size_t(r)];
                const std::uint16_t* a = &lines[std::size_t(t.first) * half];
                if (t.weight == 0) {
                    std::memcpy(s, a, half * sizeof *s);
                    continue;
                }
                const std::uint16_t* b = &lines[std::size_t(std::min(t.first + 1, pictureHeight - 1)) * half];
                const unsigned v = 256u - t.weight, u = t.weight;
                for (std::size_t x = 0; x < half; ++x) s[x] = std::uint16_t((a[x] * v + b[x] * u + 128) >> 8);
            }
            std::uint8_t* to = out.data[plane] + std::size_t(cy) * std::size_t(out.linesize[plane]);
            const std::uint16_t *s0 = sums[0].data(), *s1 = sums[1].data();
            // Four samples in all, rounded once: sums of 256 and 479 give 737 >> 2 = 184.
            for (std::size_t x = 0; x < half; ++x) to[x] = std::uint8_t((s0[x] + s1[x] + 2) >> 2);
        }
    }
}

}  // namespace gourdfray
