/*
 * Works out whether a terminal can show the game and words the refusal when it cannot. An entry's
 * bytes, in the form findTerminfoEntry returns them, go into terminalProblem, which has
 * entryHasCursorAddressing walk their binary layout. Terminal faults are tested before the
 * character set, and the first one found is the one line returned. The advice text, which
 * localeAdvice can build, is added only to the character set message.
 */
#include "platform/terminal/terminal_check.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace gourdfray {

namespace {

// Little-endian and signed whatever the host's byte order: FF FF gives 65535 - 65536 = -1. The
// caller must make sure that at + 1 is inside s.
int little16(std::string_view s, std::size_t at) {
    const auto lo = static_cast<std::uint8_t>(s[at]);
    const auto hi = static_cast<std::uint8_t>(s[at + 1]);
    const int v = lo | hi << 8;
    return v >= 0x8000 ? v - 0x10000 : v;
}

// cursor_address, the eleventh string capability of every terminfo entry.
constexpr int cupIndex = 10;

std::optional<std::string> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::optional<bool> entryHasCursorAddressing(std::string_view e) {
    if (e.size() < 12) return std::nullopt;
    const int magic = little16(e, 0);
    const int numberBytes = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
    if (numberBytes == 0) return std::nullopt;
    const int namesSize = little16(e, 2), booleans = little16(e, 4), numbers = little16(e, 6),
              strings = little16(e, 8);
    if (namesSize < 0 || booleans < 0 || numbers < 0 || strings < 0) return std::nullopt;
    // With 21 bytes of names and 38 booleans this is 71, padded to 72; 15 two-byte numbers then
    // put the string offsets at 102, and cup's at 122.
    std::size_t at = 12 + std::size_t(namesSize) + std::size_t(booleans);
    if (at % 2) ++at;  // numbers start on an even byte
    at += std::size_t(numbers) * numberBytes;
    // A table that ends before cup's slot means the capability is absent, a definite no, while a
    // cut-off file below gives no answer.
    if (strings <= cupIndex) return false;
    at += 2 * cupIndex;
    if (at + 2 > e.size()) return std::nullopt;
    return little16(e, at) >= 0;  // -1 absent, -2 cancelled
}

std::optional<std::string> findTerminfoEntry(const std::string& term) {
    // A slash would let the name lead out of the directories searched, and term[0] below needs a
    // character.
    if (term.empty() || term.find('/') != std::string::npos) return std::nullopt;
    std::vector<std::string> dirs;
    if (const char* t = std::getenv("TERMINFO")) dirs.push_back(t);
    if (const char* home = std::getenv("HOME")) dirs.push_back(std::string(home) + "/.terminfo");
    if (const char* list = std::getenv("TERMINFO_DIRS")) {
        // An empty item stands for the system directory: "a::b" searches a, /usr/share/terminfo,
        // then b.
        std::stringstream s(list);
        for (std::string d; std::getline(s, d, ':');) dirs.push_back(d.empty() ? "/usr/share/terminfo" : d);
    }
    for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) dirs.push_back(d);
    char hex[3];
    // Entries are filed under the first letter or its hex code, so xterm is looked for in x and
    // then 78. The cast keeps a byte above 127 to two digits.
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    for (const std::string& d : dirs)
        for (const std::string& sub : {std::string(1, term[0]), std::string(hex)})
            if (auto entry = readWhole(d + "/" + sub + "/" + term)) return entry;
    return std::nullopt;
}

// A variable set to an empty string counts as unset, and the search moves on to the next.
std::string localeAdvice(const char* (*variable)(const char*)) {
    for (const char* name : {"LC_ALL", "LC_CTYPE"})
        if (const char* v = variable(name); v && *v)
            return std::string(name) + "=" + v + " decides it; try " + name + "=C.UTF-8";
    const char* lang = variable("LANG");
    return lang && *lang ? "LANG=" + std::string(lang) + " decides it; try LANG=C.UTF-8"
                         : "LANG is not set; try LANG=C.UTF-8";
}

std::optional<std::string> terminalProblem(const char* term, std::string_view codeset,
                                           const std::optional<std::string>& entry, const std::string& advice) {
    const std::string needs = "the game needs a terminal that can move its cursor (such as xterm or linux), ";
    if (!term || !*term) return needs + "but TERM is not set";
    const std::string_view t = term;
    if (t == "dumb") return needs + "but TERM is dumb";
    if (entry) {
        const std::optional<bool> cup = entryHasCursorAddressing(*entry);
        // Only a definite no refuses; an entry that could not be parsed passes like a missing one.
        if (cup && !*cup) return needs + "but TERM is " + std::string(t) + ", which cannot";
    }
    if (codeset != "UTF-8")
        return "the game needs a UTF-8 locale (such as C.UTF-8), but the character set is " +
               std::string(codeset.empty() ? "not known" : codeset) + "; " + advice;
    return std::nullopt;
}

}  // namespace gourdfray
