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

// Held while the screen model changes. Letting go of it counts a change and
// tells whoever watches the screen (screenChanges in console.h).
class ScreenLock {
public:
    explicit ScreenLock(std::mutex& m) : lock_(m) {}
    ~ScreenLock() {
        if (lock_.owns_lock()) unlock();
    }
    ScreenLock(const ScreenLock&) = delete;
    ScreenLock& operator=(const ScreenLock&) = delete;
    void lock() { lock_.lock(); }
    void unlock();

private:
    std::unique_lock<std::mutex> lock_;
};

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
