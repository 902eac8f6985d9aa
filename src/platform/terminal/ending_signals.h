// The terminal put right when a signal ends the game: every signal whose
// default ends the process, crashes included. The handler never waits on the
// presenter or on a terminal that has stopped reading: the bytes that undo
// our modes go out without blocking, for at most a second, and the program
// then ends by the same signal whether the terminal took them or not.
#pragma once

#include <termios.h>

#include <string_view>

namespace gourdfray {

// The handler's share of the work: the bytes that put the terminal back and
// the mode it had. `outputFd` should not block (see openTerminalOutput).
void catchEndingSignals(int outputFd, const termios& savedMode);
// Back to the defaults, once the terminal has been put back.
void releaseEndingSignals();
// Called first by the handler of a signal sent from outside (not a crash),
// with its number; async-signal-safe (a recording writes the ending).
void onEndingSignal(void (*hook)(int signal));
// What the handler writes, from then on (the picture's last row changes with
// the terminal's size).
void setRestoreBytes(std::string_view bytes);

// From any thread, for an ending that plain code carries out (a signal
// taken by outside_ending.h's thread): the recording's hook, the terminal
// put right without blocking, and the program ended by `signal`.
[[noreturn]] void endTerminalNowBy(int signal);
// The program is ending: a write to a terminal that has stopped reading
// waits for it at most `ms` more, and is then dropped.
void waitForTerminalAtMost(int ms);
// That time has passed.
bool terminalWaitOver();

// Every write of ours to the terminal goes between these: false once the
// program is ending, when nothing more may be written. The handler waits for
// a write in flight (a non-blocking one is short) before it writes its own.
bool beginTerminalWrite();
void endTerminalWrite();

// The terminal on standard output, opened again as a description of our own
// that does not block (the shell's stays as it was). Standard output itself
// when that cannot be done.
int openTerminalOutput();

}  // namespace gourdfray
