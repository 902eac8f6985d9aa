// The picture as a video frame's Y, Cb and Cr planes (4:2:0, BT.709 in the
// limited range), scaled as the window scales it: plain code, tested
// without FFmpeg.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture/palette.h"
#include "platform/picture/scaling.h"
#include "platform/picture/screen_picture.h"

namespace gourdfray {

// Where a frame's three planes lie: the colour planes half as wide and
// half as high as the brightness.
struct YuvPlanes {
    std::uint8_t* data[3] = {};
    int linesize[3] = {};
};

// The sixteen colours' Y, Cb and Cr.
std::array<std::array<std::uint8_t, 3>, 16> vgaColoursYuv();

// Which of the sixteen colours a picture's pixel is: their components are
// 0x00, 0x55, 0xAA or 0xFF, so their top two bits tell them apart.
struct PaletteIndex {
    std::array<std::uint8_t, 64> of{};
    PaletteIndex() {
        for (std::size_t i = 0; i < vgaPalette.size(); ++i) of[key(vgaPalette[i])] = std::uint8_t(i);
    }
    std::uint8_t operator()(Rgb p) const { return of[key(p)]; }
    static std::size_t key(Rgb p) { return std::size_t(p.red >> 6) << 4 | std::size_t(p.green >> 6) << 2 | (p.blue >> 6); }
};

class VideoPlanes {
public:
    // A frame of this many pixels (both even), the picture in it as
    // layoutPicture puts it.
    VideoPlanes(int width, int height, bool squarePixels);

    // Black all over: before the first picture.
    void clear(const YuvPlanes& out) const;
    // Makes again the rows of `out` that show the picture's lines first to
    // last (all of them the first time), and only those: the rest of `out`
    // is kept. Each pixel is the picture sharp-scaled, each colour sample
    // the mean of the four pixels it covers.
    void update(const Rgb* picture, int firstLine, int lastLine, const YuvPlanes& out);

private:
    // Whether the frame's row y shows one of the lines first to last.
    bool shows(int y, int firstLine, int lastLine) const;

    int width_, height_;
    PixelRect target_;
    std::vector<SharpScaler::Tap> rows_, columns_;
    std::array<std::array<std::uint8_t, 3>, 16> colours_;
    PaletteIndex index_;
    // Each picture line scaled across the frame's width (black on either
    // side of the picture): Y, and the sums of each pair of Cb and of Cr.
    std::vector<std::uint8_t> luma_;
    std::vector<std::uint16_t> blue_, red_;
};

}  // namespace gourdfray
