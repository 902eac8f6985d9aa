// The terminal's place in a Windows build that has no console front end:
// the game opens its window instead.
#include "platform/terminal/terminal.h"

#include <iostream>

namespace gourdfray {

bool haveTerminal() { return false; }

int runTerminal(const Options&, SoundOutput*, RealTime*, std::function<void(const SoundSetting&)>, RealRun*) {
    std::cerr << "gourdfray: this build cannot play in the console; without --terminal it opens its window\n";
    return 2;
}

std::optional<std::string> terminalCannotShowGame() { return "this build cannot play in the console"; }

}  // namespace gourdfray
