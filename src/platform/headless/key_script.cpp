#include "platform/headless/key_script.h"

#include <array>
#include <cstdint>

#include "console/cp437.h"

namespace gourdfray {

namespace {

struct NamedKey {
    std::string_view name;
    Key key;
};

// clang-format off
constexpr std::array namedKeys = {
    NamedKey{"Enter",     Key::character(13)},
    NamedKey{"Esc",       Key::character(27)},
    NamedKey{"Backspace", Key::character(8)},
    NamedKey{"Tab",       Key::character(9)},
    NamedKey{"Left",      Key::special(KeyName::Left)},
    NamedKey{"Right",     Key::special(KeyName::Right)},
    NamedKey{"Up",        Key::special(KeyName::Up)},
    NamedKey{"Down",      Key::special(KeyName::Down)},
    NamedKey{"Home",      Key::special(KeyName::Home)},
    NamedKey{"End",       Key::special(KeyName::End)},
    NamedKey{"PgUp",      Key::special(KeyName::PgUp)},
    NamedKey{"PgDn",      Key::special(KeyName::PgDn)},
    NamedKey{"Ins",       Key::special(KeyName::Ins)},
    NamedKey{"Del",       Key::special(KeyName::Del)},
    NamedKey{"CtrlLeft",  Key::special(KeyName::CtrlLeft)},
    NamedKey{"CtrlRight", Key::special(KeyName::CtrlRight)},
    NamedKey{"CtrlEnd",   Key::special(KeyName::CtrlEnd)},
    NamedKey{"Break",     Key::special(KeyName::Break)},
};
// clang-format on

// The longest pause one {Wait} may ask for: a whole day.
constexpr std::int64_t longestWaitSeconds = 24 * 60 * 60;
constexpr int mostWaitDecimals = 9;

std::optional<Key> keyNamed(std::string_view name) {
    for (const NamedKey& k : namedKeys)
        if (k.name == name) return k.key;
    if (name.size() == 6 && name.substr(0, 5) == "Ctrl+" && name[5] >= 'A' && name[5] <= 'Z')
        return Key::character(static_cast<std::uint8_t>(name[5] - 'A' + 1));
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (char ch : name.substr(1)) {
            if (ch < '0' || ch > '9') return std::nullopt;
            n = n * 10 + (ch - '0');
        }
        if (name[1] != '0' && n >= 1 && n <= 12)
            return Key::special(KeyName::Function, static_cast<std::uint8_t>(n));
    }
    return std::nullopt;
}

// "S" of {Wait S}: whole seconds with an optional fraction, as ticks rounded
// up, so that the time of day moves on by at least S.
std::optional<Ticks> waitTicks(std::string_view s) {
    std::size_t i = 0;
    std::int64_t whole = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        whole = whole * 10 + (s[i] - '0');
        if (whole > longestWaitSeconds) return std::nullopt;
        ++i;
    }
    if (i == 0) return std::nullopt;
    std::int64_t fraction = 0;
    std::int64_t scale = 1;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t first = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (i - first >= mostWaitDecimals) return std::nullopt;
            fraction = fraction * 10 + (s[i] - '0');
            scale *= 10;
            ++i;
        }
        if (i == first) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    if (whole == longestWaitSeconds && fraction > 0) return std::nullopt;
    return whole * ticksPerSecond + (fraction * ticksPerSecond + scale - 1) / scale;
}

bool isBlank(char32_t c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && isBlank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string codePointText(char32_t c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string digits;
    for (char32_t v = c; v != 0 || digits.size() < 4; v >>= 4) digits.insert(digits.begin(), hex[v & 0xF]);
    return "U+" + digits;
}

// Reads the script one character at a time and keeps its line and column.
struct Reader {
    std::string_view text;
    std::size_t at = 0;
    int line = 1;
    int column = 1;

    bool done() const { return at >= text.size(); }

    // The next character, decoded from UTF-8; nothing for a malformed
    // sequence (then nothing is consumed).
    std::optional<char32_t> peek(std::size_t& length) const {
        const auto b0 = static_cast<unsigned char>(text[at]);
        if (b0 < 0x80) {
            length = 1;
            return b0;
        }
        // The lead byte gives the number of bytes that follow, its own
        // bits of the character, and the least character that needs them.
        int more = 0;
        char32_t c = 0;
        char32_t least = 0;
        if ((b0 & 0xE0) == 0xC0) {
            more = 1;
            c = b0 & 0x1F;
            least = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            more = 2;
            c = b0 & 0x0F;
            least = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            more = 3;
            c = b0 & 0x07;
            least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (at + more >= text.size()) return std::nullopt;
        for (int k = 1; k <= more; ++k) {
            const auto b = static_cast<unsigned char>(text[at + k]);
            if ((b & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (b & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        length = static_cast<std::size_t>(more) + 1;
        return c;
    }

    void advance(std::size_t length, char32_t c) {
        at += length;
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
};

}  // namespace

std::optional<KeyScript> parseKeyScript(std::string_view text, ScriptError& error) {
    KeyScript script;
    Ticks pending = 0;
    Reader r{text};
    auto fail = [&](int line, int column, std::string what) {
        error = ScriptError{line, column, std::move(what)};
        return std::nullopt;
    };
    auto type = [&](Key k) {
        script.keys.push_back({k, pending});
        pending = 0;
    };

    // A byte-order mark, as some editors write, is no key.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") r.at = 3;

    while (!r.done()) {
        std::size_t length = 0;
        const std::optional<char32_t> decoded = r.peek(length);
        if (!decoded) return fail(r.line, r.column, "not valid UTF-8");
        const char32_t c = *decoded;
        const int line = r.line;
        const int column = r.column;

        if (c == '\n') {
            type(Key::character(13));
        } else if (c == '\r') {
            if (r.at + 1 >= text.size() || text[r.at + 1] != '\n')
                return fail(line, column, "a carriage return without a line feed");
            r.at += 1;  // CR LF is one line end
            continue;
        } else if (c == '\t') {
            type(Key::character(9));
        } else if (c < 0x20 || c == 0x7F) {
            return fail(line, column, "control character " + codePointText(c) +
                                          "; write keys such as {Ctrl+A} by name");
        } else if (c == '{') {
            if (r.at + 1 < text.size() && text[r.at + 1] == '{') {
                type(Key::character('{'));
                r.advance(1, c);
                r.advance(1, c);
                continue;
            }
            const std::size_t close = text.find_first_of("}\n", r.at + 1);
            if (close == std::string_view::npos || text[close] == '\n')
                return fail(line, column, "{ is not closed by } on the same line (write {{ for a {)");
            const std::string_view inside = text.substr(r.at + 1, close - r.at - 1);
            if (!inside.empty() && inside.front() == '#') {
                // a comment
            } else if (inside == "Wait" || inside.substr(0, 5) == "Wait " || inside.substr(0, 5) == "Wait\t") {
                const std::optional<Ticks> ticks = waitTicks(trimBlanks(inside.substr(4)));
                if (!ticks)
                    return fail(line, column, "bad {" + std::string(inside) +
                                                  "}: give seconds from 0 to 86400, such as {Wait 1.5}");
                pending += *ticks;
            } else if (const std::optional<Key> k = keyNamed(inside)) {
                type(*k);
            } else {
                return fail(line, column, "unknown key name {" + std::string(inside) + "}");
            }
            // Step over the braces and what is between them, counting columns
            // in characters.
            while (r.at <= close) {
                std::size_t n = 0;
                const std::optional<char32_t> inner = r.peek(n);
                if (!inner) return fail(r.line, r.column, "not valid UTF-8");
                r.advance(n, *inner);
            }
            continue;
        } else if (const std::optional<std::uint8_t> byte = cp437FromUnicode(c)) {
            type(Key::character(*byte));
        } else {
            std::string glyph(text.substr(r.at, length));
            return fail(line, column, codePointText(c) + " " + glyph + " is not in code page 437");
        }
        r.advance(length, c);
    }
    script.waitAtEnd = pending;
    return script;
}

std::optional<Key> ScriptKeys::nextKey() {
    if (next_ >= script_.keys.size()) {
        if (!endWaited_) {
            time_.advance(script_.waitAtEnd);
            endWaited_ = true;
        }
        return std::nullopt;
    }
    const ScriptKey& k = script_.keys[next_++];
    time_.advance(k.waitBefore);
    return k.key;
}

}  // namespace gourdfray
