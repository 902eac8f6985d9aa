// On Windows the desktop itself gives every window full screen, and SDL's
// video needs nothing of the environment to come up quickly.
#include "platform/window/full_screen.h"
#include "platform/window/quick_start.h"

namespace gourdfray {

bool windowManagerGivesFullScreen(SDL_Window*) { return true; }

void prepareWindowEnvironment() {}

}  // namespace gourdfray
