// Waiting for a thing the test cannot be told of (a pane's text, a window
// on the server, a file): asked again every few milliseconds until it holds
// or the limit, which is generous, runs out. The one place tests poll.
#pragma once

#include <chrono>
#include <thread>

namespace gourdfray::testing {

template <class Done>
bool waitUntil(const Done& done, std::chrono::milliseconds limit = std::chrono::seconds(60),
               std::chrono::milliseconds between = std::chrono::milliseconds(10)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(between);
    }
    return true;
}

}  // namespace gourdfray::testing
