// Signals while the window plays. No handler runs in the middle of the
// game's work: the signals sent from outside are blocked in every thread and
// taken one by one by a thread of our own, which hands each to the window as
// plain code. SIGINT is Break; every other one ends the game as closing the
// window does, its outputs whole: TERM and HUP with status 0, the others by
// the same signal once the outputs are closed (endIfSignalled).
#pragma once

#include <signal.h>

#include <functional>

namespace gourdfray {

// On the main thread before any other thread starts (SDL's included), so
// that every thread has them blocked.
void blockSentSignals();
// Back as they were (the window could not open and the terminal plays).
void unblockSentSignals();
// Starts the thread that takes them; from then on each goes to `to`, on
// that thread, while one is set (routeSignals({}) holds them back again;
// an ending asked for meanwhile is handed on when the next one is set).
void takeSentSignals();
void routeSignals(std::function<void(int)> to);

// The status the program will end with: 0, or 128 + the signal it is to
// end by (what a recording writes as the game's ending).
int endingStatus();

// The signal that ended the game and that the program is to end by, once
// every output is closed: ends the program by it, or returns when there is
// none.
void endIfSignalled();

}  // namespace gourdfray
