// The signals that end a process by default when sent from outside (TERM,
// HUP, INT, QUIT, USR1, ALRM, ..., and the real-time ones), for every front
// end that puts something right before it ends: SIGPIPE is ignored by the
// whole program, SIGKILL and SIGSTOP cannot be caught, and the faults
// (SEGV, ABRT, ...) are no signal from outside.
#pragma once

#include <signal.h>
#include <unistd.h>

namespace gourdfray {

inline constexpr int sentSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,
                                      SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR, SIGSTKFLT, SIGIO};

// Each of them, the real-time ones included (their numbers are known at run time).
template <typename F>
void forEachSentSignal(F f) {
    for (int s : sentSignals) f(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
}

// Ends the process by `signal`, with its default action, so that whoever
// started it sees how it ended.
[[noreturn]] inline void endNowBy(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // A signal whose default we could not get back to (none should be).
    ::_exit(128 + signal);
}

}  // namespace gourdfray
