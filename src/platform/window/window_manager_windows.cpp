// On Windows the desktop itself gives every window full screen.
#include "platform/window/full_screen.h"

namespace gourdfray {

bool windowManagerGivesFullScreen(SDL_Window*) { return true; }

}  // namespace gourdfray
