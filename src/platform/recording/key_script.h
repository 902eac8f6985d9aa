// Key scripts: the keys of a headless run, typed in order, with {Wait S}
// pauses between them, and the instants a recording of a real game keeps.
// This is the script held in memory; the format is described in
// platform/headless/README.md.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/host.h"

namespace gourdfray {

// {KeyboardBreak}: Break as a real keyboard gives it (the game acts on it at
// once, wherever it waits), where {Break} is only a key.
inline constexpr std::uint8_t keyboardBreakCode = 1;

// The latest a script's time may reach, in seconds since the start (about
// 31 years): its {At} and {Shown}, and its pauses added up.
inline constexpr std::int64_t scriptLatestSeconds = 999'999'999;

// The longest pause one {Wait} may ask for: a whole day. An instant of a
// recording may lie much later: a game can stand at a prompt for weeks. The
// script's time, its pauses added up, stays within the latest instant too,
// so that nothing worked out from a time (samples, nanoseconds, the time
// of day) can overflow.
inline constexpr std::int64_t longestWaitSeconds = 24 * 60 * 60;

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

// How far the script's own pauses and instants take the time, in ticks from
// the start: the least a run of it lasts (its sound may take longer).
Ticks scriptTimeOf(const KeyScript& script);

}  // namespace gourdfray
