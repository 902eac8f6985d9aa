/*
 * Blocks the sent signals and lets one detached thread take them with sigwaitinfo, passing each to
 * deliverSignal. Blocking must come first: new threads inherit the mask, and an unblocked signal
 * could act on its own instead of waiting to be taken.
 */
#include "platform/outside_signals.h"

#include <pthread.h>
#include <signal.h>

#include <mutex>
#include <thread>

#include "platform/outside_ending.h"
#include "platform/sent_signals.h"

namespace gourdfray {

namespace {

sigset_t sentSet() {
    sigset_t set;
    sigemptyset(&set);
    forEachSentSignal([&](int s) { sigaddset(&set, s); });
    return set;
}

// Filled by blockSentSignals, which must therefore run before unblockSentSignals restores it.
sigset_t maskBefore;
std::once_flag takerStarted;

}  // namespace

void blockSentSignals() {
    const sigset_t set = sentSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &maskBefore);
}

void unblockSentSignals() { ::pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr); }

void takeSentSignals() {
    std::call_once(takerStarted, [] {
        std::thread([] {
            const sigset_t set = sentSet();
            for (;;) {
                siginfo_t info;
                // A failed wait returns -1 and is simply tried again.
                if (const int s = ::sigwaitinfo(&set, &info); s > 0) deliverSignal(s);
            }
        }).detach();
    });
}

bool endsLikeClosing(int signal) { return signal == SIGTERM || signal == SIGHUP; }

void endProcessBy(int signal) { endNowBy(signal); }

void endIfSystemEnds() {}

}  // namespace gourdfray
