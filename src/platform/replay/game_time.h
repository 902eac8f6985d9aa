// The clock the game reads in a real run, made so that a recording can give
// a headless run the very same readings.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "console/host.h"
#include "platform/recording/virtual_time.h"

namespace gourdfray {

// It moves as a headless run's virtual time does, to the instant each wait
// for sound ends (after sleeping until it on the steady clock), and takes the
// steady clock's reading only where the game waited for something else: as a
// key is handed over, at the game's first reading, and at the first reading
// after the screen was shown scroll by scroll (the banner). Those instants, to the millisecond, are all
// a recording has to keep; the time of day is the start's plus the time
// gone by, as in a headless run.
class GameTime final : public TimeSource {
public:
    GameTime(TimeSource& steady, std::int32_t startHundredths)
        : steady_(steady), time_(startHundredths), start_(startHundredths) {}

    Ticks now() override;
    void sleepUntil(Ticks t) override;
    std::int32_t timeOfDayHundredths() override;

    // A key is being handed to the game: its instant.
    Ticks keyTaken();
    // The game waited for the screen to be shown before a scroll.
    void screenShown() { screenShown_ = true; }
    // Hears each instant taken after the screen was shown.
    std::function<void(Ticks)> onScreenInstant;

    std::int32_t startHundredths() const { return start_; }
    // The game's time as it last moved, without a reading of the steady
    // clock; from any thread, a signal's handler included.
    Ticks elapsed() const { return elapsed_.load(std::memory_order_relaxed); }

private:
    void catchUp();
    void moveTo(Ticks t) {
        time_.moveTo(t);
        elapsed_.store(time_.now(), std::memory_order_relaxed);
    }

    TimeSource& steady_;
    VirtualTime time_;
    std::atomic<Ticks> elapsed_{0};
    std::int32_t start_;
    // The program's start-up is a wait of its own (the terminal, the audio
    // device): the game's first reading takes the steady clock too.
    bool screenShown_ = true;
};

}  // namespace gourdfray
