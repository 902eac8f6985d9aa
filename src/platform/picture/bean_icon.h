// The program's icon: the bean's own figure, drawn by the game's routine in
// the VGA font, on a transparent square. Made at run time; no drawn asset.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/picture/vga_font.h"

namespace gourdfray {

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows top down
};

// Draws on the console and leaves it as at program start: call it before
// the game begins. `colour` is the bean's (0 to 15).
RgbaImage beanIcon(const VgaFont& font, int colour = 10);

}  // namespace gourdfray
