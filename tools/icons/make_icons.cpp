// The game's icons, drawn by the game itself: the bean's figure in green,
// printed on the console, shown through the VGA text mode as the window
// shows it (4:3, so the PC's tall pixels stand as they did) and cut to each
// size of the desktop's icon theme.
//   gourdfray_icons [--font FILE] OUTDIR SIZE...   writes OUTDIR/NxN/apps/gourdfray.png
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "game/game.h"
#include "game/game_state.h"
#include "platform/picture/png.h"
#include "platform/picture/screen_picture.h"
#include "platform/picture/vga_font.h"
#include "screens/figures.h"

using namespace gourdfray;

namespace {

// The window's 4:3: 400 lines stand as tall as 540 would.
constexpr double pixelAspect = 540.0 / 400.0;
// The bean fills this much of the icon's width or height.
constexpr double filled = 0.84;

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

// How much of the source span [from, to) lies in pixel `p`.
double overlap(double from, double to, int p) { return std::max(0.0, std::min(to, p + 1.0) - std::max(from, double(p))); }

// The square icon of `size` pixels: each pixel the average of the part of
// the picture it covers, so that small sizes keep the figure's shape.
std::vector<Rgb> iconOf(const std::vector<Rgb>& picture, Box ink, int size) {
    const double inkWidth = ink.right - ink.left;
    const double inkHeight = (ink.bottom - ink.top) * pixelAspect;
    const double unit = std::max(inkWidth, inkHeight) / filled / size;  // 4:3 picture pixels per icon pixel
    const double centreX = (ink.left + ink.right) / 2.0;
    const double centreY = (ink.top + ink.bottom) / 2.0;
    std::vector<Rgb> icon(std::size_t(size) * size);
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
                    const double w = wy * overlap(x0, x1, x);
                    const Rgb& p = picture[std::size_t(y) * pictureWidth + x];
                    red += w * p.red, green += w * p.green, blue += w * p.blue, weight += w;
                }
            }
            auto channel = [&](double sum) { return std::uint8_t(weight > 0 ? sum / weight + 0.5 : 0); };
            icon[std::size_t(j) * size + i] = {channel(red), channel(green), channel(blue)};
        }
    }
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string fontFile;
    if (args.size() >= 2 && args[0] == "--font") {
        fontFile = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    std::vector<int> sizes;
    bool understood = args.size() >= 2;
    for (std::size_t i = 1; understood && i < args.size(); ++i) {
        const int size = std::atoi(args[i].c_str());
        understood = size >= 1 && size <= 1024 && std::to_string(size) == args[i];
        sizes.push_back(size);
    }
    if (!understood) {
        std::fprintf(stderr, "usage: gourdfray_icons [--font FILE] OUTDIR SIZE...\n");
        return 2;
    }
    std::string error;
    const auto font = loadChosenFont(fontFile, error);
    if (!font) {
        std::fprintf(stderr, "gourdfray_icons: %s\n", error.c_str());
        return 1;
    }

    // The bean as the battle screen draws it, in the colour a GREEN answer gives.
    resetConsole();
    clearScreen();
    gameState.colourWord = "GREEN";
    applyBeanColour();
    BeanFigure();
    std::vector<Rgb> picture(std::size_t(pictureWidth) * pictureHeight);
    renderScreen(snapshotConsole(), *font, true, false, picture.data());
    const Box ink = inkedBox(picture, vgaPalette[0]);
    if (ink.right <= ink.left) {
        std::fprintf(stderr, "gourdfray_icons: the bean drew nothing with this font\n");
        return 1;
    }

    for (const int size : sizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path dir = std::filesystem::path(args[0]) / name / "apps";
        std::error_code made;
        std::filesystem::create_directories(dir, made);
        const std::vector<Rgb> icon = iconOf(picture, ink, size);
        if (made || !writePng((dir / "gourdfray.png").string(), size, size, icon.data(), error)) {
            std::fprintf(stderr, "gourdfray_icons: %s\n", made ? (dir.string() + ": " + made.message()).c_str()
                                                               : error.c_str());
            return 1;
        }
    }
    return 0;
}
