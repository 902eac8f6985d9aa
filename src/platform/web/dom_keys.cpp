#include "platform/web/dom_keys.h"

#include <array>
#include <cstdint>

#include "platform/realtime/typed_key.h"

namespace gourdfray {

namespace {

struct Named {
    std::string_view name;
    Key key;
    Key withCtrl;  // the same key held with Ctrl
};

constexpr Key ch(std::uint8_t b) { return Key::character(b); }
constexpr Key sp(KeyName n) { return Key::special(n); }

// clang-format off
constexpr std::array<Named, 15> namedKeys{{
    {"Enter",      ch(13),              ch(13)},
    {"Escape",     ch(27),              ch(27)},
    {"Backspace",  ch(8),               ch(8)},
    {"Tab",        ch(9),               ch(9)},
    {"ArrowUp",    sp(KeyName::Up),     sp(KeyName::Up)},
    {"ArrowDown",  sp(KeyName::Down),   sp(KeyName::Down)},
    {"ArrowLeft",  sp(KeyName::Left),   sp(KeyName::CtrlLeft)},
    {"ArrowRight", sp(KeyName::Right),  sp(KeyName::CtrlRight)},
    {"Home",       sp(KeyName::Home),   sp(KeyName::Home)},
    {"End",        sp(KeyName::End),    sp(KeyName::CtrlEnd)},
    {"PageUp",     sp(KeyName::PgUp),   sp(KeyName::PgUp)},
    {"PageDown",   sp(KeyName::PgDn),   sp(KeyName::PgDn)},
    {"Insert",     sp(KeyName::Ins),    sp(KeyName::Ins)},
    {"Delete",     sp(KeyName::Del),    sp(KeyName::Del)},
    // Ctrl+Break: browsers name it Cancel; Pause alone is Break too on a PC
    // keyboard without one.
    {"Cancel",     sp(KeyName::Break),  sp(KeyName::Break)},
}};
// clang-format on

DomKey game(Key k) { return {DomKeyUse::Game, k}; }

// The one character a key text holds, or nothing when it holds more (a name).
std::optional<char32_t> singleCharacter(std::string_view s) {
    if (s.empty()) return std::nullopt;
    const Utf8Character c = decodeUtf8(s, 0);
    if (!c.valid || c.length != s.size()) return std::nullopt;
    return c.code;
}

}  // namespace

DomKey mapDomKey(std::string_view key, DomModifiers m) {
    // With the Meta (Windows, Command) key it is the system's or the browser's.
    if (m.meta) return {};
    if (key == "F11") return {DomKeyUse::FullScreen, {}};
    if (key == "Pause") return game(sp(KeyName::Break));
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        int n = 0;
        for (char c : key.substr(1)) n = (c >= '0' && c <= '9') ? n * 10 + (c - '0') : 99;
        if (n >= 1 && n <= 12) return game(Key::special(KeyName::Function, static_cast<std::uint8_t>(n)));
    }
    for (const Named& named : namedKeys)
        if (key == named.name) return game(m.ctrl ? named.withCtrl : named.key);

    const std::optional<char32_t> u = singleCharacter(key);
    if (!u) return {};  // Shift, Control, CapsLock, Dead, Unidentified and the like
    const bool letter = (*u >= 'a' && *u <= 'z') || (*u >= 'A' && *u <= 'Z');
    if (m.ctrl && !m.alt) {
        // Ctrl with a letter is its control code (Ctrl+C breaks at a prompt);
        // with Shift as well it is left to the browser (its developer tools).
        if (letter && !m.shift) return game(ch(static_cast<std::uint8_t>((*u & 0x1F))));
        return {};
    }
    if (m.alt && !m.ctrl) {
        if (*u > 0x20 && *u < 0x7F) return game(Key::special(KeyName::Alt, static_cast<std::uint8_t>(*u)));
        return {};
    }
    // Ctrl+Alt is AltGr on many layouts: the character it typed.
    return game(typedCharacter(*u));
}

}  // namespace gourdfray
