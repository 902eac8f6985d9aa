#include "platform/picture/scaling.h"

#include <algorithm>
#include <cmath>

#include "platform/picture/screen_picture.h"

namespace gourdfray {

namespace {

constexpr int shownHeight43 = pictureWidth * 3 / 4;  // 540

// The largest rectangle of shape w0 x h0 inside w x h, centred.
PixelRect fit(int w, int h, int w0, int h0) {
    // Compares the two shapes by cross-multiplying, so no fraction is lost, and the side that runs
    // out first sets the size. For 720 x 540 in 1000 x 1000 the width is the limit: 1000 x 750, at
    // y = 125.
    PixelRect r;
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
        // A 1600 x 900 area gives k = 2, so 1440 x 800 at (80, 50). When k is 0 the picture does
        // not fit at full size and is shrunk by `fit` instead.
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
    // At least one times the picture even when the target is smaller, as `taps` divides by this
    // multiple. A 1920 x 1080 area has a 1440 x 1080 target and the whole size 1440 x 800.
    layout.wholeWidth = pictureWidth * std::max(1, layout.target.w / pictureWidth);
    layout.wholeHeight = pictureHeight * std::max(1, layout.target.h / pictureHeight);
    return layout;
}

WindowSize startingWindowSize(int desktopWidth, int desktopHeight, bool squarePixels) {
    const int w0 = pictureWidth, h0 = squarePixels ? pictureHeight : shownHeight43;
    if (squarePixels) {
        const int roomW = std::max(desktopWidth, 1) * 8 / 10, roomH = std::max(desktopHeight, 1) * 8 / 10;
        const int k = std::min(roomW / w0, roomH / h0);
        if (k >= 1) return {k * w0, k * h0};
        const PixelRect r = fit(roomW, roomH, w0, h0);
        return {std::max(r.w, 1), std::max(r.h, 1)};
    }
    // 4:3 as large as sits comfortably on the desktop (nine tenths of it,
    // room for a title bar and a panel), in steps of 4 x 3; a whole multiple
    // of 720 x 540 when one comes within a tenth of that.
    const int roomW = std::max(desktopWidth, 1) * 9 / 10, roomH = std::max(desktopHeight, 1) * 9 / 10;
    const int w = std::min(roomW, roomH * 4 / 3) / 4 * 4;
    const WindowSize comfortable{std::max(w, 4), std::max(w, 4) * 3 / 4};
    const int k = std::min(roomW / w0, roomH / h0);
    if (k >= 1 && k * h0 * 10 >= comfortable.h * 9) return {k * w0, k * h0};
    return comfortable;
}

WindowSize rememberedWindowSize(int width, int height, int desktopWidth, int desktopHeight) {
    // Never larger than the desktop, never too small to read.
    const int w = std::clamp(width, 180, std::max(desktopWidth, 180));
    const int h = std::clamp(height, 100, std::max(desktopHeight, 100));
    return {w, h};
}

}  // namespace gourdfray

namespace gourdfray {

// Finds for each target pixel the picture line or column it shows and how much of the next one, in
// 256ths, to mix in. `wholeSize` must be a multiple of `pictureSize`, and not 0.
std::vector<SharpScaler::Tap> SharpScaler::taps(int pictureSize, int wholeSize, int targetSize) {
    std::vector<Tap> t(std::size_t(std::max(targetSize, 0)));
    const int k = wholeSize / pictureSize;
    for (int d = 0; d < targetSize; ++d) {
        // The destination pixel's centre in the whole multiple's pixels.
        const double u = std::clamp((d + 0.5) * wholeSize / targetSize - 0.5, 0.0, double(wholeSize - 1));
        const int i = int(u);
        const int here = i / k, next = std::min(i + 1, wholeSize - 1) / k;
        t[std::size_t(d)].first = here;
        t[std::size_t(d)].weight = next != here ? std::uint16_t((u - i) * 256 + 0.5) : 0;
    }
    return t;
}

void SharpScaler::setLayout(const PictureLayout& layout) {
    layout_ = layout;
    columns_ = taps(pictureWidth, layout.wholeWidth, layout.target.w);
    rows_ = taps(pictureHeight, layout.wholeHeight, layout.target.h);
    lines_.assign(std::size_t(pictureHeight) * std::size_t(std::max(layout.target.w, 0)), 0);
    sameAsNext_.assign(std::size_t(pictureHeight), false);
    sameAsNext_.back() = true;  // the last line mixes only with itself
    changed_.assign(std::size_t(pictureHeight), false);
    scaled_.assign(std::size_t(pictureWidth) * pictureHeight, Rgb{0, 0, 0});
    fresh_ = true;
}

namespace {

// Two packed pixels mixed, w/256 of the second, two channels at a time.
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    // Each channel has 16 bits to itself: at most 255 * 256 + 128 = 65408, so nothing carries into
    // its neighbour. The added 0x80 rounds to nearest, and two equal pixels come out unchanged.
    const std::uint32_t v = 256 - w;
    const std::uint32_t evens = (((a & 0x00FF00FF) * v + (b & 0x00FF00FF) * w + 0x00800080) >> 8) & 0x00FF00FF;
    const std::uint32_t odds = ((((a >> 8) & 0x00FF00FF) * v + ((b >> 8) & 0x00FF00FF) * w + 0x00800080) >> 8) & 0x00FF00FF;
    return evens | odds << 8;
}

}  // namespace

std::pair<int, int> SharpScaler::draw(const Rgb* picture, int firstLine, int lastLine, std::uint32_t* out, int pitch,
                                      PixelFormat32 f) {
    const int w = layout_.target.w, h = layout_.target.h;
    if (w <= 0 || h <= 0) return {0, 0};
    if (f.redShift != format_.redShift || f.greenShift != format_.greenShift || f.blueShift != format_.blueShift ||
        f.opaque != format_.opaque) {
        format_ = f;
        fresh_ = true;  // every packed line is in the old form
    }
    if (fresh_) {
        firstLine = 0;
        lastLine = pictureHeight - 1;
    }
    auto pack = [&](Rgb p) {
        return std::uint32_t(p.red) << f.redShift | std::uint32_t(p.green) << f.greenShift |
               std::uint32_t(p.blue) << f.blueShift | f.opaque;
    };
    // The lines that differ from what was scaled last (all of them after a
    // new layout), each scaled across; a line the same as the one above it
    // scales the same, and two pixels alike mix to themselves.
    std::fill(changed_.begin(), changed_.end(), false);
    std::uint32_t packed[pictureWidth];
    for (int line = firstLine; line <= lastLine; ++line) {
        const Rgb* from = picture + std::size_t(line) * pictureWidth;
        Rgb* before = &scaled_[std::size_t(line) * pictureWidth];
        if (!fresh_ && std::equal(from, from + pictureWidth, before)) continue;
        changed_[std::size_t(line)] = true;
        std::copy(from, from + pictureWidth, before);
        std::uint32_t* to = &lines_[std::size_t(line) * w];
        if (line > 0 && std::equal(from, from + pictureWidth, from - pictureWidth)) {
            std::copy(to - w, to, to);
            continue;
        }
        for (int x = 0; x < pictureWidth; ++x) packed[x] = pack(from[x]);
        for (int x = 0; x < w; ++x) {
            const Tap& c = columns_[std::size_t(x)];
            const std::uint32_t a = packed[c.first], b = packed[std::min(c.first + 1, pictureWidth - 1)];
            to[x] = c.weight == 0 || a == b ? a : blend(a, b, c.weight);
        }
    }
    fresh_ = false;
    for (int line = std::max(firstLine - 1, 0); line <= std::min(lastLine, pictureHeight - 2); ++line) {
        if (!changed_[std::size_t(line)] && !changed_[std::size_t(line) + 1]) continue;
        const Rgb* from = picture + std::size_t(line) * pictureWidth;
        sameAsNext_[std::size_t(line)] = std::equal(from, from + pictureWidth, from + pictureWidth);
    }
    // The rows that show a changed line.
    int begin = h, end = 0;
    for (int y = 0; y < h; ++y) {
        const Tap& r = rows_[std::size_t(y)];
        const int second = r.weight ? std::min(r.first + 1, pictureHeight - 1) : r.first;
        if (!changed_[std::size_t(r.first)] && !changed_[std::size_t(second)]) continue;
        begin = std::min(begin, y);
        end = y + 1;
        const std::uint32_t* a = &lines_[std::size_t(r.first) * w];
        std::uint32_t* to = out + std::size_t(layout_.target.y + y) * pitch + layout_.target.x;
        if (r.weight == 0 || sameAsNext_[std::size_t(r.first)]) {
            std::copy(a, a + w, to);
        } else {
            const std::uint32_t* b = &lines_[std::size_t(second) * w];
            for (int x = 0; x < w; ++x) to[x] = a[x] == b[x] ? a[x] : blend(a[x], b[x], r.weight);
        }
    }
    if (begin >= end) return {layout_.target.y, layout_.target.y};
    return {layout_.target.y + begin, layout_.target.y + end};
}

}  // namespace gourdfray
