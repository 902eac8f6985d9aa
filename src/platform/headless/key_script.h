// Key scripts: the keys of a headless run, typed in order, with {Wait S}
// pauses between them, and the instants a recording of a real game keeps.
// The format is described in this folder's README.md.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"
#include "platform/headless/virtual_time.h"

namespace gourdfray {

// {KeyboardBreak}: Break as a real keyboard gives it (the game acts on it at
// once, wherever it waits), where {Break} is only a key.
inline constexpr std::uint8_t keyboardBreakCode = 1;

// The latest a script's time may reach, in seconds since the start (about
// 31 years): its {At} and {Shown}, and its pauses added up.
inline constexpr std::int64_t scriptLatestSeconds = 999'999'999;

// One step of a script, in the order written.
struct ScriptItem {
    enum class Kind : std::uint8_t {
        Key,       // a key typed
        Wait,      // {Wait S}: ticks pass before the next key
        At,        // {At S}: the next key is taken at ticks since the start
        Shown,     // {Shown S}: after the program started, or the screen was
                   // shown scroll by scroll, the game's next clock reading
                   // is at ticks
        Check,     // {Check X}: the digest of the screen, and of the sound
                   // since the check before, at the next wait
        BreakAt,   // {BreakAt P S}: a real keyboard's Break acted on at the
                   // game's place P, at ticks
        Ended,     // {Ended N P S}: the game ended from outside with status
                   // N before its place P, at ticks
    };
    Kind kind = Kind::Key;
    Key key;                  // Key
    Ticks ticks = 0;          // Wait, At, Shown, BreakAt, Ended
    std::uint32_t digest = 0; // Check
    int line = 0, column = 0; // Check: where it is written, for the message
    std::uint64_t place = 0;  // BreakAt, Ended
    int status = 0;           // Ended
    friend bool operator==(const ScriptItem&, const ScriptItem&) = default;
};

// A parsed script, packed: a plain character key takes one byte, anything
// else a few, so that a script costs about its own size in memory.
class KeyScript {
public:
    std::optional<std::int32_t> startHundredths;  // {Start HH:MM:SS.hh}

    void add(const ScriptItem& item);
    void addKey(Key k) { add({ScriptItem::Kind::Key, k}); }
    // Room for `bytes` of packed items, so that adding never moves them.
    void reserve(std::size_t bytes) { packed_.reserve(bytes); }

    // The item at `offset` (0 is the first), and the offset after it in `next`;
    // nothing at the end.
    std::optional<ScriptItem> at(std::size_t offset, std::size_t& next) const;
    std::size_t size() const { return packed_.size(); }
    // Every item, unpacked (tests, small scripts).
    std::vector<ScriptItem> items() const;
    std::size_t bytesUsed() const { return packed_.capacity(); }

private:
    std::vector<std::uint8_t> packed_;
};

// Where a script is wrong: line and column count from 1, the column in
// characters, not bytes.
struct ScriptError {
    int line = 0;
    int column = 0;
    std::string what;
};

// Parses a whole script (UTF-8); on a fault returns nothing and fills `error`.
std::optional<KeyScript> parseKeyScript(std::string_view text, ScriptError& error);

// How a recording writes a key: as the script types it back (`{{` for `{`,
// a line end for Enter, names for keys that have one).
std::string scriptTextOf(Key k);
// A recording keeps instants to the millisecond: the last tick at or before
// `t` that a script's S reads back as exactly, and that S.
Ticks wholeMillisecondAtOrBefore(Ticks t);
std::string secondsText(Ticks wholeMillisecond);
// Any instant exactly, as a script's S reads it back: to the millisecond
// where that is exact, else to the nanosecond (which reads back as the same
// tick).
std::string exactSecondsText(Ticks t);
// The text of the directives a recording writes where the game ended.
std::string breakAtText(std::uint64_t place, Ticks at);
std::string endedText(int status, std::uint64_t place, Ticks at);
// How a recording writes any item but a check.
std::string scriptItemText(const ScriptItem& item);

// The digest {Check X} keeps: FNV-1a (32 bits) over the sound played since
// the check before (or the start), then the screen as it stands (glyphs,
// attributes and cursor). The sound is heard as it is queued: each record
// as its kind (0 tone, 1 rest, 2 gap), start in ticks (8 bytes), length in
// counts (4) and frequency (4), and each silencing as 3, its instant (8)
// and 8 zero bytes, every number little-endian. With no sound since the
// check before, the digest is the screen's alone (screenDigest).
class CheckDigest {
public:
    void heard(const SoundRecord& record);
    void heardSilence(Ticks at);
    // The digest of a wait on `screen`; the sound starts again from nothing.
    std::uint32_t take(const struct ConsoleState& screen);
    // The sound starts again from nothing, at a wait with no check.
    void restart();

private:
    void mix(std::uint64_t value, int bytes);
    std::uint32_t hash_ = 2'166'136'261u;
};
std::uint32_t screenDigest(const struct ConsoleState& screen);

// The sound on its way to `inner` (which may be null), heard by a digest.
class HeardSound final : public SoundOutput {
public:
    HeardSound(CheckDigest& digest, SoundOutput* inner) : digest_(digest), inner_(inner) {}
    void play(const SoundRecord& r) override {
        digest_.heard(r);
        if (inner_) inner_->play(r);
    }
    void silence(Ticks at) override {
        digest_.heardSilence(at);
        if (inner_) inner_->silence(at);
    }
    // The keyboard's bell is beside the schedule: no part of a check.
    void bell(Ticks at) override {
        if (inner_) inner_->bell(at);
    }

private:
    CheckDigest& digest_;
    SoundOutput* inner_;
};

// Plays a parsed script to the game: each key after its pauses and instants,
// which move the virtual time on; nothing once the script is used up. The
// script must outlive it: it is read in place, not copied.
class ScriptKeys final : public KeySource {
public:
    ScriptKeys(const KeyScript& script, VirtualTime& time);

    std::optional<Key> nextKey() override;
    // No key is left (pauses may be).
    bool exhausted() const;

    // The game is about to wait: a recorded {Check} there is compared with
    // the screen and the sound heard since the check before.
    void screenWaited(const struct ConsoleState& screen);
    // What the digest of a check hears: the run's sound goes through it.
    CheckDigest& digest() { return digest_; }
    // A Break or an ending from outside recorded in the middle of a show is
    // handed to the Console, to act at its place. After each key, and once
    // when the game begins (after resetConsole).
    void armPlaces();
    // Before the game ends as recorded from outside, its time moved on to
    // the recorded instant (a replay waits for it there).
    std::function<void()> onEnding;
    // Hears the script written again as it is played, every check made anew
    // from this run (--headless --record: an edited recording signed again).
    std::function<void(const std::string&)> rewrite;
    // The screen is about to scroll: a recorded {Shown} is the time the
    // game's next clock reading sees.
    void screenScrolling();

    // The first recorded check the replay did not match, if any.
    struct Mismatch {
        int line = 0, column = 0;
    };
    const std::optional<Mismatch>& firstMismatch() const { return mismatch_; }
    int mismatches() const { return mismatchCount_; }

private:
    std::optional<ScriptItem> peek() const;
    void skip();
    [[noreturn]] void endFromOutside(const ScriptItem& end);

    const KeyScript& script_;
    VirtualTime& time_;
    std::size_t next_ = 0;      // offset of the next item
    mutable std::size_t keyAhead_ = 0;  // no key lies before this offset
    bool endWaited_ = false;
    CheckDigest digest_;
    std::optional<Mismatch> mismatch_;
    int mismatchCount_ = 0;
};

}  // namespace gourdfray
