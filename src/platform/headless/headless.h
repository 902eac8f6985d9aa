// A headless run: the game played from a key script on virtual time, its
// screens written to a dump. What tests stand on and what a user attaches
// to a bug report.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "console/console.h"
#include "console/host.h"
#include "platform/recording/script_keys.h"
#include "platform/recording/virtual_time.h"
#include "platform/options.h"

namespace gourdfray {

// Reads and parses --keys, opens --dump and plays the game; returns the exit
// status. A script or dump file that is wrong is told on standard error
// before anything runs. The sound goes to the recordings that the options
// name (--wav, --sound-log), rendered from the virtual time line.
int runHeadless(const Options& options);

// `--share FILE`: prints the link that replays the recording in the page
// (at `--share-base`), after reading and parsing it as a replay would.
int runShare(const Options& options);

// The text of the script or recording at `path` ("-": standard input), or
// in the link or link's fragment `path` is when no file has that name;
// nothing on a fault, with `error` the line to show.
std::optional<std::string> readRecordingText(const std::string& path, std::string& error,
                                             const char* what = "the key script");

// Reads and parses the key script at `path` ("-": standard input, or a
// link as readRecordingText takes one); on a
// fault nothing, and `error` is the line to show: "cannot read the key
// script FILE: reason" (or what `what` calls it: "the recording") or
// "FILE:LINE:COLUMN: what is wrong".
std::optional<KeyScript> loadKeyScript(const std::string& path, std::string& error,
                                       const char* what = "the key script");

// The line that tells of recorded checks that failed, or empty.
std::string checksMessage(const std::string& path, const struct ScriptChecks& checks);

// What the checks of a recording found: the first that did not match the
// screen, and how many did not.
struct ScriptChecks {
    std::optional<ScriptKeys::Mismatch> first;
    int failed = 0;
};

// The run itself on a parsed script: `game` (the game loop, or a part of it
// in tests) plays from a fresh console at the given time of day (or the
// script's {Start}) until the program ends; returns the exit status.
int playHeadless(const KeyScript& script, std::int32_t startHundredths, std::ostream& dump,
                 SoundOutput* sound, void (*game)(), ScriptChecks* checks = nullptr);
// The same on a clock the caller made (its sound outputs run on it);
// `alsoShow` gets every dumped screen with its number. When the script runs
// out, `ranOut` (if given) gets the line that says where. `watch` (a video)
// may put itself between the game and the run's host.
int playHeadless(const KeyScript& script, VirtualTime& time, std::ostream& dump,
                 SoundOutput* sound, void (*game)(), ScriptChecks* checks = nullptr,
                 const std::function<bool(const ConsoleState&, int)>& alsoShow = {},
                 std::string* ranOut = nullptr, const std::function<void(const std::string&)>& rewrite = {},
                 const std::function<Host(const Host&)>& watch = {});

}  // namespace gourdfray
