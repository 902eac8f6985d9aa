// The hidden file a video is written to before it takes its name: removed
// by a signal that ends the program in the middle of it (hidden_file.cpp).
// On Windows no signal ends the program there (hidden_file_windows.cpp):
// the console's events end the run at its next wait, which removes it.
#pragma once

#include <string>

namespace gourdfray {

void watchHidden(const std::string& path);
void unwatchHidden();

}  // namespace gourdfray
