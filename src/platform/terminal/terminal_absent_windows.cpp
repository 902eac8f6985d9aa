// The terminal's place in a Windows build that has no console front end:
// the game opens its window instead.
#include "platform/terminal/terminal.h"

namespace gourdfray {

bool haveTerminal() { return false; }

int runTerminal(const Options&, SoundOutput*, RealTime*, std::function<void(const SoundSetting&)>, RealRun*) {
    return 2;
}

std::optional<std::string> terminalCannotShowGame() { return "this build plays in its window"; }

}  // namespace gourdfray
