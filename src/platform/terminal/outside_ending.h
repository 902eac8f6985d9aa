// A game ended from outside its keyboard and screen (the Windows console
// closed, or gone): from any thread, the game ends at its next key, sleep or
// scroll as it does when the window is closed, with status 0, and a
// recording says where it ended.
#pragma once

#include <atomic>

#include "console/host.h"
#include "platform/realtime/key_queue.h"
#include "platform/replay/real_run.h"

namespace gourdfray {

class OutsideEnding {
public:
    // `keys` is woken with a key the game cannot use; `run` may be null.
    OutsideEnding(KeyQueue& keys, RealRun* run);
    OutsideEnding(const OutsideEnding&) = delete;
    OutsideEnding& operator=(const OutsideEnding&) = delete;

    // From any thread, any number of times: the first one counts.
    void endGame();
    bool asked() const { return asked_.load(); }

    // `inner`'s keys, clock and screen, with the ending looked at around
    // every wait (the Console sleeps in hundredths while a keyboard is
    // attached, so a sleep is cut short too). Valid while this lives.
    Host host(const Host& inner);

private:
    void endIfAsked();

    struct Keys final : KeySource {
        OutsideEnding* ending = nullptr;
        KeySource* inner = nullptr;
        std::optional<Key> nextKey() override;
        void waiting(WaitKind kind) override { inner->waiting(kind); }
    };
    struct Time final : TimeSource {
        OutsideEnding* ending = nullptr;
        TimeSource* inner = nullptr;
        Ticks now() override { return inner->now(); }
        void sleepUntil(Ticks t) override;
        std::int32_t timeOfDayHundredths() override { return inner->timeOfDayHundredths(); }
    };
    struct Screen final : Display {
        OutsideEnding* ending = nullptr;
        Display* inner = nullptr;
        void waiting(WaitKind kind) override { inner->waiting(kind); }
        void beforeScroll() override;
        void bell() override { inner->bell(); }
    };

    KeyQueue& queue_;
    RealRun* run_;
    std::atomic<bool> asked_{false};
    Keys keys_;
    Time time_;
    Screen screen_;
};

}  // namespace gourdfray
