// Time for headless runs and tests: it starts at 0 and moves only when the
// game sleeps until a sound event (or a key script says {Wait S}).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "console/host.h"

namespace gourdfray {

inline constexpr std::int32_t hundredthsPerDay = 24 * 60 * 60 * 100;

class VirtualTime final : public TimeSource {
public:
    explicit VirtualTime(std::int32_t startHundredths = 0) : start_(startHundredths) {}

    Ticks now() override {
        takeArmed();
        return now_;
    }
    void sleepUntil(Ticks t) override {
        takeArmed();
        moveTo(t);
    }
    // The start time plus the time gone by, cut to hundredths, past
    // midnight starting again at 0.
    std::int32_t timeOfDayHundredths() override {
        takeArmed();
        // Whole days drop out first, so that a script with a great many
        // {Wait 86400} cannot overflow the product.
        constexpr Ticks ticksPerDay = ticksPerSecond * 86'400;
        const std::int64_t elapsed = now_ % ticksPerDay * 100 / ticksPerSecond;
        return static_cast<std::int32_t>((start_ + elapsed) % hundredthsPerDay);
    }
    void advance(Ticks by) { now_ += by; }
    // Where the time stands, without taking a reading (a reading may first
    // move it on, see moveToAtNextReading).
    Ticks current() const { return now_; }
    // On to `t`, never back.
    void moveTo(Ticks t) {
        if (t > now_) now_ = t;
    }
    // The next reading, whatever it is, sees the time moved on to `t` first
    // (nothing: no longer).
    void moveToAtNextReading(std::optional<Ticks> t) { armed_ = t; }
    bool armed() const { return armed_.has_value(); }
    // The time of day at 0, for a script that says where it starts.
    void startAt(std::int32_t startHundredths) { start_ = startHundredths; }

private:
    void takeArmed() {
        if (armed_) moveTo(*armed_);
        armed_.reset();
    }

    std::int32_t start_;
    Ticks now_ = 0;
    std::optional<Ticks> armed_;
};

// Keys handed over in advance; runs out when the list is used up.
class ListedKeys final : public KeySource {
public:
    std::optional<Key> nextKey() override {
        if (keys_.empty()) return std::nullopt;
        Key k = keys_.front();
        keys_.pop_front();
        return k;
    }
    void push(Key k) { keys_.push_back(k); }
    bool empty() const { return keys_.empty(); }

private:
    std::deque<Key> keys_;
};

}  // namespace gourdfray
