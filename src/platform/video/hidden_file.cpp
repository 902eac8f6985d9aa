#include "platform/video/hidden_file.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/sent_signals.h"

namespace gourdfray {

namespace {

// The hidden file being written, for a signal that ends the program in the
// middle of a video: its handler removes it, then ends the program as the
// signal would have (only where the signal had no handler of its own).
char hiddenPath[4096];
struct sigaction beforeHidden[NSIG];
bool handledHidden[NSIG];

void removeHiddenAndEnd(int signal) {
    if (hiddenPath[0]) ::unlink(hiddenPath);
    endNowBy(signal);
}

}  // namespace

void watchHidden(const std::string& path) {
    if (path.size() >= sizeof hiddenPath) return;
    std::memcpy(hiddenPath, path.c_str(), path.size() + 1);
    forEachSentSignal([](int s) {
        struct sigaction was{};
        if (::sigaction(s, nullptr, &was) != 0 || was.sa_handler != SIG_DFL || (was.sa_flags & SA_SIGINFO)) return;
        struct sigaction now{};
        now.sa_handler = removeHiddenAndEnd;
        sigemptyset(&now.sa_mask);
        if (::sigaction(s, &now, &beforeHidden[s]) == 0) handledHidden[s] = true;
    });
}

void unwatchHidden() {
    forEachSentSignal([](int s) {
        if (!handledHidden[s]) return;
        ::sigaction(s, &beforeHidden[s], nullptr);
        handledHidden[s] = false;
    });
    hiddenPath[0] = 0;
}

}  // namespace gourdfray
