// The game's keys while the terminal is too small to show it: the game waits
// at its next key, the keys typed meanwhile wait in the queue (up to the
// type-ahead limit), and nothing is decided unseen; the game goes on when the
// terminal is large enough again. A Break is let through: it was meant.
#pragma once

#include <condition_variable>
#include <mutex>

#include "console/host.h"

namespace gourdfray {

class HeldKeys final : public KeySource {
public:
    explicit HeldKeys(KeySource& inner) : inner_(inner) {}

    void waiting(WaitKind kind) override { inner_.waiting(kind); }
    std::optional<Key> nextKey() override {
        {
            std::unique_lock lock(mutex_);
            shown_.wait(lock, [this] { return !tooSmall_ || breaks_ > 0; });
            if (breaks_ > 0) --breaks_;
        }
        return inner_.nextKey();
    }

    // From the thread that reads the terminal.
    void setTooSmall(bool tooSmall) {
        std::lock_guard lock(mutex_);
        tooSmall_ = tooSmall;
        shown_.notify_all();
    }
    void breakPressed() {
        std::lock_guard lock(mutex_);
        if (tooSmall_) ++breaks_;
        shown_.notify_all();
    }

private:
    KeySource& inner_;
    std::mutex mutex_;
    std::condition_variable shown_;
    bool tooSmall_ = false;
    int breaks_ = 0;
};

}  // namespace gourdfray
