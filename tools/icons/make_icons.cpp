// The game's icons, drawn by the game itself (platform/picture/bean_icon.h,
// the same step that makes the window's icon), one PNG with alpha for each
// size of the desktop's icon theme; and, for Windows, one icon file that holds
// those PNGs.
//   gourdfray_icons [--font FILE] [--ico FILE] OUTDIR SIZE...
// writes OUTDIR/NxN/apps/gourdfray.png, and with --ico an .ico of them all
// (sizes up to 256).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/picture/bean_icon.h"
#include "platform/picture/png.h"
#include "platform/picture/vga_font.h"

using namespace gourdfray;

namespace {

// An icon file as Windows reads it (from Vista on): a directory of the
// images, each a whole PNG, the largest 256 pixels.
bool writeIco(const std::string& path, const std::vector<std::pair<int, std::filesystem::path>>& pngs,
              std::string& error) {
    std::string out;
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
    };
    std::vector<std::string> images;
    for (const auto& [size, file] : pngs) {
        std::ifstream in(file, std::ios::binary);
        images.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            error = file.string() + ": cannot be read back";
            return false;
        }
    }
    put(0, 2);  // reserved
    put(1, 2);  // an icon, not a cursor
    put(std::uint32_t(pngs.size()), 2);
    std::uint32_t offset = std::uint32_t(6 + 16 * pngs.size());
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        const int size = pngs[i].first;
        put(size == 256 ? 0 : std::uint32_t(size), 1);  // width and height: 0 is 256
        put(size == 256 ? 0 : std::uint32_t(size), 1);
        put(0, 1);   // no palette
        put(0, 1);   // reserved
        put(1, 2);   // planes
        put(32, 2);  // bits a pixel
        put(std::uint32_t(images[i].size()), 4);
        put(offset, 4);
        offset += std::uint32_t(images[i].size());
    }
    for (const std::string& image : images) out += image;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out;
    file.close();
    if (!file) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string fontFile, icoFile;
    while (args.size() >= 2 && (args[0] == "--font" || args[0] == "--ico")) {
        (args[0] == "--font" ? fontFile : icoFile) = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    std::vector<int> sizes;
    bool understood = args.size() >= 2;
    for (std::size_t i = 1; understood && i < args.size(); ++i) {
        const int size = std::atoi(args[i].c_str());
        understood = size >= 1 && size <= (icoFile.empty() ? 1024 : 256) && std::to_string(size) == args[i];
        sizes.push_back(size);
    }
    if (!understood) {
        std::fprintf(stderr, "usage: gourdfray_icons [--font FILE] [--ico FILE] OUTDIR SIZE...\n"
                             "  (sizes 1 to 1024; with --ico, to 256)\n");
        return 2;
    }
    std::vector<std::pair<int, std::filesystem::path>> written;
    std::string error;
    const auto font = loadChosenFont(fontFile, error);
    if (!font) {
        std::fprintf(stderr, "gourdfray_icons: %s\n", error.c_str());
        return 1;
    }

    for (const int size : sizes) {
        const RgbaImage icon = beanIcon(*font, size);
        bool inked = false;
        for (std::size_t i = 3; i < icon.rgba.size() && !inked; i += 4) inked = icon.rgba[i] != 0;
        if (!inked) {
            std::fprintf(stderr, "gourdfray_icons: the bean drew nothing with this font at %d pixels\n", size);
            return 1;
        }
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path dir = std::filesystem::path(args[0]) / name / "apps";
        std::error_code made;
        std::filesystem::create_directories(dir, made);
        if (made || !writePng((dir / "gourdfray.png").string(), icon, error)) {
            std::fprintf(stderr, "gourdfray_icons: %s\n", made ? (dir.string() + ": " + made.message()).c_str()
                                                               : error.c_str());
            return 1;
        }
        written.emplace_back(size, dir / "gourdfray.png");
    }
    if (!icoFile.empty() && !writeIco(icoFile, written, error)) {
        std::fprintf(stderr, "gourdfray_icons: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
