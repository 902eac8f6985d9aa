// The game's icons, drawn by the game itself (platform/picture/bean_icon.h,
// the same step that makes the window's icon), one PNG with alpha for each
// size of the desktop's icon theme.
//   gourdfray_icons [--font FILE] OUTDIR SIZE...   writes OUTDIR/NxN/apps/gourdfray.png
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/picture/bean_icon.h"
#include "platform/picture/png.h"
#include "platform/picture/vga_font.h"

using namespace gourdfray;

// Checks the whole command line before any drawing, then loads one font and uses it to draw, check
// and write each size in the order given. A bad command line returns 2; a font, drawing or writing
// failure returns 1 at once, leaving the icons of earlier sizes on disk.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string fontFile;
    if (args.size() >= 2 && args[0] == "--font") {
        fontFile = args[1];
        // With the option and its value gone, args[0] is OUTDIR and the sizes start at args[1],
        // whichever form was used.
        args.erase(args.begin(), args.begin() + 2);
    }
    std::vector<int> sizes;
    bool understood = args.size() >= 2;
    for (std::size_t i = 1; understood && i < args.size(); ++i) {
        const int size = std::atoi(args[i].c_str());
        // Turning the number back into text rejects what atoi lets through: "48px" and "048" both
        // parse as 48, but neither equals "48".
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

    for (const int size : sizes) {
        const RgbaImage icon = beanIcon(*font, size);
        bool inked = false;
        // Every fourth byte from index 3 is a pixel's alpha, so one nonzero value proves the icon
        // is not fully transparent.
        for (std::size_t i = 3; i < icon.rgba.size() && !inked; i += 4) inked = icon.rgba[i] != 0;
        if (!inked) {
            std::fprintf(stderr, "gourdfray_icons: the bean drew nothing with this font at %d pixels\n", size);
            return 1;
        }
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path dir = std::filesystem::path(args[0]) / name / "apps";
        std::error_code made;
        std::filesystem::create_directories(dir, made);
        // A directory failure skips writePng, so the message below must pick its text by which
        // step failed.
        if (made || !writePng((dir / "gourdfray.png").string(), icon, error)) {
            std::fprintf(stderr, "gourdfray_icons: %s\n", made ? (dir.string() + ": " + made.message()).c_str()
                                                               : error.c_str());
            return 1;
        }
    }
    return 0;
}
