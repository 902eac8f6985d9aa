// The system's side of outside_ending.h: how signals (or, on Windows, the
// console's control events) are taken, and how the program ends by one.
// outside_signals.cpp takes POSIX signals on a thread of its own;
// outside_signals_windows.cpp takes the console's events.
#pragma once

namespace gourdfray {

// Ends the process as `signal` would, once every output is closed.
[[noreturn]] void endProcessBy(int signal);
// Ends the process now when the system is taking it away (Windows: the
// console closing, the user logging off); nothing otherwise.
void endIfSystemEnds();

}  // namespace gourdfray
