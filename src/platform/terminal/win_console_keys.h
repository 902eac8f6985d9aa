// The Windows console's key events as the game's keys, the same ones the
// terminal's decoder gives for the same presses on Linux. Plain data in,
// keys out: it builds and is tested on every system.
#pragma once

#include <cstdint>
#include <vector>

#include "console/host.h"

namespace gourdfray {

// What a KEY_EVENT_RECORD says, in the console's own numbers.
struct ConsoleKeyEvent {
    std::uint16_t virtualKey = 0;
    char16_t unicodeChar = 0;    // UTF-16: a character beyond it comes as two events
    std::uint32_t controlKeys = 0;
    bool keyDown = true;
    std::uint16_t repeatCount = 1;
};

// The console's numbers the translation looks at (wincon.h, winuser.h).
namespace consoleKey {
// clang-format off
inline constexpr std::uint32_t rightAlt = 0x01, leftAlt  = 0x02, rightCtrl = 0x04, leftCtrl = 0x08,
                               shift    = 0x10, enhanced = 0x100;
inline constexpr std::uint16_t cancel = 0x03, back  = 0x08, tab  = 0x09, clear = 0x0C, enter = 0x0D,
                               menu   = 0x12, pause = 0x13, esc  = 0x1B, space = 0x20,
                               pageUp = 0x21, pageDown = 0x22, end = 0x23, home = 0x24,
                               left   = 0x25, up    = 0x26, right = 0x27, down = 0x28,
                               insert = 0x2D, del   = 0x2E, f1   = 0x70, f12  = 0x7B, f24 = 0x87;
// clang-format on
}  // namespace consoleKey

// A character's first half, waiting for its second in the next event.
struct ConsoleKeyState {
    char16_t highSurrogate = 0;
};

// Appends the keys `event` types. Key releases type nothing but the
// character an Alt+keypad code composed; Ctrl+Break is the console's signal,
// never a key event; Ctrl+\ is Break, as in the terminal.
void translateConsoleKey(const ConsoleKeyEvent& event, ConsoleKeyState& state, std::vector<Key>& keys);

}  // namespace gourdfray
