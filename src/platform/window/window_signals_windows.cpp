// The window's signals on Windows: the console's control events. Ctrl+C
// and Ctrl+Break in the console the game was started from are Break (as
// SIGINT); closing that console, logging off or shutting down end the game
// as closing the window does (as SIGTERM), its outputs whole, with status 0
// (endIfSignalled ends the program then, before Windows does).
// Windows runs the handler on a thread of its own, which is where the
// window's route is called from, as the POSIX signal thread does.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <mutex>

#include "platform/window/window_signals.h"

namespace gourdfray {

namespace {

std::mutex routeMutex;
std::function<void(int)> route;
int heldEnding = 0;  // asked for while no route was set
std::atomic<bool> closing{false};  // the console is closing, or the session ending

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
    closing.store(true);
    deliver(SIGTERM);
    // Windows ends the process when this returns from a close event, and
    // allows it about five seconds: the outputs are closed meanwhile, and
    // endIfSignalled ends the program with status 0 once they are.
    ::Sleep(5000);
    return TRUE;
}

}  // namespace

void blockSentSignals() {}

void unblockSentSignals() {}

void takeSentSignals() { ::SetConsoleCtrlHandler(onControl, TRUE); }

void routeSignals(std::function<void(int)> to) {
    std::lock_guard lock(routeMutex);
    route = std::move(to);
    if (route && heldEnding != 0) {
        route(heldEnding);
        heldEnding = 0;
    }
}

int endingStatus() { return 0; }

void endIfSignalled() {
    if (closing.load()) ::ExitProcess(0);
}

}  // namespace gourdfray
