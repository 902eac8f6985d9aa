/*
 * Turns the text of a key script into a KeyScript in one pass, or stops at the first fault with
 * its line, column and message. A Reader decodes one character at a time: a plain character
 * becomes a key, while a { hands the text up to its } first to the directive tests and then to the
 * key names. Pauses wait in `pending` until the next item is added, so neighbouring {Wait}s become
 * one. `scriptTime` runs beside it to hold the pauses to the latest instant a run may reach. The
 * small helpers return nothing for bad input, and the parser words the message.
 */
#include "platform/recording/script_parser.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "console/cp437.h"
#include "platform/recording/key_names.h"
#include "platform/recording/time_of_day.h"

namespace gourdfray {

namespace {

constexpr std::int64_t latestInstantSeconds = scriptLatestSeconds;
// The nanosecond form of exactSecondsText has nine decimals, so it can be read back; the limit
// also keeps `fraction` and `scale` in secondsTicks to at most 10^9.
constexpr int mostWaitDecimals = 9;

std::optional<Key> keyNamed(std::string_view name) {
    for (const NamedKey& k : namedKeys)
        if (k.name == name) return k.key;
    // A control key's code is the letter's place in the alphabet: C gives 'C' - 'A' + 1 = 3, Z
    // gives 26.
    if (name.size() == 6 && name.substr(0, 5) == "Ctrl+" && name[5] >= 'A' && name[5] <= 'Z')
        return Key::character(static_cast<std::uint8_t>(name[5] - 'A' + 1));
    // A } would already have ended the directive, and a blank is refused; scriptTextOf writes
    // these two keys by name, as Alt+CloseBrace and Alt+Space.
    if (name.size() == 5 && name.substr(0, 4) == "Alt+" && name[4] > ' ' && name[4] < 0x7F && name[4] != '}')
        return Key::special(KeyName::Alt, static_cast<std::uint8_t>(name[4]));
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (char ch : name.substr(1)) {
            if (ch < '0' || ch > '9') return std::nullopt;
            n = n * 10 + (ch - '0');
        }
        // F1 to F12 pass; F01 is refused for its leading zero and F13 for its number.
        if (name[1] != '0' && n >= 1 && n <= 12)
            return Key::special(KeyName::Function, static_cast<std::uint8_t>(n));
    }
    return std::nullopt;
}

// "S" of {Wait S} and {At S}: whole seconds with an optional fraction, as
// ticks rounded up, so that the time of day moves on by at least S.
std::optional<Ticks> secondsTicks(std::string_view s, std::int64_t longestSeconds) {
    std::size_t i = 0;
    std::int64_t whole = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        whole = whole * 10 + (s[i] - '0');
        // Tested at each digit, so a long row of digits is refused before `whole` can overflow.
        if (whole > longestSeconds) return std::nullopt;
        ++i;
    }
    // At least one digit must come before the point (.5 is refused), and below at least one after
    // it (so is 1.).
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
    // The limit itself is allowed but nothing past it: with 86400, 86400.000 passes and 86400.001
    // does not.
    if (whole == longestSeconds && fraction > 0) return std::nullopt;
    // Adding scale - 1 before dividing rounds the fraction up to a tick. 1.5 has fraction 5 and
    // scale 10, so it gives one second's ticks plus (5 * ticksPerSecond + 9) / 10; a fraction of 0
    // adds nothing.
    return whole * ticksPerSecond + (fraction * ticksPerSecond + scale - 1) / scale;
}

// A whole number of at most 18 digits (a place, a status).
std::optional<std::uint64_t> wholeNumber(std::string_view s) {
    // Eighteen digits stay below 10^18, which 64 bits hold, so the loop needs no overflow test.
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
    // The words are views into the script's text, not copies. Blanks at the ends or in a row give
    // no empty words.
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

std::optional<std::uint32_t> hexDigest(std::string_view s) {
    // Exactly eight digits, leading zeros included, so the shifts fill the 32 bits and push none
    // out.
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
    // A bare name matches with empty arguments, so {Wait} is reported for its seconds and not as
    // an unknown key. A longer word such as "Waiting" does not match. The arguments keep their
    // leading blank, which the callers trim or split away.
    if (inside == name) return std::string_view{};
    if (inside.size() > name.size() && inside.substr(0, name.size()) == name &&
        (inside[name.size()] == ' ' || inside[name.size()] == '\t'))
        return inside.substr(name.size());
    return std::nullopt;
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
    // Digits go in from the lowest up, each in front of the last, and the size test pads to four:
    // 7 gives U+0007, 0x1F600 gives U+1F600.
    for (char32_t v = c; v != 0 || digits.size() < 4; v >>= 4) digits.insert(digits.begin(), hex[v & 0xF]);
    return "U+" + digits;
}

// Reads the script one character at a time and keeps its line and column.
struct Reader {
    std::string_view text;
    // A byte offset, while `column` counts characters: after "éé" this is 4 and `column` is 3.
    std::size_t at = 0;
    int line = 1;
    int column = 1;

    bool done() const { return at >= text.size(); }

    // The next character, decoded from UTF-8; nothing for a malformed
    // sequence (then nothing is consumed).
    std::optional<char32_t> peek(std::size_t& length) const {
        // Not to be called once done() holds, as this reads a byte without asking. `length` is set
        // only when a character is returned.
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
        // A sequence cut off by the end of the text is refused before its absent bytes are read.
        if (at + more >= text.size()) return std::nullopt;
        for (int k = 1; k <= more; ++k) {
            const auto b = static_cast<unsigned char>(text[at + k]);
            if ((b & 0xC0) != 0x80) return std::nullopt;
            // Each following byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 0x29 =
            // 0xE9, the letter é.
            c = (c << 6) | (b & 0x3F);
        }
        // Refuses a character written in more bytes than it needs (C0 80 for 0), one past the end
        // of Unicode, and the surrogates, which UTF-8 does not encode.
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

// `error` is written only through `fail`, so a good script leaves it as it was. On a fault the
// items gathered so far are dropped with `script`.
std::optional<KeyScript> parseKeyScript(std::string_view text, ScriptError& error) {
    KeyScript script;
    Ticks pending = 0;
    Ticks scriptTime = 0;  // where the pauses and instants so far have taken the time
    constexpr Ticks latestTicks = latestInstantSeconds * ticksPerSecond;
    Reader r{text};
    auto fail = [&](int line, int column, std::string what) {
        error = ScriptError{line, column, std::move(what)};
        return std::nullopt;
    };
    bool begun = false;  // a key or an instant has been written
    // Pauses in a row add up into one.
    auto flushPending = [&] {
        // Has to run before any other item is added, or the pause would land behind it. {Wait 0}
        // leaves nothing pending and adds no item.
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
            // A line end outside braces is typed as Enter, so a script cannot be broken into lines
            // just for looks.
            type(Key::character(13));
        } else if (c == '\r') {
            if (r.at + 1 >= text.size() || text[r.at + 1] != '\n')
                return fail(line, column, "a carriage return without a line feed");
            r.at += 1;  // CR LF is one line end
            // The next turn finds the line feed, which types the one Enter and resets the column.
            continue;
        } else if (c == '\t') {
            type(Key::character(9));
        } else if (c < 0x20 || c == 0x7F) {
            return fail(line, column, "control character " + codePointText(c) +
                                          "; write keys such as {Ctrl+A} by name");
        } else if (c == '{') {
            if (r.at + 1 < text.size() && text[r.at + 1] == '{') {
                type(Key::character('{'));
                // One step for each brace, so the column moves on by two.
                r.advance(1, c);
                r.advance(1, c);
                continue;
            }
            // The search stops at a line end too, so a forgotten } is reported at its { and does
            // not swallow the lines after it. It takes the first } there is: a comment cannot hold
            // one.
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
                // Not an item yet: {Wait 1}{Wait 2} is added as a single pause of 3 seconds once
                // something follows it or the text ends.
                pending += *ticks;
                scriptTime += *ticks;
                // One {Wait} is a day at most and the total is tested after each, so neither sum
                // can run more than a day past the limit.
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
                // An earlier instant does not turn the time back: after {At 10}{Wait 5}{At 12}
                // this stays at 15 seconds, though the item keeps its own 12. No limit test is
                // needed here, since secondsTicks has already refused anything later than the
                // latest instant.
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
                // The line and column go into the item so that ScriptKeys can tell where a check
                // first failed to match.
                script.add({ScriptItem::Kind::Check, {}, 0, *digest, line, column});
            } else if (const auto breakAt = directive(inside, "BreakAt"), ended = directive(inside, "Ended");
                       breakAt || ended) {
                // {BreakAt P S}, {Ended N P S}
                const std::vector<std::string_view> words = wordsOf(breakAt ? *breakAt : *ended);
                // Index of the place among the words. {Ended 3 1234 7.5} has its status in front
                // of it; {BreakAt 1234 7.5} has none, so its status is preset to 0 and one test
                // serves both.
                const std::size_t first = breakAt ? 0 : 1;
                std::optional<std::uint64_t> status = breakAt ? std::optional<std::uint64_t>(0) : std::nullopt;
                std::optional<std::uint64_t> place;
                std::optional<Ticks> ticks;
                // With a wrong number of words `place` and `ticks` stay empty, which the test
                // below refuses with the same message.
                if (words.size() == first + 2) {
                    if (!breakAt) status = wholeNumber(words[0]);
                    place = wholeNumber(words[first]);
                    ticks = secondsTicks(words[first + 1], latestInstantSeconds);
                }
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
                if (begun || pending > 0 || script.startHundredths)
                    return fail(line, column, "{Start} comes once, before the first key, {Wait} or {At}");
                // Kept beside the items, not among them: ScriptKeys sets the clock from it when it
                // is built, before it reads an item.
                script.startHundredths = *t;
            } else if (const std::optional<Key> k = keyNamed(inside)) {
                // Key names are tried last, so a directive's name wins over a key of the same
                // name.
                type(*k);
            } else {
                return fail(line, column, "unknown key name {" + std::string(inside) + "}");
            }
            // Step over the braces and what is between them, counting columns
            // in characters.
            while (r.at <= close) {
                std::size_t n = 0;
                // A } byte is never part of a longer UTF-8 sequence, so these steps meet `close`
                // exactly and end one past it. Comments are decoded as well: malformed UTF-8
                // inside one is a fault.
                const std::optional<char32_t> inner = r.peek(n);
                if (!inner) return fail(r.line, r.column, "not valid UTF-8");
                r.advance(n, *inner);
            }
            continue;
        } else if (const std::optional<std::uint8_t> byte = cp437FromUnicode(c)) {
            // Printable characters end up here, a } outside a directive among them, and are typed
            // as their single code page 437 byte.
            type(Key::character(*byte));
        } else {
            std::string glyph(text.substr(r.at, length));
            return fail(line, column, codePointText(c) + " " + glyph + " is not in code page 437");
        }
        r.advance(length, c);
    }
    // A pause at the very end has no later item to flush it and would be lost.
    flushPending();
    return script;
}

}  // namespace gourdfray
