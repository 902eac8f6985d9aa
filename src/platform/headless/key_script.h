// Key scripts: the keys of a headless run, typed in order, with {Wait S}
// pauses between them, and the instants a recording of a real game keeps.
// The format is described in this folder's README.md.
#pragma once

#include <cstdint>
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
        Check,     // {Check X}: the digest of the screen at the next wait
    };
    Kind kind = Kind::Key;
    Key key;                  // Key
    Ticks ticks = 0;          // Wait, At, Shown
    std::uint32_t digest = 0; // Check
    int line = 0, column = 0; // Check: where it is written, for the message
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
// The digest {Check X} keeps of a screen: glyphs, attributes and cursor.
std::uint32_t screenDigest(const struct ConsoleState& screen);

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
    // the screen.
    void screenWaited(const struct ConsoleState& screen);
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

    const KeyScript& script_;
    VirtualTime& time_;
    std::size_t next_ = 0;      // offset of the next item
    mutable std::size_t keyAhead_ = 0;  // no key lies before this offset
    bool endWaited_ = false;
    bool scrollArmed_ = false;  // a {Shown} was taken for the next reading
    std::optional<Mismatch> mismatch_;
    int mismatchCount_ = 0;
};

}  // namespace gourdfray
