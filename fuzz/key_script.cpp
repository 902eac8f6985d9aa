// Key scripts from any bytes: each is parsed into keys, pauses and the
// instants a recording keeps, or refused with one error that points inside
// the text. A parsed script, written back out with the recording's own way
// of writing keys, parses to the same items.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/dump.h"
#include "platform/recording/script_parser.h"
#include "platform/recording/script_text.h"
#include "support.h"

namespace gourdfray::fuzz {
namespace {

// As a recording writes it; a check with its digest.
std::string itemText(const ScriptItem& item) {
    static constexpr char hex[] = "0123456789ABCDEF";
    if (item.kind != ScriptItem::Kind::Check) return scriptItemText(item);
    std::string digits;
    for (int shift = 28; shift >= 0; shift -= 4) digits += hex[(item.digest >> shift) & 0xF];
    return "{Check " + digits + "}";
}

std::string scriptText(const KeyScript& script) {
    std::string out;
    if (script.startHundredths) out += "{Start " + timeOfDayText(*script.startHundredths) + "}";
    for (const ScriptItem& item : script.items()) out += itemText(item);
    return out;
}

// The same item; where a check was written is no part of it.
bool sameItem(ScriptItem a, ScriptItem b) {
    a.line = b.line = 0;
    a.column = b.column = 0;
    return a == b;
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
    const std::vector<ScriptItem> items = script->items();
    for (const ScriptItem& item : items) {
        check(item.ticks >= 0, "an item of negative time");
        if (item.kind == ScriptItem::Kind::Key && item.key.name == KeyName::Function)
            check(item.key.code >= 1 && item.key.code <= 12, "function key " + std::to_string(item.key.code));
    }

    // Written back out, key by key as a recording writes them.
    const std::string again = scriptText(*script);
    ScriptError againError;
    const std::optional<KeyScript> reparsed = parseKeyScript(again, againError);
    if (!reparsed) broken("the script written back is refused: " + againError.what + " in " + again);
    check(reparsed->startHundredths == script->startHundredths, "the start written back differs");
    const std::vector<ScriptItem> itemsAgain = reparsed->items();
    check(itemsAgain.size() == items.size(), "the script written back has other items: " + again);
    for (std::size_t i = 0; i < items.size(); ++i)
        check(sameItem(itemsAgain[i], items[i]),
              "item " + std::to_string(i) + " written back as " + itemText(items[i]) + " reads as " +
                  itemText(itemsAgain[i]));
    return 0;
}
