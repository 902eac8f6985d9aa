#include "platform/terminal/win_console_keys.h"

#include <algorithm>
#include <optional>

#include "platform/realtime/typed_key.h"

namespace gourdfray {

namespace {

using namespace consoleKey;

constexpr Key other = Key::special(KeyName::Other);
constexpr std::uint8_t ctrlBackslash = 28;

// The keys that move, as the terminal names them; nothing for the rest.
std::optional<KeyName> movingKey(std::uint16_t vk) {
    switch (vk) {
        case up: return KeyName::Up;
        case down: return KeyName::Down;
        case left: return KeyName::Left;
        case right: return KeyName::Right;
        case home: return KeyName::Home;
        case end: return KeyName::End;
        case pageUp: return KeyName::PgUp;
        case pageDown: return KeyName::PgDn;
        case insert: return KeyName::Ins;
        case del: return KeyName::Del;
        default: return std::nullopt;
    }
}

// As xterm's modifier parameter does: Shift changes nothing, Ctrl makes the
// three Ctrl keys the game knows, Alt makes none.
Key moving(KeyName name, bool ctrl, bool alt) {
    if (alt) return other;
    if (!ctrl) return Key::special(name);
    switch (name) {
        case KeyName::Left: return Key::special(KeyName::CtrlLeft);
        case KeyName::Right: return Key::special(KeyName::CtrlRight);
        case KeyName::End: return Key::special(KeyName::CtrlEnd);
        default: return other;
    }
}

// The key a press with a character gives, or nothing when it types none.
std::optional<Key> characterKey(const ConsoleKeyEvent& e, char32_t u, bool ctrl, bool alt, bool shifted) {
    const std::uint16_t vk = e.virtualKey;
    // Ctrl and Alt together are AltGr to Windows: a character they type is
    // the character, so that AltGr+M on a German keyboard is µ, not Alt+M.
    const bool altGr = ctrl && alt;
    if (vk == enter) return alt && !ctrl ? other : Key::character(13);
    if (vk == back || u == 127) return alt && !ctrl ? other : Key::character(8);
    if (vk == tab) return alt || shifted ? other : Key::character(9);  // Shift+Tab is CSI Z
    if (vk == esc) return alt ? other : Key::character(27);
    if (ctrl && !alt && vk == space) return other;  // a terminal sends NUL
    if (u == ctrlBackslash && !alt) return Key::special(KeyName::Break);
    if (alt && !altGr) {
        // ESC and the character: Alt keys of the ASCII characters only.
        if (u >= 0x20 && u < 0x7F) return Key::special(KeyName::Alt, static_cast<std::uint8_t>(u));
        return other;
    }
    if (u < 0x20) return altGr ? other : Key::character(static_cast<std::uint8_t>(u));
    return typedCharacter(u);
}

}  // namespace

void translateConsoleKey(const ConsoleKeyEvent& e, ConsoleKeyState& state, std::vector<Key>& keys) {
    const bool ctrl = e.controlKeys & (leftCtrl | rightCtrl);
    const bool alt = e.controlKeys & (leftAlt | rightAlt);
    const bool shifted = e.controlKeys & shift;
    char32_t u = e.unicodeChar;

    if (!e.keyDown) {
        // Alt let go after a code typed on the keypad brings its character.
        if (e.virtualKey == menu && u != 0 && u < 0xD800) keys.push_back(typedCharacter(u));
        return;
    }
    // The halves of a character beyond UTF-16's first plane come one press
    // each; a half on its own is no character.
    if (u >= 0xD800 && u <= 0xDFFF) {
        const bool high = u < 0xDC00;
        if (high) {
            if (state.highSurrogate) keys.push_back(other);
            state.highSurrogate = static_cast<char16_t>(u);
            return;
        }
        if (!state.highSurrogate) {
            keys.push_back(other);
            return;
        }
        u = 0x10000 + ((char32_t(state.highSurrogate) - 0xD800) << 10) + (u - 0xDC00);
        state.highSurrogate = 0;
        keys.push_back(typedCharacter(u));
        return;
    }
    if (state.highSurrogate) {
        keys.push_back(other);
        state.highSurrogate = 0;
    }

    std::optional<Key> key;
    const std::uint16_t vk = e.virtualKey;
    if (vk == cancel || vk == pause) {
        // Ctrl+Break arrives as the console's signal; Pause is no key.
    } else if (const std::optional<KeyName> name = movingKey(vk)) {
        // With Alt held, the keypad's keys without Num Lock are the digits of
        // an Alt code, whose character comes when Alt is let go.
        if (!(alt && !ctrl && !(e.controlKeys & enhanced))) key = moving(*name, ctrl, alt);
    } else if (vk >= f1 && vk <= f24) {
        const bool known = vk <= f12;
        key = known && !ctrl && !alt ? Key::special(KeyName::Function, static_cast<std::uint8_t>(vk - f1 + 1)) : other;
    } else if (vk == clear) {
        key = other;  // the keypad's 5 without Num Lock
    } else if (u != 0) {
        key = characterKey(e, u, ctrl, alt, shifted);
    }
    // Anything else typed no character: a modifier or lock key on its own, a
    // dead key waiting for the letter it goes on, the keypad's digits of an
    // Alt code.
    if (!key) return;
    const int times = std::max<int>(1, e.repeatCount);
    for (int i = 0; i < times; ++i) keys.push_back(*key);
}

}  // namespace gourdfray
