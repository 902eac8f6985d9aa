// The dump of a headless run: the whole screen, glyphs and attributes, each
// time the game waits for a key or a line and once when the program ends.
// The format is described in this folder's README.md.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "console/console.h"

namespace gourdfray {

class ScriptKeys;

// HH:MM:SS.hh
std::string timeOfDayText(std::int32_t hundredths);

// One screen of the dump, its blank line included.
std::string dumpScreen(const ConsoleState& screen, int number, WaitKind kind,
                       std::int32_t timeOfDayHundredths);

class DumpDisplay final : public Display {
public:
    // With `keys`, a wait that no key of the script is left for is not
    // dumped: the end dump that follows shows that screen.
    DumpDisplay(std::ostream& out, TimeSource& time, const ScriptKeys* keys = nullptr)
        : out_(out), time_(time), keys_(keys) {}

    void waiting(WaitKind kind) override;
    int screensWritten() const { return written_; }
    // Called with every screen dumped and its number (--png).
    void alsoShow(std::function<void(const ConsoleState&, int)> show) { alsoShow_ = std::move(show); }

private:
    std::ostream& out_;
    TimeSource& time_;
    const ScriptKeys* keys_;
    int written_ = 0;
    std::function<void(const ConsoleState&, int)> alsoShow_;
};

}  // namespace gourdfray
