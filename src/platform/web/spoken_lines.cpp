#include "platform/web/spoken_lines.h"

#include <map>
#include <string_view>

#include "console/cp437.h"

namespace gourdfray {

namespace {

// Glyphs that read as text: printable ASCII, the accented letters and the
// Spanish marks and quotes. The faces, arrows, box drawing, blocks and
// shades, the Greek and the mathematics are pictures here.
bool readable(std::uint8_t b) { return (b > 32 && b < 127) || (b >= 128 && b <= 168) || b == 173 || b == 174 || b == 175; }

bool letter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 128 && b <= 165); }

std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// A row worth speaking has two letters or more (the ground, the hit points
// and the art have none), and is not a row of the superpower banner: one
// word printed over and over.
bool worthSpeaking(std::string_view bytes) {
    int letters = 0;
    for (char c : bytes) letters += letter(static_cast<std::uint8_t>(c)) ? 1 : 0;
    if (letters < 2) return false;
    const std::vector<std::string_view> words = wordsOf(bytes);
    std::map<std::string_view, int> counts;
    int most = 0;
    for (std::string_view w : words)
        if (w.size() > 1) most = std::max(most, ++counts[w]);
    return !(most >= 3 && 2 * most >= int(words.size()));
}

// The row's readable bytes, blanks between them collapsed; code page 437.
std::string rowBytes(const ConsoleState& screen, int row) {
    std::string out;
    bool blank = false;
    for (int column = 1; column <= screenColumns; ++column) {
        const std::uint8_t b = screen.cell(row, column).glyph;
        if (!readable(b)) {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += static_cast<char>(b);
    }
    return worthSpeaking(out) ? out : std::string();
}

std::string utf8Of(std::string_view bytes) {
    std::string out;
    for (char c : bytes) out += glyphUtf8(static_cast<std::uint8_t>(c));
    return out;
}

}  // namespace

std::string spokenText(const ConsoleState& screen, int row) { return utf8Of(rowBytes(screen, row)); }

std::vector<std::string> SpokenLines::next(const ConsoleState& screen) {
    std::vector<std::string> lines;
    for (int row = 1; row <= screenRows; ++row) {
        std::string text = spokenText(screen, row);
        std::string& said = said_[std::size_t(row - 1)];
        if (text == said) continue;
        if (!said.empty() && text.size() > said.size() && text.compare(0, said.size(), said) == 0) {
            const std::size_t from = text.find_first_not_of(' ', said.size());
            if (from != std::string::npos) lines.push_back(text.substr(from));
        } else if (!text.empty()) {
            lines.push_back(text);
        }
        said = std::move(text);
    }
    return lines;
}

}  // namespace gourdfray
