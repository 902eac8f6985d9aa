// The console's control events stand for the signals sent from outside.
// Ctrl+C and Ctrl+Break in the console the game was started from are Break
// (as SIGINT); closing that console, logging off or shutting down end the
// game as closing the window does (as SIGTERM), its outputs whole. Windows
// runs the handler on a thread of its own, which is where the front end's
// route is called from, as the POSIX signal thread does; and it ends the
// process when the handler returns from a closing event, so the handler
// holds it until endIfSignalled ends it, once every output is closed (or
// until Windows' own limit of a few seconds runs out).
#include <windows.h>

#include <atomic>
#include <csignal>
#include <mutex>

#include "platform/outside_ending.h"
#include "platform/outside_signals.h"

namespace gourdfray {

namespace {

std::once_flag handlerSet;
std::atomic<bool> closing{false};

BOOL WINAPI onControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: deliverSignal(SIGINT); return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            closing.store(true);
            deliverSignal(SIGTERM);
            for (;;) ::Sleep(INFINITE);
        default: return FALSE;
    }
}

}  // namespace

// No signal reaches another thread: nothing to block.
void blockSentSignals() {}

void unblockSentSignals() {}

void takeSentSignals() {
    std::call_once(handlerSet, [] { ::SetConsoleCtrlHandler(onControl, TRUE); });
}

bool endsLikeClosing(int signal) { return signal == SIGTERM; }

void endProcessBy(int signal) { ::ExitProcess(UINT(128 + signal)); }

// The console has closed: the game ended as a closed window ends it, with
// status 0, before Windows ends the process itself.
void endIfSystemEnds() {
    if (closing.load()) ::ExitProcess(0);
}

}  // namespace gourdfray
