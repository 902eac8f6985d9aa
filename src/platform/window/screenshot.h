// Ctrl+F5 in the window: the picture as shown, saved as a PNG named by the
// date and time in the user's pictures folder.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/picture/palette.h"

namespace gourdfray {

struct ScreenshotImage {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
};

// The 720 x 400 picture as the screen shows it: at 4:3, 720 x 540, scaled as
// the window scales it; with `squarePixels` the picture as it is.
ScreenshotImage screenshotImage(const Rgb* picture, bool squarePixels);

// The XDG pictures folder: XDG_PICTURES_DIR, or the one user-dirs.dirs in
// the XDG config folder names; the current folder when there is none or it
// does not exist, named in full. `variable` reads the environment (nullptr:
// not set).
std::string picturesFolder(const char* (*variable)(const char*));
// The same for another of the XDG folders (XDG_VIDEOS_DIR), with a folder of
// the home folder (`inHome`, or nullptr) tried before the current one.
std::string userFolder(const char* xdgName, const char* inHome, const char* (*variable)(const char*));

// folder/gourdfray-YYYY-MM-DD-HHMMSS.png (or another `extension`) at this
// local time, with -2, -3 ... added when a file of that name is there already.
std::string screenshotPath(const std::string& folder, std::time_t when, const std::string& extension = ".png");

}  // namespace gourdfray
