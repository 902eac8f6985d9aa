// A headless run: the game played from a key script on virtual time, its
// screens written to a dump. What tests stand on and what a user attaches
// to a bug report.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "console/console.h"
#include "console/host.h"
#include "platform/headless/key_script.h"
#include "platform/headless/virtual_time.h"
#include "platform/options.h"

namespace gourdfray {

// Reads and parses --keys, opens --dump and plays the game; returns the exit
// status. A script or dump file that is wrong is told on standard error
// before anything runs. The sound goes to the recordings that the options
// name (--wav, --sound-log), rendered from the virtual time line.
int runHeadless(const Options& options);

// The run itself on a parsed script: `game` (the game loop, or a part of it
// in tests) plays from a fresh console at the given time of day until the
// program ends; returns the exit status.
int playHeadless(const KeyScript& script, std::int32_t startHundredths, std::ostream& dump,
                 SoundOutput* sound, void (*game)());
// The same on a clock the caller made (its sound outputs run on it);
// `alsoShow` gets every dumped screen with its number. When the script runs
// out, `ranOut` (if given) gets the line that says where.
int playHeadless(const KeyScript& script, VirtualTime& time, std::ostream& dump,
                 SoundOutput* sound, void (*game)(),
                 const std::function<void(const ConsoleState&, int)>& alsoShow = {},
                 std::string* ranOut = nullptr);

}  // namespace gourdfray
