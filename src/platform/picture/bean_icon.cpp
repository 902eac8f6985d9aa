#include "platform/picture/bean_icon.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "console/console.h"
#include "platform/picture/screen_picture.h"
#include "screens/figures.h"

namespace gourdfray {

namespace {

// The bean's colour when the answer is GREEN.
constexpr int iconColour = 2;
// The window's 4:3: 400 lines stand as tall as 540 would.
constexpr double pixelAspect = 540.0 / 400.0;
// The bean fills this much of the icon's width or height.
constexpr double filled = 0.84;
// The figure is made of half cells: the block characters' halves.
constexpr int halfCellHeight = cellHeight / 2;

struct Box {
    int left, top, right, bottom;  // right and bottom exclusive
};

// Where the picture differs from its background.
Box inkedBox(const std::vector<Rgb>& picture, Rgb background) {
    Box box{pictureWidth, pictureHeight, 0, 0};
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x)
            if (!(picture[std::size_t(y) * pictureWidth + x] == background)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

void put(RgbaImage& icon, int x, int y, Rgb colour, std::uint8_t alpha) {
    std::uint8_t* out = &icon.rgba[(std::size_t(y) * icon.width + x) * 4];
    out[0] = colour.red, out[1] = colour.green, out[2] = colour.blue, out[3] = alpha;
}

// Small sizes: one block of whole pixels for each half cell, as wide as
// fits and as tall as the 4:3 makes it (row edges rounded), in the colour
// of the half cell's middle.
void drawBlocks(const std::vector<Rgb>& picture, Box ink, RgbaImage& icon) {
    const Rgb background = vgaPalette[0];
    const int columns = (ink.right - ink.left + cellWidth - 1) / cellWidth;
    const int rows = (ink.bottom - ink.top + halfCellHeight - 1) / halfCellHeight;
    const int blockWidth = std::max(1, int(icon.width * filled / columns));
    const double blockHeight = blockWidth * halfCellHeight * pixelAspect / cellWidth;
    const int height = int(std::lround(rows * blockHeight));
    const int x0 = (icon.width - columns * blockWidth) / 2, y0 = (icon.height - height) / 2;
    for (int row = 0; row < rows; ++row) {
        const int from = int(std::lround(row * blockHeight)), to = int(std::lround((row + 1) * blockHeight));
        const int pictureY = std::min(pictureHeight - 1, ink.top + row * halfCellHeight + halfCellHeight / 2);
        for (int column = 0; column < columns; ++column) {
            const int pictureX = std::min(pictureWidth - 1, ink.left + column * cellWidth + cellWidth / 2);
            const Rgb p = picture[std::size_t(pictureY) * pictureWidth + pictureX];
            if (p == background) continue;
            for (int y = y0 + from; y < y0 + to; ++y)
                for (int x = x0 + column * blockWidth; x < x0 + (column + 1) * blockWidth; ++x)
                    if (x >= 0 && y >= 0 && x < icon.width && y < icon.height) put(icon, x, y, p, 0xFF);
        }
    }
}

// How much of the source span [from, to) lies in pixel `p`.
double overlap(double from, double to, int p) { return std::max(0.0, std::min(to, p + 1.0) - std::max(from, double(p))); }

// Larger sizes: each pixel the average of the bean's part of the picture it
// covers, its alpha the share of it the bean fills.
void drawSmooth(const std::vector<Rgb>& picture, Box ink, RgbaImage& icon) {
    const Rgb background = vgaPalette[0];
    const int size = icon.width;
    const double inkWidth = ink.right - ink.left;
    const double inkHeight = (ink.bottom - ink.top) * pixelAspect;
    const double unit = std::max(inkWidth, inkHeight) / filled / size;  // 4:3 picture pixels per icon pixel
    const double area = unit * unit / pixelAspect;
    const double centreX = (ink.left + ink.right) / 2.0;
    const double centreY = (ink.top + ink.bottom) / 2.0;
    for (int j = 0; j < size; ++j) {
        const double y0 = centreY + (j - size / 2.0) * unit / pixelAspect;
        const double y1 = y0 + unit / pixelAspect;
        for (int i = 0; i < size; ++i) {
            const double x0 = centreX + (i - size / 2.0) * unit;
            const double x1 = x0 + unit;
            double red = 0, green = 0, blue = 0, weight = 0;
            for (int y = std::max(0, int(y0)); y < std::min(pictureHeight, int(y1) + 1); ++y) {
                const double wy = overlap(y0, y1, y);
                for (int x = std::max(0, int(x0)); x < std::min(pictureWidth, int(x1) + 1); ++x) {
                    const Rgb& p = picture[std::size_t(y) * pictureWidth + x];
                    if (p == background) continue;
                    const double w = wy * overlap(x0, x1, x);
                    red += w * p.red, green += w * p.green, blue += w * p.blue, weight += w;
                }
            }
            if (weight <= 0) continue;
            auto channel = [&](double sum) { return std::uint8_t(std::min(255.0, sum / weight + 0.5)); };
            put(icon, i, j, {channel(red), channel(green), channel(blue)},
                std::uint8_t(std::min(255.0, 255.0 * weight / area + 0.5)));
        }
    }
}

}  // namespace

RgbaImage beanIcon(const VgaFont& font, int size) {
    resetConsole();
    setColour(iconColour, 0);
    BeanFigure();
    const ConsoleState screen = snapshotConsole();
    resetConsole();
    std::vector<Rgb> picture(std::size_t(pictureWidth) * pictureHeight);
    renderScreen(screen, font, true, false, picture.data());

    RgbaImage icon;
    icon.width = icon.height = size;
    icon.rgba.assign(std::size_t(size) * size * 4, 0);
    const Box ink = inkedBox(picture, vgaPalette[0]);
    if (ink.right <= ink.left) return icon;
    if (size < smallestSmoothIcon)
        drawBlocks(picture, ink, icon);
    else
        drawSmooth(picture, ink, icon);
    return icon;
}

}  // namespace gourdfray
