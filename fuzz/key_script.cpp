// Key scripts from any bytes: each is parsed into keys and pauses, or
// refused with one error that points inside the text. A parsed script,
// written back out, parses to the same keys and pauses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "platform/headless/key_script.h"
#include "support.h"

namespace gourdfray::fuzz {
namespace {

std::string keyText(const Key& k) {
    switch (k.name) {
        case KeyName::Char: break;
        case KeyName::Up: return "{Up}";
        case KeyName::Down: return "{Down}";
        case KeyName::Left: return "{Left}";
        case KeyName::Right: return "{Right}";
        case KeyName::Home: return "{Home}";
        case KeyName::End: return "{End}";
        case KeyName::PgUp: return "{PgUp}";
        case KeyName::PgDn: return "{PgDn}";
        case KeyName::Ins: return "{Ins}";
        case KeyName::Del: return "{Del}";
        case KeyName::CtrlLeft: return "{CtrlLeft}";
        case KeyName::CtrlRight: return "{CtrlRight}";
        case KeyName::CtrlEnd: return "{CtrlEnd}";
        case KeyName::Function: return "{F" + std::to_string(k.code) + "}";
        case KeyName::Break: return "{Break}";
        default: broken("a script gave a key no script can name: " + describe(k));
    }
    const std::uint8_t b = k.code;
    if (b == 13) return "{Enter}";
    if (b == 27) return "{Esc}";
    if (b == '{') return "{{";
    if (b >= 1 && b <= 26) return std::string("{Ctrl+") + static_cast<char>('A' + b - 1) + "}";
    if (b >= 0x20 && b < 0x7F) return std::string(1, static_cast<char>(b));
    if (b == 0) broken("a script gave the character 0");
    return std::string(glyphUtf8(b));  // 28 to 31, 127 and 128 up: the glyph
}

// Seconds with nine decimals that round up to exactly these ticks, a day at
// most each: rounded down, the nanoseconds fall short of the ticks by less
// than one, and the script rounds up.
std::string waitText(Ticks ticks) {
    constexpr Ticks day = ticksPerSecond * 86'400;
    std::string out;
    for (; ticks > 0; ticks -= std::min(ticks, day)) {
        const Ticks part = std::min(ticks, day);
        const Ticks seconds = part / ticksPerSecond;
        const Ticks nanoseconds = part % ticksPerSecond * 1'000'000'000 / ticksPerSecond;
        std::string fraction = std::to_string(nanoseconds);
        fraction.insert(0, 9 - fraction.size(), '0');
        out += "{Wait " + std::to_string(seconds) + "." + fraction + "}";
    }
    return out;
}

std::string scriptText(const KeyScript& script) {
    std::string out;
    for (const ScriptKey& k : script.keys) out += waitText(k.waitBefore) + keyText(k.key);
    return out + waitText(script.waitAtEnd);
}

void checkError(std::string_view text, const ScriptError& error) {
    check(!error.what.empty(), "an error that says nothing");
    check(error.what.find('\n') == std::string::npos, "an error of more than one line: " + error.what);
    const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
    check(error.line >= 1 && error.line <= lines, "error on line " + std::to_string(error.line));
    std::size_t lineStart = 0;
    for (int l = 1; l < error.line; ++l) lineStart = text.find('\n', lineStart) + 1;
    const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
    // Columns count characters, so never more than the line has bytes, plus one.
    check(error.column >= 1 && static_cast<std::size_t>(error.column) <= lineEnd - lineStart + 1,
          "error in column " + std::to_string(error.column) + " of a line of " +
              std::to_string(lineEnd - lineStart) + " bytes");
}

}  // namespace
}  // namespace gourdfray::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gourdfray;
    using namespace gourdfray::fuzz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ScriptError error;
    const std::optional<KeyScript> script = parseKeyScript(text, error);
    if (!script) {
        checkError(text, error);
        return 0;
    }
    for (const ScriptKey& k : script->keys) check(k.waitBefore >= 0, "a pause before a key is negative");
    check(script->waitAtEnd >= 0, "the pause at the end is negative");

    const std::string again = scriptText(*script);
    ScriptError againError;
    const std::optional<KeyScript> reparsed = parseKeyScript(again, againError);
    if (!reparsed) broken("the script written back is refused: " + againError.what + " in " + again);
    check(reparsed->keys.size() == script->keys.size(), "the script written back has other keys: " + again);
    for (std::size_t i = 0; i < script->keys.size(); ++i) {
        check(reparsed->keys[i].key == script->keys[i].key,
              "key " + std::to_string(i) + " written back is " + describe(reparsed->keys[i].key));
        check(reparsed->keys[i].waitBefore == script->keys[i].waitBefore,
              "the pause before key " + std::to_string(i) + " written back is " +
                  std::to_string(reparsed->keys[i].waitBefore) + " ticks, not " +
                  std::to_string(script->keys[i].waitBefore));
    }
    check(reparsed->waitAtEnd == script->waitAtEnd, "the pause at the end written back differs");
    return 0;
}
