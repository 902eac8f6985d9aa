/*
 * Turns the game's picture into pixels ready to save and works out the folder and file name for
 * them. The folder search tries one source after another and takes the first that names an
 * existing folder, ending at the current one. The image goes through the same layout and scaler
 * types as the window, into memory instead of a surface.
 */
#include "platform/window/screenshot.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/picture/screen_picture.h"
#include "platform/picture/scaling.h"
#include "platform/system/system.h"

namespace gourdfray {

namespace {

// XDG_PICTURES_DIR="$HOME/Pictures" as xdg-user-dirs writes it: a path in
// quotes, absolute or starting with $HOME.
std::string fromUserDirs(const std::string& file, const std::string& home, const char* xdgName) {
    std::ifstream in(file);
    const std::string key = std::string(xdgName) + "=\"";
    for (std::string line; std::getline(in, line);) {
        // The name must start the line and be followed by =", so commented or indented lines are
        // passed over. The first match decides: if its value is unusable, later lines are not
        // tried.
        if (line.rfind(key, 0) != 0) continue;
        const auto end = line.find('"', key.size());
        if (end == std::string::npos) return {};
        std::string value = line.substr(key.size(), end - key.size());
        if (value.rfind("$HOME", 0) == 0) {
            if (home.empty()) return {};
            // Drops the five characters of $HOME: with home /home/u, "$HOME/Pictures" becomes
            // /home/u/Pictures.
            value = home + value.substr(5);
        }
        return value.size() > 0 && value[0] == '/' ? value : std::string();
    }
    return {};
}

}  // namespace

std::string picturesFolder(const char* (*variable)(const char*)) {
    return userFolder("XDG_PICTURES_DIR", nullptr, variable);
}

std::string userFolder(const char* xdgName, const char* inHome, const char* (*variable)(const char*)) {
    auto get = [&](const char* name) -> std::string {
        // A std::string must not be built from a null pointer, so an unset variable reads as
        // empty.
        const char* v = variable(name);
        return v ? v : "";
    };
    // A setting that names a missing folder does not end the search; the next source gets its
    // turn.
    if (const std::string d = get(xdgName); isFolder(d)) return d;
    if (const std::string d = knownUserFolder(xdgName); isFolder(d)) return d;
    const std::string home = get("HOME");
    std::string config = get("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = home + "/.config";
    if (!config.empty())
        if (const std::string d = fromUserDirs(config + "/user-dirs.dirs", home, xdgName); isFolder(d)) return d;
    if (inHome && !home.empty() && isFolder(home + "/" + inHome)) return home + "/" + inHome;
    // Named in full, so that the title says where the picture went.
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? "." : utf8(here);
}

ScreenshotImage screenshotImage(const Rgb* picture, bool squarePixels) {
    if (squarePixels)
        return {pictureWidth, pictureHeight, std::vector<Rgb>(picture, picture + pictureWidth * pictureHeight)};
    // 720 * 3 / 4 gives 540, exactly the 4:3 shape, so the picture fills the buffer with no
    // margins to blacken.
    const WindowSize size{pictureWidth, pictureWidth * 3 / 4};
    SharpScaler scaler;
    scaler.setLayout(layoutPicture(size.w, size.h, false));
    std::vector<std::uint32_t> scaled(std::size_t(size.w) * size.h);
    const PixelFormat32 format;
    scaler.draw(picture, 0, pictureHeight - 1, scaled.data(), size.w, format);
    ScreenshotImage shot{size.w, size.h, {}};
    shot.pixels.reserve(scaled.size());
    // The shifts that packed each pixel unpack it again, and the cast to eight bits drops the
    // other colours.
    for (const std::uint32_t p : scaled)
        shot.pixels.push_back({std::uint8_t(p >> format.redShift), std::uint8_t(p >> format.greenShift),
                               std::uint8_t(p >> format.blueShift)});
    return shot;
}

std::string screenshotPath(const std::string& folder, std::time_t when, const std::string& extension) {
    const std::tm local = localTime(when);
    char stamp[32];
    // A four-digit year makes 17 characters, which fits with the closing null.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    const std::string base = folder + "/gourdfray-" + stamp;
    std::string path = base + extension;
    // The plain name counts as the first, so numbering starts at 2, placed before the extension.
    for (int n = 2; pathExists(path); ++n) path = base + "-" + std::to_string(n) + extension;
    return path;
}

}  // namespace gourdfray
