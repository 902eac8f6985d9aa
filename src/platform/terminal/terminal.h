// Playing in the terminal gourdfray was started from: the default front end.
#pragma once

#include "console/host.h"
#include "platform/options.h"
#include "platform/realtime/real_time.h"
#include "platform/realtime/sound_keys.h"
#include "platform/replay/real_run.h"

#include <functional>
#include <optional>
#include <string>

namespace gourdfray {

// Standard input and output are both a terminal. When not, runTerminal
// says so on standard error and returns 2.
bool haveTerminal();

// Puts the terminal in raw mode, installs the host (the terminal's keys and
// presenter, `time` and `sound`), runs gameLoop until endProgram and puts
// the terminal back as it was, the last screen left standing. Returns the
// exit status: the game's (0), or 2 with a line on standard error when
// standard input or output is not a terminal. `sound` may be null (no
// sound, same pacing); with `time` null a clock of its own is used.
// Every signal whose default ends the process, crashes included, restores
// the terminal (within a second, even when it has stopped reading) and ends
// the program by that signal; SIGTSTP restores it and stops, SIGCONT takes
// it back and redraws. An exception out of the game restores it and goes on
// up. Ctrl+Z suspends as SIGTSTP does, and Ctrl+\ is Break as Ctrl+C is. The
// sound keys change the title and call `soundChanged` (the speaker's level).
// The picture stands centred on a terminal larger than 80 x 25. With `run`
// (a game recorded, replayed or plain, on the game's clock) the host is the
// one it makes around the terminal's keys and presenter, and `time` is the
// steady clock only.
int runTerminal(const Options& options, SoundOutput* sound = nullptr, RealTime* time = nullptr,
                std::function<void(const SoundSetting&)> soundChanged = {}, RealRun* run = nullptr);

// Why the game cannot be shown here, in one line: no terminal, a TERM that
// cannot address the cursor, a locale that is not UTF-8. Nothing when it can.
std::optional<std::string> terminalCannotShowGame();

}  // namespace gourdfray
