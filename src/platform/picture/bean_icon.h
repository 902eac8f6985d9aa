// The program's icon: the bean's own figure, drawn by the game's routine in
// the VGA font, in the colour a GREEN answer gives, on a transparent square.
// The window's icon and the installed icons (tools/icons) are both this.
#pragma once

#include "platform/picture/png.h"
#include "platform/picture/vga_font.h"

namespace gourdfray {

// The icon of `size` by `size` pixels, shown at the window's 4:3. Below
// `smallestSmoothIcon` each half cell of the figure becomes a block of whole
// pixels, so that the eyes and the mouth stay apart; from it up each pixel
// is the average of the part of the picture it covers, its alpha the share
// of that part the bean fills. Draws on the console and leaves it as at
// program start: call it before the game begins. A font whose blocks draw
// nothing gives a wholly transparent icon.
RgbaImage beanIcon(const VgaFont& font, int size);

inline constexpr int smallestSmoothIcon = 48;

}  // namespace gourdfray
