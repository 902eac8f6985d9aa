// Whole games and battles on virtual time. Each key may first move the clock
// on to a moment at which the next rolls give chosen digits, and the run is
// kept as a journal of what the screen and the game state were whenever the
// game waited for a key or a line, showed a scroll of the window, or sounded.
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
    enum Kind { KeyWait, LineWait, Scroll, Sound, End } kind;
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

class RollingKeys final : public KeySource {
public:
    explicit RollingKeys(VirtualTime& time) : time_(time) {}

    std::optional<Key> nextKey() override {
        if (steps_.empty()) return std::nullopt;
        Step step = steps_.front();
        steps_.erase(steps_.begin());
        if (!step.digits.empty()) moveClockToDigits(time_, step.digits);
        return step.key;
    }
    void push(Key key, std::vector<int> digits = {}) { steps_.push_back({key, std::move(digits)}); }
    bool empty() const { return steps_.empty(); }
    void clear() { steps_.clear(); }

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

// The sound on its way to the fixture's, each record noted in the journal
// with the screen that stands while it sounds.
class JournalSound final : public SoundOutput {
public:
    JournalSound(std::vector<Moment>& journal, SoundOutput& inner) : journal_(journal), inner_(inner) {}
    void play(const SoundRecord& r) override {
        journal_.push_back({Moment::Sound, snapshotConsole(), gameState});
        inner_.play(r);
    }
    void silence(Ticks at) override { inner_.silence(at); }

private:
    std::vector<Moment>& journal_;
    SoundOutput& inner_;
};

// clang-format off
// The words the superpower banners repeat.
inline constexpr std::string_view bannerWords[] = {
    "SUGARLIPS! ",  "WATERNOSE! ",   " FLATULENCE! ",       "THIRD EYE! ",
    "VAMPIRISM! ",  "LAVA BREATH! ", "ATTRACTIVENESS! ",    "FROG TONGUE! ",
    " WEIRD  BIRTHMARK! ",           "SPACE-AGE  GLASSES! ", "EVIL  POWER! ",
};
// clang-format on
inline constexpr std::string_view oracleScene = "oracle";

// What the screen showed: a banner word when a banner filled its first row,
// "oracle" when the oracle's scene stood finished (scrolled up a row), else
// nothing.
inline std::string_view sceneAt(const ConsoleState& s) {
    const auto text = [&](int row, int column, std::size_t length) {
        std::string out;
        for (std::size_t i = 0; i < length; ++i) out += static_cast<char>(s.cell(row, column + int(i)).glyph);
        return out;
    };
    if (text(2, 66, 6) == "\xDC\xDB\xDB\xDB\xDB\xDC" && s.cell(2, 66).attribute == makeAttribute(15, 1) &&
        text(23, 1, 14) == std::string(14, '\xB0'))
        return oracleScene;
    for (std::string_view word : bannerWords)
        if (text(1, 1, word.size()) == word) return word;
    return {};
}

class GameTest : public ConsoleTest {
protected:
    std::vector<Moment> journal;
    RollingKeys gameKeys{time};
    JournalDisplay gameDisplay{journal};
    JournalSound gameSound{journal, sound};

    void SetUp() override {
        ConsoleTest::SetUp();
        installHost({&gameKeys, &time, &gameDisplay, &gameSound});
    }

    // A fresh run inside one test, for tables of whole runs.
    void restart() {
        SetUp();
        journal.clear();
        sound.records.clear();
        gameKeys.clear();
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

    // Where in the journal key wait `index` (0 first) stands.
    std::size_t keyWaitAt(std::size_t index) const {
        for (std::size_t i = 0; i < journal.size(); ++i)
            if (journal[i].kind == Moment::KeyWait && index-- == 0) return i;
        throw std::out_of_range("no such key wait");
    }
    // The banners and oracle scenes shown between two places in the journal,
    // each once however long it stood: a banner scrolls many times, the
    // oracle's scene stands through its motif.
    std::vector<std::string_view> scenesBetween(std::size_t from, std::size_t to) const {
        std::vector<std::string_view> out;
        std::string_view last;
        for (std::size_t i = from; i < to && i < journal.size(); ++i) {
            const Moment& m = journal[i];
            const std::string_view scene =
                m.kind == Moment::Scroll || m.kind == Moment::Sound ? sceneAt(m.screen) : std::string_view{};
            if (!scene.empty() && scene != last) out.push_back(scene);
            last = scene;
        }
        return out;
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
