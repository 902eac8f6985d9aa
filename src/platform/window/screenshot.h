// Ctrl+F5 in the window: the picture as shown, saved as a PNG named by the
// date and time in the user's pictures folder.
#pragma once

#include <ctime>
#include <string>

namespace gourdfray {

// The XDG pictures folder: XDG_PICTURES_DIR, or the one user-dirs.dirs in
// the XDG config folder names; the current folder when there is none or it
// does not exist. `variable` reads the environment (nullptr: not set).
std::string picturesFolder(const char* (*variable)(const char*));

// folder/gourdfray-YYYY-MM-DD-HHMMSS.png at this local time, with -2, -3 ...
// added when a file of that name is there already.
std::string screenshotPath(const std::string& folder, std::time_t when);

}  // namespace gourdfray
