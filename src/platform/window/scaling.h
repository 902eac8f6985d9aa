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

// The window at start: the largest whole multiple of the picture's shape
// (720 x 540, or 720 x 400 with `squarePixels`) within 80% of the desktop,
// or the shape shrunk to fit there on a desktop smaller than that.
WindowSize startingWindowSize(int desktopWidth, int desktopHeight, bool squarePixels);

}  // namespace gourdfray
