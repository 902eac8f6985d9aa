// The window's signals on Windows: the console's control events. Ctrl+C
// and Ctrl+Break in the console the game was started from are Break (as
// SIGINT); closing that console, logging off or shutting down end the game
// as closing the window does (as SIGTERM), its outputs whole, with status 0.
// Windows runs the handler on a thread of its own, which is where the
// window's route is called from, as the POSIX signal thread does.
#include <windows.h>

#include <csignal>
#include <mutex>

#include "platform/window/window_signals.h"

namespace gourdfray {

namespace {

std::mutex routeMutex;
std::function<void(int)> route;
int heldEnding = 0;  // asked for while no route was set
bool taking = false;

void deliver(int signal) {
    std::lock_guard lock(routeMutex);
    if (route) route(signal);
    else if (signal != SIGINT && heldEnding == 0) heldEnding = signal;
}

BOOL WINAPI onControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        deliver(SIGINT);
        return TRUE;
    }
    deliver(SIGTERM);
    // Windows ends the process when this returns from a close event: give
    // the game the few seconds it allows to close its outputs.
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard lock(routeMutex);
            if (!taking) break;
        }
        ::Sleep(50);
    }
    return TRUE;
}

}  // namespace

void blockSentSignals() {}

void unblockSentSignals() {}

void takeSentSignals() {
    {
        std::lock_guard lock(routeMutex);
        taking = true;
    }
    ::SetConsoleCtrlHandler(onControl, TRUE);
}

void routeSignals(std::function<void(int)> to) {
    std::lock_guard lock(routeMutex);
    route = std::move(to);
    if (route && heldEnding != 0) {
        route(heldEnding);
        heldEnding = 0;
    }
    // The game has let go of its outputs: a close event may end the process.
    if (!route) taking = false;
}

int endingStatus() { return 0; }

void endIfSignalled() {}

}  // namespace gourdfray
