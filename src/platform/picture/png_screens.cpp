#include "platform/picture/png_screens.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/picture/png.h"

namespace gourdfray {

std::unique_ptr<PngScreens> PngScreens::open(const std::string& dir, const std::string& fontFile,
                                             std::string& error) {
    const std::optional<VgaFont> font = loadChosenFont(fontFile, error);
    if (!font) return nullptr;
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make the folder " + dir + " for --png: " + std::strerror(errno);
        return nullptr;
    }
    struct stat s{};
    if (::stat(dir.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) {
        error = "--png needs a folder, and " + dir + " is not one";
        return nullptr;
    }
    return std::make_unique<PngScreens>(dir, *font);
}

void PngScreens::write(const ConsoleState& screen, int number) {
    if (!error_.empty()) return;
    char name[32];
    std::snprintf(name, sizeof name, "/screen-%04d.png", number);
    renderScreen(screen, font_, true, true, pixels_.data());
    std::string error;
    if (!writePng(dir_ + name, pictureWidth, pictureHeight, pixels_.data(), error))
        error_ = "writing a screen for --png failed: " + error;
}

}  // namespace gourdfray
