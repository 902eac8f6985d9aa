// Where the 720 x 400 picture goes in the window, and how it is scaled:
// plain arithmetic, tested without a display.
#pragma once

namespace gourdfray {

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct PictureLayout {
    // Where the picture is shown, centred on black in the drawable.
    PixelRect target;
    // The nearest-neighbour step first scales to this whole multiple of
    // 720 x 400 (columns and rows apart); the smooth step only takes it the
    // rest of the way to the target's size, so no font row is doubled while
    // its neighbour is not.
    int wholeWidth = 0, wholeHeight = 0;
    friend bool operator==(const PictureLayout&, const PictureLayout&) = default;
};

// The picture in a drawable of this many pixels: at the 4:3 of the monitors
// of its time (720 x 540 and what scales it), as large as fits; with
// `squarePixels`, whole multiples of 720 x 400 only (while the drawable
// holds one).
PictureLayout layoutPicture(int drawableWidth, int drawableHeight, bool squarePixels);

struct WindowSize {
    int w = 0, h = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The window at start: at 4:3, about the largest size that fits in nine
// tenths of the desktop (a whole multiple of 720 x 540 when one comes
// within a tenth of that, the sharp scaling otherwise); with `squarePixels`
// the largest whole multiple of 720 x 400 within 80% of the desktop, or the
// shape shrunk to fit there on a desktop smaller than that.
WindowSize startingWindowSize(int desktopWidth, int desktopHeight, bool squarePixels);

// The size the window had when last closed, as the settings keep it, made
// to fit this desktop.
WindowSize rememberedWindowSize(int width, int height, int desktopWidth, int desktopHeight);

}  // namespace gourdfray

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/picture/palette.h"

namespace gourdfray {

// Where a 32-bit pixel of the window keeps its colours.
struct PixelFormat32 {
    int redShift = 16, greenShift = 8, blueShift = 0;
    std::uint32_t opaque = 0;  // the alpha bits, all set, when the pixels have any
};

// The picture scaled "sharp bilinear" into the window's pixels: each
// destination pixel blends at most two picture pixels each way, and only
// where a whole-multiple pixel boundary falls inside it; everywhere else it
// is one picture pixel exactly. Plain code, so the window needs neither GPU
// nor renderer, and a frame in which one row of cells changed touches only
// the window rows that show it.
class SharpScaler {
public:
    void setLayout(const PictureLayout& layout);
    const PictureLayout& layout() const { return layout_; }

    // Redraws what the picture's lines first to last (0 to 399) show, into
    // `out` (the drawable's pixels, `pitch` pixels a row, as the last draw
    // left them); lines the same as when last drawn are left as they are.
    // The first draw after setLayout draws every line. Gives the drawable's
    // rows written, [begin, end).
    std::pair<int, int> draw(const Rgb* picture, int firstLine, int lastLine, std::uint32_t* out, int pitch,
                             PixelFormat32 format);

    // Where each destination pixel along one side takes its colour: a
    // picture pixel, and how much of the next one is mixed in (the video's
    // frames are made from them too).
    struct Tap {
        int first = 0;             // picture pixel
        std::uint16_t weight = 0;  // of the next one, out of 256
    };
    static std::vector<Tap> taps(int pictureSize, int wholeSize, int targetSize);

private:
    PictureLayout layout_;
    std::vector<Tap> columns_, rows_;
    std::vector<std::uint32_t> lines_;  // each picture line scaled across, target.w pixels, packed
    std::vector<bool> sameAsNext_;      // each picture line is the same as the next
    std::vector<bool> changed_;         // each line differs from what was scaled before
    std::vector<Rgb> scaled_;           // the picture as last scaled
    bool fresh_ = true;                 // nothing scaled since the layout was set
    PixelFormat32 format_;
};

}  // namespace gourdfray
