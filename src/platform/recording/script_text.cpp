/*
 * Writes keys, instants and directives in the spelling parseKeyScript reads. scriptItemText picks
 * the form for an item and leans on scriptTextOf for keys and on exactSecondsText for times. Times
 * are cut down to a decimal and the parser rounds up to a tick, so the two roundings have to stay
 * a pair for an instant to come back unchanged.
 */
#include "platform/recording/script_text.h"

#include <cstdint>
#include <string>

#include "console/cp437.h"
#include "platform/recording/key_names.h"

namespace gourdfray {

std::string scriptTextOf(Key k) {
    switch (k.name) {
        case KeyName::Char:
            switch (k.code) {
                // These go before the ranges below, which would write 8 as {Ctrl+H} and 13 as
                // {Ctrl+M}, and { as a single brace that opens a directive.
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
            // Codes 28 to 31, 127 and the upper half are written as glyphs, since the parser
            // refuses raw control characters.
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

Ticks wholeMillisecondAtOrBefore(Ticks t) {
    if (t <= 0) return 0;
    // Whole seconds and the rest are scaled apart, which keeps the products small. Were there 3000
    // ticks to a second, t = 4 would give 1 ms, which reads back as tick 3.
    const std::int64_t ms = t / ticksPerSecond * 1000 + t % ticksPerSecond * 1000 / ticksPerSecond;
    // Read back as {At} reads it: rounded up to a tick.
    return ms / 1000 * ticksPerSecond + (ms % 1000 * ticksPerSecond + 999) / 1000;
}

std::string secondsText(Ticks t) {
    const std::int64_t ms = t / ticksPerSecond * 1000 + t % ticksPerSecond * 1000 / ticksPerSecond;
    // Adding 1000 and dropping the first digit keeps the leading zeros: 7 ms becomes 1007, then
    // "007".
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    return std::to_string(ms / 1000) + "." + fraction;
}

std::string exactSecondsText(Ticks t) {
    if (t <= 0) return "0.000";
    if (wholeMillisecondAtOrBefore(t) == t) return secondsText(t);
    // Cut to the nanosecond: less than a tick before t, so read back rounded
    // up to a tick it is t.
    const std::int64_t ns = t / ticksPerSecond * 1'000'000'000 + t % ticksPerSecond * 1'000'000'000 / ticksPerSecond;
    // With 3000 ticks to a second, tick 4 is not a whole millisecond and becomes "0.001333333";
    // rounded up, that reads back as 4.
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
            // Two and a half days become two {Wait 86400} and a {Wait 43200.000}, which the parser
            // adds up again. Exactly one day stays in the last {Wait}.
            for (; left > day; left -= day) text += "{Wait 86400}";
            return text + "{Wait " + exactSecondsText(left) + "}";
        }
        case ScriptItem::Kind::At: return "{At " + exactSecondsText(item.ticks) + "}";
        case ScriptItem::Kind::Shown: return "{Shown " + exactSecondsText(item.ticks) + "}";
        // Gives empty text: a check's digest belongs to the run, so ScriptKeys writes it itself
        // from the new one.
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
    // The order must match what the parser expects: status, place, seconds.
    return "{Ended " + std::to_string(status) + " " + std::to_string(place) + " " + exactSecondsText(at) + "}";
}

}  // namespace gourdfray
