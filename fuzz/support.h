// What the fuzz targets share: how a broken rule is reported, and how bytes
// of the input become the keys a player could press.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/host.h"

namespace gourdfray::fuzz {

// A broken rule is a crash for libFuzzer: it keeps the input that did it.
[[noreturn]] inline void broken(const std::string& what) {
    std::fprintf(stderr, "broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool holds, const std::string& what) {
    if (!holds) broken(what);
}

// Bytes below 0xF0 are typed as themselves (control bytes included: Ctrl+C,
// Enter, Esc, Backspace, Tab and the rest); 0xF0 to 0xFF are the special
// keys a keyboard has. No keyboard types byte 0 as a character: 0 is an Alt
// key, with the next byte as its letter.
inline Key keyFromByte(std::uint8_t b, std::uint8_t next = 0) {
    if (b == 0) return Key::special(KeyName::Alt, next);
    if (b < 0xF0) return Key::character(b);
    switch (b - 0xF0) {
        case 0: return Key::special(KeyName::Up);
        case 1: return Key::special(KeyName::Down);
        case 2: return Key::special(KeyName::Left);
        case 3: return Key::special(KeyName::Right);
        case 4: return Key::special(KeyName::Home);
        case 5: return Key::special(KeyName::End);
        case 6: return Key::special(KeyName::PgUp);
        case 7: return Key::special(KeyName::PgDn);
        case 8: return Key::special(KeyName::Ins);
        case 9: return Key::special(KeyName::Del);
        case 10: return Key::special(KeyName::CtrlLeft);
        case 11: return Key::special(KeyName::CtrlRight);
        case 12: return Key::special(KeyName::CtrlEnd);
        case 13: return Key::special(KeyName::Function, static_cast<std::uint8_t>(1 + next % 12));
        case 14: return Key::special(KeyName::Break, next % 2);  // 1: from a real keyboard
        default: return Key::special(KeyName::Other);
    }
}

inline std::string describe(const Key& k) {
    return "{" + std::to_string(static_cast<int>(k.name)) + "," + std::to_string(k.code) + "}";
}

}  // namespace gourdfray::fuzz
