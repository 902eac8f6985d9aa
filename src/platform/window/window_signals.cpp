#include "platform/window/window_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/sent_signals.h"

namespace gourdfray {

namespace {

// TERM and HUP end the game as closing the window does; the others (but
// INT, which is Break) end the program by the same signal.
constexpr bool endsLikeClosing(int signal) { return signal == SIGTERM || signal == SIGHUP; }

sigset_t sentSet() {
    sigset_t set;
    sigemptyset(&set);
    forEachSentSignal([&](int s) { sigaddset(&set, s); });
    return set;
}

sigset_t maskBefore;
std::mutex routeMutex;
std::function<void(int)> route;
int heldEnding = 0;  // asked for while no route was set
std::atomic<int> endingBy{0};

void deliver(int signal) {
    if (signal != SIGINT && !endsLikeClosing(signal)) {
        int none = 0;
        // Only the first one sticks: the exchange fails once the value is nonzero.
        endingBy.compare_exchange_strong(none, signal);
    }
    // Held through the call, so once routeSignals returns the old route is no longer running; a
    // route must not call routeSignals itself.
    std::lock_guard lock(routeMutex);
    if (route) route(signal);
    else if (signal != SIGINT && heldEnding == 0) heldEnding = signal;
}

}  // namespace

void blockSentSignals() {
    const sigset_t set = sentSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &maskBefore);
}

void unblockSentSignals() { ::pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr); }

void takeSentSignals() {
    std::thread([] {
        const sigset_t set = sentSet();
        for (;;) {
            siginfo_t info;
            if (const int s = ::sigwaitinfo(&set, &info); s > 0) deliver(s);
        }
    }).detach();
}

void routeSignals(std::function<void(int)> to) {
    std::lock_guard lock(routeMutex);
    route = std::move(to);
    if (route && heldEnding != 0) {
        // Runs on the caller's thread, not the signal thread.
        route(heldEnding);
        heldEnding = 0;
    }
}

int endingStatus() {
    const int s = endingBy.load();
    // Signal 3 gives 131; TERM and HUP are never stored, so they give 0.
    return s == 0 ? 0 : 128 + s;
}

void endIfSignalled() {
    if (const int s = endingBy.load(); s != 0) endNowBy(s);
}

}  // namespace gourdfray
