// A run refused for one of its files leaves every file as it was: before any
// output is opened (and an earlier run's file emptied), each is tried
// without being changed.
#pragma once

#include <string>

#include "platform/options.h"

namespace gourdfray {

// The line that refuses the run ("gourdfray: cannot write the dump file
// FILE: reason"), as the opening of that output would say it, or empty when
// every output the options name can be written. A file that is there is
// opened for writing and closed, not emptied; one that is not is created
// and removed again. Devices and pipes are left for the opening itself:
// there is nothing in them to lose, and opening a pipe twice could end its
// reader.
std::string findUnwritableOutput(const Options& options);

}  // namespace gourdfray
