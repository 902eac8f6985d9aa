/*
 * A signal goes under routeMutex to the front end's route, or is held until one is set.
 * Separately, ask() stores a status that the game's thread turns into a thrown ProgramEnd at a
 * wrapped key wait, sleep or scroll. Once the outputs are closed, endIfSignalled ends the process
 * if a signal calls for it.
 */
#include "platform/outside_ending.h"

#include <mutex>

#include "console/console.h"
#include "console/sound.h"
#include "platform/outside_signals.h"

namespace gourdfray {

namespace {

std::mutex routeMutex;
std::function<void(int)> route;
int heldSignal = 0;  // asked for while no route was set
std::atomic<int> endingBy{0};

}  // namespace

void deliverSignal(int signal) {
    std::lock_guard lock(routeMutex);
    // Runs with routeMutex locked, so a route must not call deliverSignal or routeSignals itself:
    // the mutex is not recursive.
    if (route) route(signal);
    else if (heldSignal == 0) heldSignal = signal;
}

void routeSignals(std::function<void(int)> to) {
    std::lock_guard lock(routeMutex);
    route = std::move(to);
    if (route && heldSignal != 0) {
        route(heldSignal);
        heldSignal = 0;
    }
}

void endBySignalLater(int signal) {
    int none = 0;
    endingBy.compare_exchange_strong(none, signal);
}

int endingStatus() {
    const int s = endingBy.load();
    // SIGTERM, 15 on Linux, gives 143.
    return s == 0 ? 0 : 128 + s;
}

void endIfSignalled() {
    endIfSystemEnds();
    if (const int s = endingBy.load(); s != 0) endProcessBy(s);
    int held;
    {
        std::lock_guard lock(routeMutex);
        held = heldSignal;
    }
    // A held SIGINT is passed over: it alone does not end the process here.
    if (held != 0 && held != SIGINT) endProcessBy(held);
}

bool OutsideEnding::ask(int status) {
    int none = -1;
    // -1 stands for not asked, so `status` must be 0 or more; a negative one would never end the
    // game.
    if (!status_.compare_exchange_strong(none, status)) return false;
    if (wake) wake();
    return true;
}

void OutsideEnding::endIfAsked() {
    const int status = status_.load();
    if (status < 0) return;
    stopSound();
    throw ProgramEnd{status};
}

Host OutsideEnding::wrap(const Host& inner, bool display) {
    keys_.inner = inner.keys;
    time_.inner = inner.time;
    if (display) screen_.inner = inner.display;
    // A source that `inner` lacks stays null, rather than becoming a wrapper with nothing behind
    // it.
    return {inner.keys ? &keys_ : nullptr, inner.time ? &time_ : nullptr,
            display && inner.display ? &screen_ : inner.display, inner.sound};
}

Display& OutsideEnding::screen(Display& inner) {
    screen_.inner = &inner;
    return screen_;
}

std::optional<Key> OutsideEnding::Keys::nextKey() {
    e_.endIfAsked();
    const std::optional<Key> k = inner->nextKey();
    // The key that woke the wait is the ending's, not the player's.
    e_.endIfAsked();
    return k;
}

void OutsideEnding::Time::sleepUntil(Ticks t) {
    e_.endIfAsked();
    inner->sleepUntil(t);
    e_.endIfAsked();
}

void OutsideEnding::Screen::beforeScroll() {
    inner->beforeScroll();
    // Noted before endIfAsked, which throws once an ending was asked for.
    e_.atScroll_ = e_.asked();
    e_.endIfAsked();
}

}  // namespace gourdfray
