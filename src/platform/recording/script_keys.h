// The key source that plays a parsed script to the game on virtual time.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "console/host.h"
#include "platform/recording/check_digest.h"
#include "platform/recording/key_script.h"
#include "platform/recording/virtual_time.h"

namespace gourdfray {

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
    // The game ended at a recorded {Ended}, not for want of keys.
    bool endedAsRecorded() const { return endedAsRecorded_; }

private:
    std::optional<ScriptItem> peek() const;
    void skip();
    // `ahead`: not yet read (acted on at its place, not at a wait).
    [[noreturn]] void endFromOutside(const ScriptItem& end, bool ahead);
    // Text for `rewrite`; what comes before it is set (the start's {Shown})
    // waits for it.
    void written(const std::string& text);

    const KeyScript& script_;
    VirtualTime& time_;
    std::size_t next_ = 0;      // offset of the next item
    mutable std::size_t keyAhead_ = 0;  // no key lies before this offset
    bool endWaited_ = false;
    CheckDigest digest_;
    std::optional<Mismatch> mismatch_;
    int mismatchCount_ = 0;
    bool endedAsRecorded_ = false;
    std::string unwritten_;
};

}  // namespace gourdfray
