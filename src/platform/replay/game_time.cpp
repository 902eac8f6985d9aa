/*
 * Moves the game's virtual time on to the steady clock's at a key or after a shown screen; other
 * readings leave the steady clock alone.
 */
#include "platform/replay/game_time.h"

#include "platform/recording/script_text.h"

namespace gourdfray {

void GameTime::catchUp() {
    if (!screenShown_) return;
    // Cleared first, so that one wait, however many scrolls it had, gives one instant.
    screenShown_ = false;
    const Ticks at = wholeMillisecondAtOrBefore(steady_.now());
    moveTo(at);
    if (onScreenInstant) onScreenInstant(at);
}

Ticks GameTime::now() {
    catchUp();
    return time_.now();
}

void GameTime::sleepUntil(Ticks t) {
    catchUp();
    steady_.sleepUntil(t);
    moveTo(t);
}

std::int32_t GameTime::timeOfDayHundredths() {
    catchUp();
    return time_.timeOfDayHundredths();
}

Ticks GameTime::keyTaken() {
    // The key's own instant stands for any scroll before it.
    screenShown_ = false;
    const Ticks at = wholeMillisecondAtOrBefore(steady_.now());
    moveTo(at);
    return at;
}

}  // namespace gourdfray
