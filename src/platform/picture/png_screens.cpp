/*
 * Saves console screens as numbered PNG files in one folder, up to a limit in bytes. Opening
 * settles the font and the folder first; each write then renders into the shared pixels_ and adds
 * the file's size to written_. A failure or a passed limit stops all later writing.
 */
#include "platform/picture/png_screens.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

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
    std::error_code none;
    if (!std::filesystem::is_directory(pathOf(dir), none)) {
        error = "--png needs a folder, and " + dir + " is not one";
        return nullptr;
    }
    return std::make_unique<PngScreens>(dir, *font, limitBytes);
}

bool PngScreens::write(const ConsoleState& screen, int number) {
    if (!error_.empty() || fullAt_) return true;
    char name[32];
    // Four digits are a minimum: 7 gives screen-0007.png, 12345 gives screen-12345.png.
    std::snprintf(name, sizeof name, "/screen-%04d.png", number);
    renderScreen(screen, font_, true, true, pixels_.data());
    std::string error;
    const std::string path = dir_ + name;
    if (!writePng(path, pictureWidth, pictureHeight, pixels_.data(), error)) {
        error_ = "writing a screen for --png failed: " + error;
        // Still true: the failure is kept in error_, and false is returned only by the call that
        // passes the limit.
        return true;
    }
    // A picture's size is known once it is written: one that goes past the
    // bound is taken away again, so the folder holds whole pictures only.
    std::error_code none;
    // A size that cannot be read adds nothing, so that picture stays uncounted.
    if (const std::uintmax_t size = std::filesystem::file_size(pathOf(path), none); !none) written_ += size;
    // With a limit of 1000 and 900 written, a picture of 100 stays, while one of 150 is removed.
    if (written_ <= limit_) return true;
    std::filesystem::remove(pathOf(path), none);
    fullAt_ = number;
    return false;
}

}  // namespace gourdfray
