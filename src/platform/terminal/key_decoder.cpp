#include "platform/terminal/key_decoder.h"

#include <optional>

#include "console/cp437.h"
#include "platform/realtime/typed_key.h"

namespace gourdfray {

namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::string_view pasteEnd = "\x1b[201~";
constexpr std::size_t longestSequence = 32;  // past this a sequence is garbage

constexpr Key other = Key::special(KeyName::Other);
constexpr Key enter = Key::character(13);

// The result of looking at the start of the held bytes.
struct Parsed {
    std::size_t length = 0;      // bytes used; 0: incomplete, wait for more
    std::optional<Key> key;      // nothing for sequences that are no key
    bool pasteStarts = false;
    bool overlong = false;       // the rest of the sequence is to be skipped
};

Key withModifiers(Key base, int modifierParameter) {
    const int modifiers = modifierParameter > 1 ? modifierParameter - 1 : 0;
    if (modifiers & 4) {  // Ctrl
        switch (base.name) {
            case KeyName::Left: return Key::special(KeyName::CtrlLeft);
            case KeyName::Right: return Key::special(KeyName::CtrlRight);
            case KeyName::End: return Key::special(KeyName::CtrlEnd);
            default: return other;
        }
    }
    if (modifiers & ~1) return other;  // Alt, Meta: nothing the game knows
    return base;                       // Shift alone changes nothing
}

std::optional<Key> letterKey(char final) {
    switch (final) {
        case 'A': return Key::special(KeyName::Up);
        case 'B': return Key::special(KeyName::Down);
        case 'C': return Key::special(KeyName::Right);
        case 'D': return Key::special(KeyName::Left);
        case 'H': return Key::special(KeyName::Home);
        case 'F': return Key::special(KeyName::End);
        case 'P': case 'Q': case 'R': case 'S':
            return Key::special(KeyName::Function, static_cast<std::uint8_t>(final - 'P' + 1));
        default: return std::nullopt;
    }
}

// The VT220 numbered keys, CSI n ~.
std::optional<Key> numberedKey(int n) {
    switch (n) {
        case 1: case 7: return Key::special(KeyName::Home);
        case 2: return Key::special(KeyName::Ins);
        case 3: return Key::special(KeyName::Del);
        case 4: case 8: return Key::special(KeyName::End);
        case 5: return Key::special(KeyName::PgUp);
        case 6: return Key::special(KeyName::PgDn);
        default: break;
    }
    // F1 to F12 are 11-15, 17-21, 23-24: the gaps are the VT220's.
    constexpr int functionCodes[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int i = 0; i < 12; ++i)
        if (functionCodes[i] == n) return Key::special(KeyName::Function, static_cast<std::uint8_t>(i + 1));
    return std::nullopt;
}

// The application keypad (SS3 M, SS3 j to y) gives the characters on its keys.
std::optional<Key> keypadKey(char final) {
    if (final == 'M') return enter;
    if (final == 'X') return Key::character('=');
    if (final >= 'j' && final <= 'y') return Key::character(static_cast<std::uint8_t>("*+,-./0123456789"[final - 'j']));
    return std::nullopt;
}

// Parameters of a CSI or SS3 sequence: the first number and the second
// (the modifier), 0 when absent; a private marker makes it no key we know.
struct Parameters {
    int first = 0;
    int second = 0;
    bool private_ = false;
};

Parameters readParameters(std::string_view p) {
    Parameters out;
    int index = 0;
    for (char ch : p) {
        if (ch >= '0' && ch <= '9') {
            int& v = index == 0 ? out.first : out.second;
            if (index < 2 && v < 10000) v = v * 10 + (ch - '0');
        } else if (ch == ';' || ch == ':') {
            ++index;
        } else {
            out.private_ = true;  // '?', '<', '=', '>'
        }
    }
    return out;
}

Parsed controlSequence(std::string_view s, std::size_t start, bool ss3) {
    // s[start..] are parameter bytes, intermediates, then the final byte.
    std::size_t i = start;
    while (i < s.size()) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        if (b >= 0x30 && b <= 0x3F) { ++i; continue; }
        // rxvt ends shifted keys with '$', which is otherwise an intermediate.
        if (b >= 0x20 && b <= 0x2F && b != '$') { ++i; continue; }
        if ((b >= 0x40 && b <= 0x7E) || b == '$') break;
        return {i, other};  // a stray byte cuts the sequence; it counts on its own
    }
    if (i >= s.size()) {
        if (s.size() < longestSequence) return {};
        return {s.size(), other, false, true};
    }

    const char final = s[i];
    const std::size_t length = i + 1;
    const Parameters p = readParameters(s.substr(start, i - start));
    if (p.private_) return {length, other};

    if (ss3) {
        if (auto k = letterKey(final)) return {length, withModifiers(*k, p.second)};
        if (auto k = keypadKey(final)) return {length, k};
        if (final == 'c') return {length, Key::special(KeyName::CtrlRight)};  // rxvt
        if (final == 'd') return {length, Key::special(KeyName::CtrlLeft)};
        return {length, other};
    }
    if (auto k = letterKey(final)) return {length, withModifiers(*k, p.second)};
    if (final == '~' && p.first == 200) return {length, std::nullopt, true};
    if (final == '~' && p.first == 201) return {length, std::nullopt};
    // rxvt marks Ctrl with '^', Ctrl+Shift with '@' and Shift with '$'.
    const int modifier = final == '^' || final == '@' ? 5 : p.second;
    if (final == '~' || final == '^' || final == '@' || final == '$')
        if (auto k = numberedKey(p.first)) return {length, withModifiers(*k, modifier)};
    return {length, other};
}

int utf8Length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// One UTF-8 character: its code page 437 byte, or a special key when the
// code page lacks it or the bytes are no character at all.
Parsed utf8Character(std::string_view s, std::size_t start) {
    const auto lead = static_cast<std::uint8_t>(s[start]);
    const int n = utf8Length(lead);
    if (n == 0) return {start + 1, other};
    char32_t u = lead & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
        if (start + k >= s.size()) return {0, other};
        const auto b = static_cast<std::uint8_t>(s[start + k]);
        if ((b & 0xC0) != 0x80) return {start + k, other};
        u = (u << 6) | (b & 0x3F);
    }
    constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (u < shortest[n] || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return {start + n, other};
    return {start + n, typedCharacter(u)};
}

Parsed parse(std::string_view s) {
    const auto b = static_cast<std::uint8_t>(s[0]);
    if (b == esc) {
        if (s.size() < 2) return {};
        const auto next = static_cast<std::uint8_t>(s[1]);
        if (next == '[') {
            if (s.size() < 3) return {};
            if (s[2] == '[') {  // the Linux console's F1 to F5
                if (s.size() < 4) return {};
                if (s[3] >= 'A' && s[3] <= 'E')
                    return {4, Key::special(KeyName::Function, static_cast<std::uint8_t>(s[3] - 'A' + 1))};
                return {4, other};
            }
            return controlSequence(s, 2, false);
        }
        if (next == 'O') {
            if (s.size() < 3) return {};
            return controlSequence(s, 2, true);
        }
        if (next == esc) return {1, Key::character(esc)};
        if (next >= 0x20 && next < 0x7F) return {2, Key::special(KeyName::Alt, next)};
        if (next >= 0x80) {
            const Parsed c = utf8Character(s, 1);
            return {c.length, other};
        }
        return {2, other};  // Alt with a control key
    }
    if (b == 127 || b == 8) return {1, Key::character(8)};
    if (b == 0) return {1, other};  // Ctrl+Space
    if (b < 0x80) return {1, Key::character(b)};
    return utf8Character(s, 0);
}

}  // namespace

void KeyDecoder::text(std::uint8_t b, std::vector<Key>& keys) {
    held_ += static_cast<char>(b);
    const Parsed p = parse(held_);
    if (p.length == 0) return;
    if (p.key) keys.push_back(*p.key);
    std::string rest = held_.substr(p.length);
    held_.clear();
    if (p.pasteStarts) pasting_ = true;
    if (p.overlong) skipping_ = true;
    feed(rest, keys);
}

void KeyDecoder::pasteByte(std::uint8_t b, std::vector<Key>& keys) {
    if (!held_.empty() && held_[0] == '\x1b') {
        held_ += static_cast<char>(b);
        if (held_ == pasteEnd) {
            held_.clear();
            pasting_ = false;
        } else if (!pasteEnd.starts_with(held_)) {
            // Not the end of the paste: the Esc is dropped, the rest is text.
            std::string rest = held_.substr(1);
            held_.clear();
            feed(rest, keys);
        }
        return;
    }
    if (held_.empty()) {
        if (b == esc) {
            held_ += static_cast<char>(b);
            return;
        }
        // Line ends of any kind become Enter; other controls are dropped.
        const bool wasCr = afterPastedCr_;
        afterPastedCr_ = b == '\r';
        if (b == '\r' || (b == '\n' && !wasCr)) keys.push_back(enter);
        else if (b == '\t') keys.push_back(Key::character(b));
        else if (b >= 0x20 && b != 0x7F) text(b, keys);
        return;
    }
    text(b, keys);  // the rest of a UTF-8 character
}

void KeyDecoder::feed(std::string_view bytes, std::vector<Key>& keys) {
    for (char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (skipping_) {
            // The tail of an overlong sequence, up to its final byte.
            if (b >= 0x20 && b <= 0x3F) continue;
            skipping_ = false;
            if (b >= 0x40 && b <= 0x7E) continue;
        }
        if (pasting_) pasteByte(b, keys);
        else text(b, keys);
    }
}

void KeyDecoder::timeout(std::vector<Key>& keys) {
    if (held_.empty()) return;
    if (pasting_) {
        held_.clear();
        return;
    }
    if (held_ == "\x1b") keys.push_back(Key::character(esc));
    else if (held_ == "\x1b[" || held_ == "\x1bO") keys.push_back(Key::special(KeyName::Alt, static_cast<std::uint8_t>(held_[1])));
    else keys.push_back(other);
    held_.clear();
}

int KeyDecoder::waitMs() const {
    if (held_.empty()) return 0;
    return held_ == "\x1b" ? escWaitMs : sequenceWaitMs;
}

}  // namespace gourdfray
