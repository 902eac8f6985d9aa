/*
 * Works out in whole pixels where the picture sits in a drawable and how large a new window should
 * be. Both public functions try whole multiples first where these are wanted, and fall back on
 * fit() for the largest centred rectangle of the right shape.
 */
#include "platform/window/scaling.h"

#include <algorithm>

#include "platform/picture/screen_picture.h"

namespace gourdfray {

namespace {

constexpr int shownHeight43 = pictureWidth * 3 / 4;  // 540

// The largest rectangle of shape w0 x h0 inside w x h, centred.
PixelRect fit(int w, int h, int w0, int h0) {
    PixelRect r;
    // Cross-multiplied to compare the shapes without fractions, in long against overflow. For 1000
    // x 600 and 720 x 540, 540000 exceeds 432000, so the height limits: 600 high, 800 wide, x =
    // 100.
    if (long(w) * h0 <= long(h) * w0) {
        r.w = w;
        r.h = int((long(w) * h0 + w0 / 2) / w0);
    } else {
        r.h = h;
        r.w = int((long(h) * w0 + h0 / 2) / h0);
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

}  // namespace

PictureLayout layoutPicture(int drawableWidth, int drawableHeight, bool squarePixels) {
    const int w = std::max(drawableWidth, 1), h = std::max(drawableHeight, 1);
    PictureLayout layout;
    if (squarePixels) {
        const int k = std::min(w / pictureWidth, h / pictureHeight);
        if (k >= 1) {
            layout.target = {(w - k * pictureWidth) / 2, (h - k * pictureHeight) / 2, k * pictureWidth,
                             k * pictureHeight};
            layout.wholeWidth = layout.target.w;
            layout.wholeHeight = layout.target.h;
            return layout;
        }
        layout.target = fit(w, h, pictureWidth, pictureHeight);
    } else {
        layout.target = fit(w, h, pictureWidth, shownHeight43);
    }
    // Never below one, even when the target is smaller than the picture. A 1440 x 1080 target
    // gives 1440 x 800, leaving only the rows to stretch.
    layout.wholeWidth = pictureWidth * std::max(1, layout.target.w / pictureWidth);
    layout.wholeHeight = pictureHeight * std::max(1, layout.target.h / pictureHeight);
    return layout;
}

WindowSize startingWindowSize(int desktopWidth, int desktopHeight, bool squarePixels) {
    const int w0 = pictureWidth, h0 = squarePixels ? pictureHeight : shownHeight43;
    const int roomW = std::max(desktopWidth, 1) * 8 / 10, roomH = std::max(desktopHeight, 1) * 8 / 10;
    // On a 1920 x 1080 desktop the room is 1536 x 864, so k is 1 at 4:3 (720 x 540) and 2 with
    // square pixels (1440 x 800).
    const int k = std::min(roomW / w0, roomH / h0);
    if (k >= 1) return {k * w0, k * h0};
    const PixelRect r = fit(roomW, roomH, w0, h0);
    return {std::max(r.w, 1), std::max(r.h, 1)};
}

}  // namespace gourdfray
