#include "platform/picture/png_screens.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/picture/png.h"
#include "platform/system/system.h"

namespace gourdfray {

std::unique_ptr<PngScreens> PngScreens::open(const std::string& dir, const std::string& fontFile,
                                             std::string& error, std::uint64_t limitBytes) {
    const std::optional<VgaFont> font = loadChosenFont(fontFile, error);
    if (!font) return nullptr;
    if (!makeFolder(dir)) {
        error = "cannot make the folder " + dir + " for --png: " + std::strerror(errno);
        return nullptr;
    }
    struct stat s{};
    if (::stat(dir.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) {
        error = "--png needs a folder, and " + dir + " is not one";
        return nullptr;
    }
    return std::make_unique<PngScreens>(dir, *font, limitBytes);
}

bool PngScreens::write(const ConsoleState& screen, int number) {
    if (!error_.empty() || fullAt_) return true;
    char name[32];
    std::snprintf(name, sizeof name, "/screen-%04d.png", number);
    renderScreen(screen, font_, true, true, pixels_.data());
    std::string error;
    const std::string path = dir_ + name;
    if (!writePng(path, pictureWidth, pictureHeight, pixels_.data(), error)) {
        error_ = "writing a screen for --png failed: " + error;
        return true;
    }
    // A picture's size is known once it is written: one that goes past the
    // bound is taken away again, so the folder holds whole pictures only.
    struct stat s{};
    if (::stat(path.c_str(), &s) == 0) written_ += std::uint64_t(s.st_size);
    if (written_ <= limit_) return true;
    std::remove(path.c_str());
    fullAt_ = number;
    return false;
}

}  // namespace gourdfray
