// Whole games and battles on virtual time. Each key may first move the clock
// on to a moment at which the next rolls give chosen digits, and the run is
// kept as a journal of what the screen and the game state were whenever the
// game waited for a key or a line, or scrolled the window.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "support/fixture.h"

namespace gourdfray::testing {

struct Moment {
    enum Kind { KeyWait, LineWait, Scroll, End } kind;
    ConsoleState screen;
    GameState game;
};

inline constexpr int anyDigit = -1;

// Steps the clock on a hundredth of a second at a time until the next
// rollDigit calls would give `digits`; roll is left as it was, so the game
// then draws exactly these digits itself. Rolls drawn at one moment are bound
// together through the generator's lowest byte, which the earlier draws of a
// game leave behind; for more than one digit the search picks that byte too.
inline void moveClockToDigits(VirtualTime& time, const std::vector<int>& digits) {
    constexpr Ticks oneHundredth = ticksPerSecond / 100 + 1;
    const std::int16_t roll = gameState.roll;
    const auto gives = [&](std::uint32_t generator) {
        console().generatorState = generator;
        bool match = true;
        for (int digit : digits) {
            rollDigit();
            if (digit != anyDigit && gameState.roll != digit) match = false;
        }
        console().generatorState = generator;
        gameState.roll = roll;
        return match;
    };
    const std::uint32_t generator = console().generatorState;
    for (int step = 0; step < 20'000; ++step) {
        if (gives(generator)) return;
        for (std::uint32_t low = 0; digits.size() > 1 && low < 256; ++low)
            if (gives((generator & ~0xFFu) | low)) return;
        time.advance(oneHundredth);
    }
    throw std::runtime_error("no moment on the clock gives these digits");
}

class JournalKeys final : public KeySource {
public:
    explicit JournalKeys(VirtualTime& time) : time_(time) {}

    std::optional<Key> nextKey() override {
        if (steps_.empty()) return std::nullopt;
        Step step = steps_.front();
        steps_.erase(steps_.begin());
        if (!step.digits.empty()) moveClockToDigits(time_, step.digits);
        return step.key;
    }
    void push(Key key, std::vector<int> digits = {}) { steps_.push_back({key, std::move(digits)}); }
    bool empty() const { return steps_.empty(); }

private:
    struct Step {
        Key key;
        std::vector<int> digits;
    };
    VirtualTime& time_;
    std::vector<Step> steps_;
};

class JournalDisplay final : public Display {
public:
    explicit JournalDisplay(std::vector<Moment>& journal) : journal_(journal) {}
    void waiting(WaitKind kind) override {
        const Moment::Kind k = kind == WaitKind::Key    ? Moment::KeyWait
                               : kind == WaitKind::Line ? Moment::LineWait
                                                        : Moment::End;
        journal_.push_back({k, snapshotConsole(), gameState});
    }
    void beforeScroll() override { journal_.push_back({Moment::Scroll, snapshotConsole(), gameState}); }

private:
    std::vector<Moment>& journal_;
};

class GameTest : public ConsoleTest {
protected:
    std::vector<Moment> journal;
    JournalKeys gameKeys{time};
    JournalDisplay gameDisplay{journal};

    void SetUp() override {
        ConsoleTest::SetUp();
        installHost({&gameKeys, &time, &gameDisplay, &sound});
    }

    static constexpr Key anyKey = Key::character(' ');

    // A line typed key by key and ended with Enter; the Enter may set the
    // digits that the rolls right after it give.
    void typeLine(std::string_view text, std::vector<int> digitsAfter = {}) {
        for (char ch : text) gameKeys.push(Key::character(static_cast<std::uint8_t>(ch)));
        gameKeys.push(Key::character(13), std::move(digitsAfter));
    }
    void pressKey(std::vector<int> digitsAfter = {}) { gameKeys.push(anyKey, std::move(digitsAfter)); }

    // Runs a stage; the status it ended the program with, or nothing when it
    // returned. Listed keys running out ends with 3.
    template <typename Stage>
    static std::optional<int> endStatus(Stage stage) {
        try {
            stage();
        } catch (const ProgramEnd& end) {
            return end.status;
        }
        return std::nullopt;
    }

    std::vector<const Moment*> keyMoments() const {
        std::vector<const Moment*> out;
        for (const Moment& m : journal)
            if (m.kind == Moment::KeyWait) out.push_back(&m);
        return out;
    }
    // The screen as it stood at key wait `index` (0 first); lines not counted.
    const ConsoleState& screenAtKey(std::size_t index) const { return keyMoments().at(index)->screen; }
    const GameState& gameAtKey(std::size_t index) const { return keyMoments().at(index)->game; }
};

}  // namespace gourdfray::testing
