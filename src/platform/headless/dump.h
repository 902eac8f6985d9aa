// The dump of a headless run: the whole screen, glyphs and attributes, each
// time the game waits for a key or a line and once when the program ends.
// The format is described in this folder's README.md.
#pragma once

#include <cstdint>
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
    // dumped: the end dump that follows shows that screen. The script also
    // hears of every wait and scroll, for the checks and instants a
    // recording holds.
    DumpDisplay(std::ostream& out, TimeSource& time, ScriptKeys* keys = nullptr)
        : out_(out), time_(time), keys_(keys) {}

    void waiting(WaitKind kind) override;
    void beforeScroll() override;
    int screensWritten() const { return written_; }

private:
    std::ostream& out_;
    TimeSource& time_;
    ScriptKeys* keys_;
    int written_ = 0;
};

}  // namespace gourdfray
