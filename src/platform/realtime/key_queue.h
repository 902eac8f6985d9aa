// Keys typed ahead in a real run wait here, in order, for the game. Every
// front end that reads a real keyboard (the terminal, the window) pushes what
// it decodes; the game's thread takes them one by one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "console/host.h"

namespace gourdfray {

// There is always a next key: a keyboard that goes away ends the program
// from the front end's side, never by running out here.
class KeyQueue final : public KeySource {
public:
    std::optional<Key> nextKey() override;
    // The next key if one comes by `deadline`; nothing after it.
    std::optional<Key> nextKeyBy(std::chrono::steady_clock::time_point deadline);
    void push(const std::vector<Key>& keys);

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Key> keys_;
};

}  // namespace gourdfray
