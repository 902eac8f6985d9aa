// How a recording writes a script back as text.
#pragma once

#include <cstdint>
#include <string>

#include "console/host.h"
#include "platform/recording/key_script.h"

namespace gourdfray {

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

}  // namespace gourdfray
