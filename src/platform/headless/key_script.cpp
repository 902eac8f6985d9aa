/*
 * Turns the text of a key script into packed items, plays them to the game on virtual time, and
 * writes items back as text. parseKeyScript reads the whole text into a KeyScript and stops at the
 * first fault with its line and column. ScriptKeys then walks the packed bytes by one offset that
 * its methods share: nextKey uses up pauses and instants until a key comes, screenWaited compares
 * a check, and screenScrolling takes a {Shown}. A check is compared only if screenWaited runs
 * before nextKey gets to it. The text functions write what the parser reads, so the two sides have
 * to change together.
 */
#include "platform/headless/key_script.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "console/console.h"
#include "console/cp437.h"
#include "console/sound.h"
#include "platform/headless/dump.h"
#include "platform/options.h"

namespace gourdfray {

namespace {

// One row serves both directions: keyNamed looks a key up by its name, and scriptTextOf looks the
// name up by its key. If two rows held the same key, the first would be the one written back.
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
    NamedKey{"OtherKey",  Key::special(KeyName::Other)},
    NamedKey{"KeyboardBreak", Key::special(KeyName::Break, keyboardBreakCode)},
    NamedKey{"Ctrl+@",    Key::character(0)},
    NamedKey{"Alt+Space", Key::special(KeyName::Alt, ' ')},
    NamedKey{"Alt+CloseBrace", Key::special(KeyName::Alt, '}')},
};
// clang-format on

// The longest pause one {Wait} may ask for: a whole day. An instant of a
// recording may lie much later: a game can stand at a prompt for weeks. The
// script's time, its pauses added up, stays within the latest instant too,
// so that nothing worked out from a time (samples, nanoseconds, the time
// of day) can overflow.
constexpr std::int64_t longestWaitSeconds = 24 * 60 * 60;
constexpr std::int64_t latestInstantSeconds = scriptLatestSeconds;
// Nine decimals are what exactSecondsText writes at most, so its output can be read back. The
// limit also keeps the fraction below 1,000,000,000 before it is multiplied by ticksPerSecond.
constexpr int mostWaitDecimals = 9;

// Takes the text between the braces, without them. The match is exact and tells upper from lower
// case, so {enter} is unknown. The table is searched first, then the three families that follow a
// pattern.
std::optional<Key> keyNamed(std::string_view name) {
    for (const NamedKey& k : namedKeys)
        if (k.name == name) return k.key;
    // The letter's place in the alphabet is the control code: Ctrl+C gives 'C' - 'A' + 1 = 3. Some
    // codes thus have two spellings, as {Ctrl+H} and {Backspace} both give 8.
    if (name.size() == 6 && name.substr(0, 5) == "Ctrl+" && name[5] >= 'A' && name[5] <= 'Z')
        return Key::character(static_cast<std::uint8_t>(name[5] - 'A' + 1));
    // A blank and a closing brace have names of their own in the table. The brace could not be
    // written here in any case, since the first } ends the directive.
    if (name.size() == 5 && name.substr(0, 4) == "Alt+" && name[4] > ' ' && name[4] < 0x7F && name[4] != '}')
        return Key::special(KeyName::Alt, static_cast<std::uint8_t>(name[4]));
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (char ch : name.substr(1)) {
            if (ch < '0' || ch > '9') return std::nullopt;
            n = n * 10 + (ch - '0');
        }
        // The test of the first digit refuses F01, which would otherwise pass as 1. F10 adds up to
        // 10 and is taken, F13 adds up to 13 and is not.
        if (name[1] != '0' && n >= 1 && n <= 12)
            return Key::special(KeyName::Function, static_cast<std::uint8_t>(n));
    }
    return std::nullopt;
}

// "S" of {Wait S} and {At S}: whole seconds with an optional fraction, as
// ticks rounded up, so that the time of day moves on by at least S.
std::optional<Ticks> secondsTicks(std::string_view s, std::int64_t longestSeconds) {
    // The limit is tested after each digit, so a long row of digits is refused long before the sum
    // could overflow.
    std::size_t i = 0;
    std::int64_t whole = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        whole = whole * 10 + (s[i] - '0');
        if (whole > longestSeconds) return std::nullopt;
        ++i;
    }
    // A digit is needed before the point as well as after it: neither ".5" nor "1." is taken, and
    // an empty argument ends here too.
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
    // The limit itself may be written with a fraction of zeros, but not passed: with 86400 as the
    // longest, 86400.0 is taken and 86400.5 is refused.
    if (whole == longestSeconds && fraction > 0) return std::nullopt;
    // Adding scale - 1 before the division rounds up. For "1.5" the fraction is 5 and the scale
    // 10, so the part after the point is (5 * ticksPerSecond + 9) / 10 ticks, added to one whole
    // second.
    return whole * ticksPerSecond + (fraction * ticksPerSecond + scale - 1) / scale;
}

// A whole number of at most 18 digits (a place, a status).
std::optional<std::uint64_t> wholeNumber(std::string_view s) {
    // Eighteen digits stay below 2 to the power of 63, so the sum cannot overflow and needs no
    // test in the loop.
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::uint64_t v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    return v;
}

// The blank-separated words of a directive's arguments.
std::vector<std::string_view> wordsOf(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        // Blanks at the end leave start and i both at the end of the text; without this test they
        // would add an empty word and upset the callers' count of words.
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// Exactly eight digits, in either case, with leading zeros written out. screenWaited writes
// digests in this form with %08X.
std::optional<std::uint32_t> hexDigest(std::string_view s) {
    if (s.size() != 8) return std::nullopt;
    std::uint32_t v = 0;
    for (char ch : s) {
        const int d = ch >= '0' && ch <= '9'   ? ch - '0'
                      : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                      : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                               : -1;
        if (d < 0) return std::nullopt;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return v;
}

// "{Name" followed by nothing or a blank: the directive and what follows it.
std::optional<std::string_view> directive(std::string_view inside, std::string_view name) {
    // What is returned still begins with its blank, so callers trim it or split it into words. A
    // name that merely begins the same, such as {Started} for Start, does not match, and a bare
    // {Wait} gives an empty argument that the caller then refuses.
    if (inside == name) return std::string_view{};
    if (inside.size() > name.size() && inside.substr(0, name.size()) == name &&
        (inside[name.size()] == ' ' || inside[name.size()] == '\t'))
        return inside.substr(name.size());
    return std::nullopt;
}

bool isBlank(char32_t c) { return c == ' ' || c == '\t'; }

// The cast to unsigned char keeps a byte above 127 from turning into a huge char32_t where char is
// signed.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && isBlank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string codePointText(char32_t c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string digits;
    // Digits are put in front from the lowest up, and the loop goes on after the value is used up
    // until there are four: 0x1B becomes U+001B. A larger code point gets as many digits as it
    // needs.
    for (char32_t v = c; v != 0 || digits.size() < 4; v >>= 4) digits.insert(digits.begin(), hex[v & 0xF]);
    return "U+" + digits;
}

// Reads the script one character at a time and keeps its line and column.
struct Reader {
    // Position in bytes, while `column` counts characters, so that an error points where an editor
    // would show it. Both start at the first character, and a byte-order mark moves only `at`.
    std::string_view text;
    std::size_t at = 0;
    int line = 1;
    int column = 1;

    bool done() const { return at >= text.size(); }

    // The next character, decoded from UTF-8; nothing for a malformed
    // sequence (then nothing is consumed).
    std::optional<char32_t> peek(std::size_t& length) const {
        // Must not be called at the end of the text, since the lead byte is read without a test.
        // As an example, the bytes E2 94 80 give 2 from the lead byte, then 0x94, then 0x2500.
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
        // The last byte of the sequence is at `at + more` and has to lie inside the text. A
        // sequence cut off by the end of the script is malformed, not a shorter character.
        if (at + more >= text.size()) return std::nullopt;
        for (int k = 1; k <= more; ++k) {
            const auto b = static_cast<unsigned char>(text[at + k]);
            if ((b & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (b & 0x3F);
        }
        // Refuses a character written in more bytes than it needs (C0 80 would decode to 0, below
        // 0x80), values past the end of Unicode, and surrogates. Each character thus has just one
        // accepted spelling.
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

// On a fault `error` is filled in and nothing is returned, not even the items read so far. On
// success `error` is left untouched.
std::optional<KeyScript> parseKeyScript(std::string_view text, ScriptError& error) {
    KeyScript script;
    Ticks pending = 0;
    Ticks scriptTime = 0;  // where the pauses and instants so far have taken the time
    // The time in ticks that the script may reach. It is compared after each {Wait}; {At},
    // {Shown}, {BreakAt} and {Ended} are held to the same limit by secondsTicks.
    constexpr Ticks latestTicks = latestInstantSeconds * ticksPerSecond;
    Reader r{text};
    auto fail = [&](int line, int column, std::string what) {
        error = ScriptError{line, column, std::move(what)};
        return std::nullopt;
    };
    bool begun = false;  // a key or an instant has been written
    // Pauses in a row add up into one.
    auto flushPending = [&] {
        // Has to run before any other item is added, or the pause would land behind the thing it
        // delays. {Wait 1}{Wait 0.5}x becomes one pause and then the key; a pause of zero leaves
        // no item.
        if (pending > 0) script.add({ScriptItem::Kind::Wait, {}, pending});
        pending = 0;
    };
    auto type = [&](Key k) {
        flushPending();
        script.addKey(k);
        begun = true;
    };
    // Each item packs into no more bytes than the text that writes it.
    script.reserve(text.size());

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
            // Only the byte position moves. The line feed is read on the next round, where it
            // types Enter and starts the new line, so the column need not be kept.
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
                // Two steps, one for each brace, so that the column moves on by two for the one
                // key typed.
                r.advance(1, c);
                r.advance(1, c);
                continue;
            }
            // The search stops at a line end too, so a forgotten } is reported where its { stands
            // instead of swallowing the lines below.
            const std::size_t close = text.find_first_of("}\n", r.at + 1);
            if (close == std::string_view::npos || text[close] == '\n')
                return fail(line, column, "{ is not closed by } on the same line (write {{ for a {)");
            const std::string_view inside = text.substr(r.at + 1, close - r.at - 1);
            if (!inside.empty() && inside.front() == '#') {
                // a comment
            } else if (const auto wait = directive(inside, "Wait")) {
                const std::optional<Ticks> ticks = secondsTicks(trimBlanks(*wait), longestWaitSeconds);
                if (!ticks)
                    return fail(line, column, "bad {" + std::string(inside) +
                                                  "}: give seconds from 0 to 86400, such as {Wait 1.5}");
                // The pause is held back in `pending` while scriptTime moves at once, so the limit
                // is tested at the {Wait} that passes it. One {Wait} adds a day at most, so
                // neither sum can get far past the limit before it is caught.
                pending += *ticks;
                scriptTime += *ticks;
                if (scriptTime > latestTicks)
                    return fail(line, column, "the pauses so far take the time past " +
                                                  std::to_string(latestInstantSeconds) +
                                                  " seconds since the start, the latest a run may reach");
            } else if (const auto at = directive(inside, "At"), shown = directive(inside, "Shown");
                       at || shown) {
                const std::optional<Ticks> ticks = secondsTicks(trimBlanks(at ? *at : *shown), latestInstantSeconds);
                if (!ticks)
                    return fail(line, column, "bad {" + std::string(inside) +
                                                  "}: give the seconds since the start, from 0 to " +
                                                  std::to_string(latestInstantSeconds) + ", such as {" +
                                                  (at ? "At" : "Shown") + " 12.5}");
                // An instant earlier than the time already reached does not take scriptTime back.
                // After {At 100}{At 50} a following {Wait 1} is counted from 100.
                scriptTime = std::max(scriptTime, *ticks);
                flushPending();
                script.add({at ? ScriptItem::Kind::At : ScriptItem::Kind::Shown, {}, *ticks});
                begun = true;
            } else if (const auto check = directive(inside, "Check")) {
                const std::optional<std::uint32_t> digest = hexDigest(trimBlanks(*check));
                if (!digest)
                    return fail(line, column, "bad {" + std::string(inside) +
                                                  "}: give the screen's digest as 8 hexadecimal digits");
                flushPending();
                // The place in the script is kept with the digest so that a check that fails while
                // playing can be told by its line and column, when the text is no longer at hand.
                script.add({ScriptItem::Kind::Check, {}, 0, *digest, line, column});
            } else if (const auto breakAt = directive(inside, "BreakAt"), ended = directive(inside, "Ended");
                       breakAt || ended) {
                // {BreakAt P S}, {Ended N P S}
                const std::vector<std::string_view> words = wordsOf(breakAt ? *breakAt : *ended);
                const std::size_t first = breakAt ? 0 : 1;
                // {BreakAt} has no status, so it gets 0 here and passes the shared test below. For
                // {Ended} it stays empty until the first word is read.
                std::optional<std::uint64_t> status = breakAt ? std::optional<std::uint64_t>(0) : std::nullopt;
                std::optional<std::uint64_t> place;
                std::optional<Ticks> ticks;
                // With {Ended 0 1234 7.5}, `first` is 1: word 0 is the status, word 1 the place
                // and word 2 the seconds. Any other number of words leaves `place` and `ticks`
                // empty, which the next test refuses.
                if (words.size() == first + 2) {
                    if (!breakAt) status = wholeNumber(words[0]);
                    place = wholeNumber(words[first]);
                    ticks = secondsTicks(words[first + 1], latestInstantSeconds);
                }
                // A status above 255 is refused because KeyScript::add packs it into a single
                // byte.
                if (!status || *status > 255 || !place || *place == 0 || !ticks)
                    return fail(line, column, "bad {" + std::string(inside) +
                                                  (breakAt ? "}: give the place and the seconds, such as {BreakAt 1234 7.5}"
                                                           : "}: give the status, the place and the seconds, such as "
                                                             "{Ended 0 1234 7.5}"));
                scriptTime = std::max(scriptTime, *ticks);
                flushPending();
                ScriptItem item{breakAt ? ScriptItem::Kind::BreakAt : ScriptItem::Kind::Ended, {}, *ticks};
                item.place = *place;
                item.status = static_cast<int>(*status);
                script.add(item);
                begun = true;
            } else if (const auto start = directive(inside, "Start")) {
                const std::optional<std::int32_t> t = parseTimeOfDay(trimBlanks(*start));
                if (!t)
                    return fail(line, column, "bad {" + std::string(inside) +
                                                  "}: give the time of day as HH:MM:SS.hh, such as {Start 12:00:00.55}");
                // The time of day is applied once, when ScriptKeys is made, so a {Start} after
                // something has been played could not take effect where it stands.
                if (begun || pending > 0 || script.startHundredths)
                    return fail(line, column, "{Start} comes once, before the first key, {Wait} or {At}");
                script.startHundredths = *t;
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
    // A pause at the very end has no item after it to flush it and would be lost.
    flushPending();
    return script;
}

namespace {

// The byte that follows a 0 in the packed script. KeyScript::add and KeyScript::at must agree on
// each tag and on the fields after it, in the same order.
enum Tag : std::uint8_t { nulKey, specialKey, waitTag, atTag, shownTag, checkTag, breakAtTag, endedTag };

// Seven bits to a byte, the lowest first, with the top bit set on each byte but the last. 300
// becomes AC 02, and a value below 128 takes one byte.
void putVarint(std::vector<std::uint8_t>& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

// Moves `at` past the bytes it reads, so fields are read one after another with the same index. It
// stops at the end of the data even if the last byte promised more.
std::uint64_t getVarint(const std::vector<std::uint8_t>& in, std::size_t& at) {
    std::uint64_t v = 0;
    for (int shift = 0; at < in.size(); shift += 7) {
        const std::uint8_t b = in[at++];
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return v;
}

}  // namespace

// A key byte other than 0 stands for itself; 0 begins a tagged item.
void KeyScript::add(const ScriptItem& item) {
    using Kind = ScriptItem::Kind;
    if (item.kind == Kind::Key && item.key.name == KeyName::Char && item.key.code != 0) {
        packed_.push_back(item.key.code);
        return;
    }
    // An A followed by {F3} is packed as 65, then 0, specialKey, the number of KeyName::Function,
    // and 3. Plain typing thus costs one byte a key.
    packed_.push_back(0);
    switch (item.kind) {
        case Kind::Key:
            if (item.key.name == KeyName::Char) {
                packed_.push_back(nulKey);
            } else {
                packed_.push_back(specialKey);
                packed_.push_back(static_cast<std::uint8_t>(item.key.name));
                packed_.push_back(item.key.code);
            }
            break;
        case Kind::Wait:
        case Kind::At:
        case Kind::Shown:
            packed_.push_back(item.kind == Kind::Wait ? waitTag : item.kind == Kind::At ? atTag : shownTag);
            putVarint(packed_, static_cast<std::uint64_t>(item.ticks));
            break;
        case Kind::Check:
            packed_.push_back(checkTag);
            // Four fixed bytes, the lowest first, as a digest is spread over the whole range and
            // would gain nothing from the variable form.
            for (int shift = 0; shift < 32; shift += 8) packed_.push_back(static_cast<std::uint8_t>(item.digest >> shift));
            putVarint(packed_, static_cast<std::uint64_t>(item.line));
            putVarint(packed_, static_cast<std::uint64_t>(item.column));
            break;
        case Kind::BreakAt:
        case Kind::Ended:
            packed_.push_back(item.kind == Kind::BreakAt ? breakAtTag : endedTag);
            if (item.kind == Kind::Ended) packed_.push_back(static_cast<std::uint8_t>(item.status));
            putVarint(packed_, item.place);
            putVarint(packed_, static_cast<std::uint64_t>(item.ticks));
            break;
    }
}

// `offset` must be 0 or a `next` given by an earlier call; from the middle of an item the bytes
// would be misread. At the end nothing is returned and `next` is left as it was.
std::optional<ScriptItem> KeyScript::at(std::size_t offset, std::size_t& next) const {
    using Kind = ScriptItem::Kind;
    if (offset >= packed_.size()) return std::nullopt;
    std::size_t i = offset;
    ScriptItem item;
    const std::uint8_t b = packed_[i++];
    if (b != 0) {
        // The kind is not set for keys, here or below, so this relies on a fresh ScriptItem being
        // of the kind Key.
        item.key = Key::character(b);
    } else {
        switch (packed_[i++]) {
            case nulKey: item.key = Key::character(0); break;
            case specialKey:
                item.key = Key::special(static_cast<KeyName>(packed_[i]), packed_[i + 1]);
                i += 2;
                break;
            case waitTag:
            case atTag:
            case shownTag:
                // `i` is already past the tag, hence i - 1. The kind has to be settled before
                // getVarint moves `i` on.
                item.kind = packed_[i - 1] == waitTag ? Kind::Wait : packed_[i - 1] == atTag ? Kind::At : Kind::Shown;
                item.ticks = static_cast<Ticks>(getVarint(packed_, i));
                break;
            case checkTag:
                item.kind = Kind::Check;
                for (int shift = 0; shift < 32; shift += 8) item.digest |= static_cast<std::uint32_t>(packed_[i++]) << shift;
                item.line = static_cast<int>(getVarint(packed_, i));
                item.column = static_cast<int>(getVarint(packed_, i));
                break;
            case breakAtTag:
            case endedTag:
                item.kind = packed_[i - 1] == breakAtTag ? Kind::BreakAt : Kind::Ended;
                if (item.kind == Kind::Ended) item.status = packed_[i++];
                item.place = getVarint(packed_, i);
                item.ticks = static_cast<Ticks>(getVarint(packed_, i));
                break;
        }
    }
    next = i;
    return item;
}

std::vector<ScriptItem> KeyScript::items() const {
    std::vector<ScriptItem> all;
    std::size_t offset = 0, next = 0;
    while (const std::optional<ScriptItem> item = at(offset, next)) {
        all.push_back(*item);
        offset = next;
    }
    return all;
}

// The codes with names of their own come before the range of control letters, or 8 would be
// written as {Ctrl+H} and 13 as {Ctrl+M}. A { is doubled because a single one opens a directive.
// Special keys without a spelling become {OtherKey}, so those do not read back as the same key.
std::string scriptTextOf(Key k) {
    switch (k.name) {
        case KeyName::Char:
            switch (k.code) {
                case 0: return "{Ctrl+@}";
                case 8: return "{Backspace}";
                case 9: return "{Tab}";
                case 13: return "\n";
                case 27: return "{Esc}";
                case '{': return "{{";
                default: break;
            }
            if (k.code >= 1 && k.code <= 26) return std::string("{Ctrl+") + static_cast<char>('A' + k.code - 1) + "}";
            if (k.code >= 32 && k.code < 127) return std::string(1, static_cast<char>(k.code));
            return std::string(glyphUtf8(k.code));
        case KeyName::Function: return "{F" + std::to_string(k.code) + "}";
        case KeyName::Alt:
            if (k.code == ' ') return "{Alt+Space}";
            if (k.code == '}') return "{Alt+CloseBrace}";
            if (k.code > ' ' && k.code < 127) return std::string("{Alt+") + static_cast<char>(k.code) + "}";
            return "{OtherKey}";
        default:
            for (const NamedKey& n : namedKeys)
                if (n.key == k) {
                    std::string text = "{";
                    text.append(n.name);
                    text += '}';
                    return text;
                }
            return "{OtherKey}";
    }
}

// Rounds down to a millisecond, then up to a tick as the parser does. The result is never after
// `t`, because `t` is itself a whole tick at or after that millisecond.
Ticks wholeMillisecondAtOrBefore(Ticks t) {
    if (t <= 0) return 0;
    // Whole seconds and the rest are converted apart, so that a late time is not multiplied by
    // 1000 in full and the product stays small.
    const std::int64_t ms = t / ticksPerSecond * 1000 + t % ticksPerSecond * 1000 / ticksPerSecond;
    // Read back as {At} reads it: rounded up to a tick.
    return ms / 1000 * ticksPerSecond + (ms % 1000 * ticksPerSecond + 999) / 1000;
}

std::string secondsText(Ticks t) {
    const std::int64_t ms = t / ticksPerSecond * 1000 + t % ticksPerSecond * 1000 / ticksPerSecond;
    // Adding 1000 and dropping the first digit keeps the leading zeros: 7 milliseconds become 1007
    // and then "007". Anything finer than a millisecond is cut off, so use exactSecondsText where
    // the tick must survive.
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    return std::to_string(ms / 1000) + "." + fraction;
}

std::string exactSecondsText(Ticks t) {
    if (t <= 0) return "0.000";
    // Prefers the short form, and takes it only when reading it back gives the very same tick.
    if (wholeMillisecondAtOrBefore(t) == t) return secondsText(t);
    // Cut to the nanosecond: less than a tick before t, so read back rounded
    // up to a tick it is t.
    const std::int64_t ns = t / ticksPerSecond * 1'000'000'000 + t % ticksPerSecond * 1'000'000'000 / ticksPerSecond;
    return std::to_string(ns / 1'000'000'000) + "." + std::to_string(1'000'000'000 + ns % 1'000'000'000).substr(1);
}

std::string scriptItemText(const ScriptItem& item) {
    switch (item.kind) {
        case ScriptItem::Kind::Key: return scriptTextOf(item.key);
        case ScriptItem::Kind::Wait: {
            // Pauses in a row were added up; one {Wait} says a day at most.
            constexpr Ticks day = longestWaitSeconds * ticksPerSecond;
            std::string text;
            Ticks left = item.ticks;
            // Exactly two days give {Wait 86400}{Wait 86400.000}: the loop stops when one day is
            // left, which a single {Wait} may still say. The parser adds them up again.
            for (; left > day; left -= day) text += "{Wait 86400}";
            return text + "{Wait " + exactSecondsText(left) + "}";
        }
        case ScriptItem::Kind::At: return "{At " + exactSecondsText(item.ticks) + "}";
        case ScriptItem::Kind::Shown: return "{Shown " + exactSecondsText(item.ticks) + "}";
        // A check has no text here. skip does not pass checks on, and screenWaited writes a new
        // one from the digest it has just worked out.
        case ScriptItem::Kind::Check: break;
        case ScriptItem::Kind::BreakAt: return breakAtText(item.place, item.ticks);
        case ScriptItem::Kind::Ended: return endedText(item.status, item.place, item.ticks);
    }
    return {};
}

std::string breakAtText(std::uint64_t place, Ticks at) {
    return "{BreakAt " + std::to_string(place) + " " + exactSecondsText(at) + "}";
}

std::string endedText(int status, std::uint64_t place, Ticks at) {
    return "{Ended " + std::to_string(status) + " " + std::to_string(place) + " " + exactSecondsText(at) + "}";
}

// FNV-1a, a byte at a time, numbers little-endian.
void CheckDigest::mix(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i, value >>= 8) hash_ = (hash_ ^ static_cast<std::uint8_t>(value)) * 16'777'619u;
}

void CheckDigest::heard(const SoundRecord& r) {
    mix(static_cast<std::uint8_t>(r.kind), 1);
    mix(static_cast<std::uint64_t>(r.start), 8);
    mix(r.lengthCounts, 4);
    mix(static_cast<std::uint32_t>(r.frequencyHz), 4);
}

// Takes the same 17 bytes as heard: one for the kind, eight for the time, and eight zeros in place
// of length and frequency.
void CheckDigest::heardSilence(Ticks at) {
    mix(3, 1);
    mix(static_cast<std::uint64_t>(at), 8);
    mix(0, 8);
}

// Adds the screen on top of the sounds heard since the last restart, then starts afresh, so each
// sound counts towards one digest only. A second call on the same screen may therefore give
// another value.
std::uint32_t CheckDigest::take(const ConsoleState& screen) {
    for (const auto& row : screen.cells)
        for (const Cell& c : row) {
            mix(c.glyph, 1);
            mix(c.attribute, 1);
        }
    mix(static_cast<std::uint8_t>(screen.cursorRow), 1);
    mix(static_cast<std::uint8_t>(screen.cursorColumn), 1);
    mix(screen.cursorShown ? 1 : 0, 1);
    const std::uint32_t digest = hash_;
    restart();
    return digest;
}

// The starting value is taken from a new CheckDigest, so it is written down in one place only.
void CheckDigest::restart() { hash_ = CheckDigest{}.hash_; }

// The digest of the screen alone. It equals what screenWaited works out only when no sound was
// mixed in since the last restart.
std::uint32_t screenDigest(const ConsoleState& screen) { return CheckDigest{}.take(screen); }

// The time of day is set first, because screenScrolling may already arm an instant for the first
// clock reading if the script begins with {Shown}.
ScriptKeys::ScriptKeys(const KeyScript& script, VirtualTime& time) : script_(script), time_(time) {
    if (script.startHundredths) time.startAt(*script.startHundredths);
    // The program's start counts as a showing of the screen: a recording
    // says when the game first read the clock.
    screenScrolling();
}

// Looks at the next item without using it up; only skip moves `next_`.
std::optional<ScriptItem> ScriptKeys::peek() const {
    std::size_t after = 0;
    return script_.at(next_, after);
}

void ScriptKeys::skip() {
    std::size_t after = next_;
    const std::optional<ScriptItem> item = script_.at(next_, after);
    if (!item) return;
    next_ = after;
    // The rewritten script gets each item as it is used up, in the order of play. Checks are left
    // out because screenWaited writes its own, and passing the old one on would leave two.
    if (rewrite && item->kind != ScriptItem::Kind::Check) rewrite(scriptItemText(*item));
}

// Returns nothing when the script has run out. Pauses and instants on the way move the virtual
// time, so the key arrives at its recorded moment.
std::optional<Key> ScriptKeys::nextKey() {
    // A clock reading the game did not make as recorded is not carried over
    // to the key.
    time_.moveToAtNextReading(std::nullopt);
    while (const std::optional<ScriptItem> item = peek()) {
        skip();
        switch (item->kind) {
            case ScriptItem::Kind::Key:
                // As a real keyboard's Break: the game acts on it at once.
                if (item->key == Key::special(KeyName::Break, keyboardBreakCode)) requestBreak();
                // Comes after skip, so that `next_` is already behind the key and the search
                // covers what was recorded between it and the next wait.
                armPlaces();
                return item->key;
            case ScriptItem::Kind::Wait: time_.advance(item->ticks); break;
            case ScriptItem::Kind::At:
            case ScriptItem::Kind::Shown: time_.moveTo(item->ticks); break;
            // Recorded for a place this game did not come to (it went
            // otherwise): the checks tell.
            case ScriptItem::Kind::BreakAt: break;
            case ScriptItem::Kind::Ended:
                // Ended at this wait, from outside: no key came.
                endFromOutside(*item);
            case ScriptItem::Kind::Check:
                // The recording waited here; this game goes straight on.
                if (!mismatch_) mismatch_ = Mismatch{item->line, item->column};
                // A check still in front here was not used up by screenWaited, so it counts as
                // failed. Only the first failure keeps its place in the script, while the count
                // goes on.
                ++mismatchCount_;
                break;
        }
    }
    return std::nullopt;
}

// Asks only for keys: pauses or checks may still be left when it says true. `keyAhead_` remembers
// how far the search got, so repeated calls do not walk the same items again; it is ignored once
// `next_` has passed it.
bool ScriptKeys::exhausted() const {
    std::size_t offset = std::max(next_, keyAhead_);
    std::size_t after = 0;
    while (const std::optional<ScriptItem> item = script_.at(offset, after)) {
        if (item->kind == ScriptItem::Kind::Key) {
            keyAhead_ = offset;
            return false;
        }
        offset = after;
    }
    keyAhead_ = offset;
    return true;
}

// Reached from nextKey and from the place that armPlaces sets. The time moves first, so that the
// ending and the stopping of the sound happen at the recorded instant, and the exception comes
// last because nothing after it would run.
void ScriptKeys::endFromOutside(const ScriptItem& end) {
    time_.moveTo(end.ticks);
    if (onEnding) onEnding();
    stopSound();
    throw ProgramEnd{end.status};
}

// Looks ahead without using anything up. At most one place is set, the first {BreakAt} or {Ended}
// found with nothing but {Shown} in between; any other item ends the search.
void ScriptKeys::armPlaces() {
    std::size_t offset = next_, after = 0;
    while (const std::optional<ScriptItem> item = script_.at(offset, after)) {
        if (item->kind == ScriptItem::Kind::BreakAt) {
            atPlace(item->place, item->ticks, [] { requestBreak(); });
            return;
        }
        if (item->kind == ScriptItem::Kind::Ended) {
            // The item is copied into the callback, since the one in the loop is gone by the time
            // the game comes to the place.
            atPlace(item->place, item->ticks, [this, end = *item] { endFromOutside(end); });
            return;
        }
        if (item->kind != ScriptItem::Kind::Shown) return;
        offset = after;
    }
}

void ScriptKeys::screenWaited(const ConsoleState& screen) {
    // The Break acted where it was recorded, before this wait.
    while (peek() && peek()->kind == ScriptItem::Kind::BreakAt) skip();
    const std::optional<ScriptItem> item = peek();
    const bool checked = item && item->kind == ScriptItem::Kind::Check;
    if (!checked && !rewrite) {
        digest_.restart();  // no check here to hear the sound before it
        return;
    }
    // Taken once and used for both the rewritten check and the comparison, because taking it
    // clears the sounds heard.
    const std::uint32_t digest = digest_.take(screen);
    if (rewrite) {
        // The text is 16 characters long, 7 before the digits, 8 digits and the brace, and needs
        // one more for the closing zero.
        char check[20];
        std::snprintf(check, sizeof check, "{Check %08X}", digest);
        rewrite(check);
    }
    if (!checked) return;
    skip();
    if (item->digest != digest) {
        if (!mismatch_) mismatch_ = Mismatch{item->line, item->column};
        ++mismatchCount_;
    }
}

// The constructor calls it too, for the start of the program. If the next item is not a {Shown},
// nothing is used up and the time is left alone.
void ScriptKeys::screenScrolling() {
    // Only the first scroll after a reading: the recording took one instant
    // for all the scrolls before the game read the clock again.
    if (time_.armed()) return;
    const std::optional<ScriptItem> item = peek();
    if (!item || item->kind != ScriptItem::Kind::Shown) return;
    // The item is used up now, but its instant takes effect only when the game next reads the
    // clock. If a key is asked for first, nextKey cancels it.
    skip();
    time_.moveToAtNextReading(item->ticks);
}

}  // namespace gourdfray
