/*
 * Wraps a host's keys, clock and display so that a flag set from any thread ends the game around
 * its next wait.
 */
#include "platform/terminal/outside_ending.h"

#include "console/console.h"

namespace gourdfray {

OutsideEnding::OutsideEnding(KeyQueue& keys, RealRun* run) : queue_(keys), run_(run) {}

// The flag is set before the push, so the key wait this wakes finds it set.
void OutsideEnding::endGame() {
    if (asked_.exchange(true)) return;
    if (run_) run_->endedFromOutside(0);
    // A key wait in progress gets a key, and ends once it has it.
    queue_.push({Key::special(KeyName::Other)});
}

void OutsideEnding::endIfAsked() {
    if (asked_.load()) endProgram();
}

Host OutsideEnding::host(const Host& inner) {
    keys_.ending = time_.ending = screen_.ending = this;
    keys_.inner = inner.keys;
    time_.inner = inner.time;
    screen_.inner = inner.display;
    return {&keys_, &time_, &screen_, inner.sound};
}

// The second look keeps the key endGame pushed from reaching the game.
std::optional<Key> OutsideEnding::Keys::nextKey() {
    ending->endIfAsked();
    std::optional<Key> k = inner->nextKey();
    ending->endIfAsked();
    return k;
}

void OutsideEnding::Time::sleepUntil(Ticks t) {
    ending->endIfAsked();
    inner->sleepUntil(t);
    ending->endIfAsked();
}

// One look, after the inner call, also catches an ending asked for during it.
void OutsideEnding::Screen::beforeScroll() {
    inner->beforeScroll();
    ending->endIfAsked();
}

}  // namespace gourdfray
