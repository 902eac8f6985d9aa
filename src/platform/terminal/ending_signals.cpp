#include "platform/terminal/ending_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/sent_signals.h"

namespace gourdfray {

namespace {

// Besides those sent from outside (sent_signals.h), the faults, which dump
// core.
constexpr int faultSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// The handler's whole world: plain data and lock-free atomics.
int handlerFd = -1;
termios handlerMode{};
struct RestoreBytes {
    char bytes[192];
    std::size_t length = 0;
};
RestoreBytes restoreCopies[2];
std::atomic<int> currentCopy{0};

std::atomic<void (*)(int)> endingHook{nullptr};
std::atomic<long long> waitDeadline{0};  // 0: none
std::atomic<bool> ending{false};
std::atomic<int> writesInFlight{0};
std::atomic<bool> restoring{false};
std::atomic<pid_t> restoringThread{0};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<pid_t>::is_always_lock_free);

// Milliseconds on the monotonic clock.
long long nowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Writes what the terminal takes before `deadline`; never blocks past it.
void writeBefore(int fd, const char* data, std::size_t size, long long deadline) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return;  // the terminal is gone
        const long long left = deadline - nowMs();
        if (left <= 0) return;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min(left, 50LL)));
    }
}

bool isFault(int signal) {
    for (int s : faultSignals)
        if (s == signal) return true;
    return false;
}

void endBySignal(int signal) {
    const int savedErrno = errno;
    const pid_t thread = ::gettid();
    if (restoring.exchange(true)) {
        // Another signal is putting the terminal right, and ends the program.
        // A fault in the handler itself ends it at once; a fault elsewhere
        // cannot be returned to, so it waits for that ending.
        if (restoringThread.load() == thread) endNowBy(signal);
        if (isFault(signal)) {
            for (int i = 0; i < 200; ++i) ::poll(nullptr, 0, 10);
            endNowBy(signal);
        }
        errno = savedErrno;
        return;
    }
    restoringThread.store(thread);
    if (void (*hook)(int) = endingHook.load(); hook && !isFault(signal)) hook(signal);
    const long long start = nowMs();
    ending.store(true);
    // A frame being written is let finish, so that our bytes do not land in
    // the middle of its sequences; a write that blocks is not waited for.
    while (writesInFlight.load() > 0 && nowMs() - start < 100) ::poll(nullptr, 0, 1);
    const RestoreBytes& r = restoreCopies[currentCopy.load()];
    // CAN first: it cuts short a sequence that a frame left unfinished.
    writeBefore(handlerFd, "\x18", 1, start + 750);
    writeBefore(handlerFd, r.bytes, r.length, start + 750);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &handlerMode);
    endNowBy(signal);
}

}  // namespace

void endTerminalNowBy(int signal) {
    endBySignal(signal);
    endNowBy(signal);
}

void waitForTerminalAtMost(int ms) {
    long long none = 0;
    waitDeadline.compare_exchange_strong(none, nowMs() + ms);
}

bool terminalWaitOver() {
    const long long deadline = waitDeadline.load();
    return deadline != 0 && nowMs() >= deadline;
}

void catchEndingSignals(int outputFd, const termios& savedMode) {
    handlerFd = outputFd;
    handlerMode = savedMode;
    ending.store(false);
    restoring.store(false);
    struct sigaction a {};
    a.sa_handler = endBySignal;
    // Nothing else interrupts the handler on its thread but a fault in the
    // handler itself.
    sigfillset(&a.sa_mask);
    for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigdelset(&a.sa_mask, fault);
    // A second signal from outside, while the first is at work, finds the
    // handler still there and leaves the ending to the first.
    a.sa_flags = 0;
    forEachSentSignal([&](int s) { ::sigaction(s, &a, nullptr); });
    // A fault inside the handler ends the program at once.
    a.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int s : faultSignals) ::sigaction(s, &a, nullptr);
}

void releaseEndingSignals() {
    forEachSentSignal([](int s) { ::signal(s, SIG_DFL); });
    for (int s : faultSignals) ::signal(s, SIG_DFL);
}

void onEndingSignal(void (*hook)(int signal)) { endingHook.store(hook); }

void setRestoreBytes(std::string_view bytes) {
    const int next = 1 - currentCopy.load();
    RestoreBytes& r = restoreCopies[next];
    r.length = std::min(bytes.size(), sizeof r.bytes);
    std::memcpy(r.bytes, bytes.data(), r.length);
    currentCopy.store(next);
}

bool beginTerminalWrite() {
    writesInFlight.fetch_add(1);
    if (!ending.load()) return true;
    writesInFlight.fetch_sub(1);
    return false;
}

void endTerminalWrite() { writesInFlight.fetch_sub(1); }

int openTerminalOutput() {
    char name[256];
    if (::ttyname_r(STDOUT_FILENO, name, sizeof name) == 0) {
        const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) return fd;
    }
    return STDOUT_FILENO;
}

}  // namespace gourdfray
