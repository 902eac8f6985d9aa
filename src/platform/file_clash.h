// One file cannot be two of a run's files: the key script, the dump, the
// WAV, the sound log, the recording, the replay and the video are told
// apart by device and inode before anything is written, and none of them
// may be a picture that --png DIR writes or replaces.
#pragma once

#include <string>

#include "platform/options.h"
// isNullDevice: the null device keeps nothing, so silence need not be
// written there, and what goes there needs no bound.
#include "platform/system/system.h"

namespace gourdfray {

// The line that refuses the run ("gourdfray: --dump out and --wav out are
// the same file; ..."), or empty when every file the options name is one of
// its own. Standard input counts for --keys -, and in a headless run
// standard output for the dump that goes there. Character devices
// (/dev/null, a terminal) take any number of writers and never clash; two
// inputs may be one file. A file yet to be created is known by its folder
// and name.
std::string findFileClash(const Options& options);

}  // namespace gourdfray
