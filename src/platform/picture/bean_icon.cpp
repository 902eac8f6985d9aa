#include "platform/picture/bean_icon.h"

#include <algorithm>

#include "console/console.h"
#include "platform/picture/screen_picture.h"
#include "screens/figures.h"

namespace gourdfray {

RgbaImage beanIcon(const VgaFont& font, int colour) {
    resetConsole();
    setColour(colour, 0);
    BeanFigure();
    const ConsoleState screen = snapshotConsole();
    resetConsole();

    int top = screenRows, bottom = 0, left = screenColumns, right = 0;
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column)
            if (screen.cell(row, column).glyph != ' ') {
                top = std::min(top, row);
                bottom = std::max(bottom, row);
                left = std::min(left, column);
                right = std::max(right, column);
            }
    std::vector<Rgb> picture(std::size_t(pictureWidth) * pictureHeight);
    renderScreen(screen, font, true, false, picture.data());

    const int w = (right - left + 1) * cellWidth, h = (bottom - top + 1) * cellHeight;
    RgbaImage icon;
    icon.width = icon.height = std::max(w, h);
    icon.rgba.assign(std::size_t(icon.width) * icon.height * 4, 0);
    const int x0 = (icon.width - w) / 2, y0 = (icon.height - h) / 2;
    const Rgb background = vgaPalette[0];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb p = picture[std::size_t((top - 1) * cellHeight + y) * pictureWidth + (left - 1) * cellWidth + x];
            if (p == background) continue;
            std::uint8_t* out = &icon.rgba[(std::size_t(y0 + y) * icon.width + (x0 + x)) * 4];
            out[0] = p.red;
            out[1] = p.green;
            out[2] = p.blue;
            out[3] = 0xFF;
        }
    return icon;
}

}  // namespace gourdfray
