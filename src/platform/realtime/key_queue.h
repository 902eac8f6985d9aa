// Keys typed ahead in a real run wait here, in order, for the game. Every
// front end that reads a real keyboard (the terminal, the window) pushes what
// it decodes; the game's thread takes them one by one. What a PC keyboard
// did for the game happens here, once for every front end: Break is acted on
// the moment it is pressed, at most 15 keys wait (the BIOS buffer), and the
// front end's own keys never reach the game.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "console/host.h"

namespace gourdfray {

// As many keys as the PC's keyboard buffer held; the next one beeps.
inline constexpr std::size_t typeAheadKeys = 15;

struct KeyQueueHooks {
    // A key for the front end itself (the sound keys): true when it took it.
    std::function<bool(const Key&)> frontEndKey;
    // A key was dropped because the buffer was full.
    std::function<void()> bell;
};

// There is always a next key: a keyboard that goes away ends the program
// from the front end's side, never by running out here.
class KeyQueue final : public KeySource {
public:
    // Without typeAhead (--no-type-ahead) a key pressed while the game is
    // not waiting for one is dropped.
    explicit KeyQueue(bool typeAhead = true, KeyQueueHooks hooks = {});
    ~KeyQueue() override;
    KeyQueue(const KeyQueue&) = delete;
    KeyQueue& operator=(const KeyQueue&) = delete;

    std::optional<Key> nextKey() override;
    // The next key if one comes by `deadline` (Break, if one was pressed);
    // nothing after it.
    std::optional<Key> nextKeyBy(std::chrono::steady_clock::time_point deadline);
    void waiting(WaitKind kind) override;

    // Keys as they were pressed, from the thread that reads the keyboard.
    // Ctrl+C and Ctrl+Break are Break: the keys waiting are forgotten and
    // the game stops at its next print, tone or wait.
    void push(const std::vector<Key>& keys);

    std::size_t waitingKeys();

    // A replay's keyboard: the game's keys come from the recording, so every
    // key pressed is dropped (the front end's own still work), and Break
    // calls `leave` instead of stopping the game.
    void onlyWatchForBreak(std::function<void()> leave);

private:
    enum class Open : std::uint8_t { No, OneKey, Line };

    const bool typeAhead_;
    const KeyQueueHooks hooks_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Key> keys_;
    Open open_ = Open::No;  // what the game waits for, for --no-type-ahead
    std::function<void()> leave_;  // watching a replay
};

// Break as the keyboards deliver it: Ctrl+C and Ctrl+Break.
constexpr bool isBreakKey(const Key& k) {
    return k.name == KeyName::Break || (k.name == KeyName::Char && k.code == 3);
}

}  // namespace gourdfray
