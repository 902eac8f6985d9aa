// A Windows window is SDL's from the start: its video starts in no time.
#include "platform/window/x11_first_window.h"

namespace gourdfray {

bool openFirstWindow(const FirstWindowAsk&, WindowSize&) { return false; }
bool firstWindowOpen() { return false; }
void showFirstPicture(const std::function<void(std::uint32_t*, int, int, int, const PixelFormat32&)>&) {}
const void* firstWindowHandle() { return nullptr; }
void handFirstWindowTo(SDL_Window*) {}
int firstWindowFd() { return -1; }
bool firstWindowAskedToClose(bool) { return false; }
void closeFirstWindow(bool) {}

}  // namespace gourdfray
