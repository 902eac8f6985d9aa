// For the Console's own files only: the lock over the screen model and the
// printing steps that run under it, so the line editor can change the
// screen without a presenter seeing half an edit; and Break, which every
// print, tone and wait looks for.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "console/host.h"

namespace gourdfray::detail {

using ScreenLock = std::unique_lock<std::mutex>;

ScreenLock lockScreen();
std::uint8_t currentAttribute();
// May let go of the lock for a moment while the display sees a scroll.
void lineEndLocked(ScreenLock& lock);
// Byte by byte by the placement rule, without the fit rule.
void placeLocked(std::string_view text, ScreenLock& lock);
// Around one print: once a byte of it has landed, its scrolls are not shown
// one by one (no frame shows half a print).
struct PrintScope {
    PrintScope();
    ~PrintScope();
};

// Break: acted on at the next print, tone or wait once requested; the two
// lines, a key and the end. breakCanCome: a real keyboard is attached, so
// sleeps are cut into short slices that a Break can end.
void actOnBreak();
[[noreturn]] void breakProgram();
bool breakCanCome();
// The key that ends the program after Break (line_input.cpp).
void readKeyForBreak();
// A sleep of the sound that begins now ends at the instant this gives, at
// the latest (a replayed Break that cut the recorded sleep short).
Ticks sleepEndBeforeNextPlace(Ticks t);

}  // namespace gourdfray::detail
