#include "platform/web/spoken_lines.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "console/cp437.h"

namespace gourdfray {

namespace {

// Glyphs that read as text: printable ASCII, the accented letters and the
// Spanish marks and quotes. The faces, arrows, box drawing, blocks and
// shades, the Greek and the mathematics are pictures here.
bool readable(std::uint8_t b) { return (b > 32 && b < 127) || (b >= 128 && b <= 168) || b == 173 || b == 174 || b == 175; }

bool letter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 128 && b <= 165); }

// A run of readable glyphs and the column it starts in.
struct Token {
    int column;
    std::string bytes;
};

std::vector<Token> tokensOf(const ConsoleState& screen, int row) {
    std::vector<Token> tokens;
    bool inToken = false;
    for (int column = 1; column <= screenColumns; ++column) {
        const std::uint8_t b = screen.cell(row, column).glyph;
        if (!readable(b)) {
            inToken = false;
            continue;
        }
        if (!inToken) tokens.push_back({column, {}});
        inToken = true;
        tokens.back().bytes += static_cast<char>(b);
    }
    return tokens;
}

int lettersIn(std::string_view s) {
    return int(std::count_if(s.begin(), s.end(), [](char c) { return letter(static_cast<std::uint8_t>(c)); }));
}

// "S-U-P-E-R" as "SUPER", three dashes between words as a blank.
std::string undashed(const std::string& token) {
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = std::min(token.find("---", at), token.size());
        const std::string_view piece = std::string_view(token).substr(at, end - at);
        bool spelt = piece.size() >= 3 && piece.size() % 2 == 1;
        for (std::size_t i = 0; spelt && i < piece.size(); ++i) spelt = (piece[i] == '-') == (i % 2 == 1);
        if (!spelt) return token;
        if (!out.empty()) out += ' ';
        for (std::size_t i = 0; i < piece.size(); i += 2) out += piece[i];
        if (end == token.size()) return lettersIn(out) >= 2 ? out : token;
        at = end + 3;
    }
}

// The words of a row of tokens. A row of single glyphs spaced out
// ("Y  O  U   W  I  N") is read as words: a gap wider than twice the usual
// one ends a word.
std::string wordsOf(std::vector<Token> tokens) {
    for (Token& t : tokens) t.bytes = undashed(t.bytes);
    const bool spaced = tokens.size() >= 4 &&
                        std::all_of(tokens.begin(), tokens.end(), [](const Token& t) { return t.bytes.size() == 1; });
    std::string out;
    if (spaced) {
        std::map<int, int> gaps;
        for (std::size_t i = 1; i < tokens.size(); ++i) ++gaps[tokens[i].column - tokens[i - 1].column];
        const int usual = std::max_element(gaps.begin(), gaps.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (i > 0 && tokens[i].column - tokens[i - 1].column > 2 * usual) out += ' ';
            out += tokens[i].bytes;
        }
        return out;
    }
    for (const Token& t : tokens) {
        if (!out.empty()) out += ' ';
        out += t.bytes;
    }
    return out;
}

// A row of the superpower banner is one phrase printed over and over: its
// glyphs repeat with a short period. The phrase, or empty.
std::string bannerPhrase(const ConsoleState& screen, int row) {
    std::string raw;
    for (int column = 1; column <= screenColumns; ++column) raw += static_cast<char>(screen.cell(row, column).glyph);
    // A copy that would not fit is printed on the next row: the row ends early.
    while (!raw.empty() && !readable(static_cast<std::uint8_t>(raw.back()))) raw.pop_back();
    for (std::size_t period = 3; 2 * period <= raw.size() && period <= 26; ++period) {
        bool repeats = true;
        for (std::size_t i = 0; repeats && i + period < raw.size(); ++i) repeats = raw[i] == raw[i + period];
        if (!repeats) continue;
        // One period of it, from just after its "!" (where each copy ends).
        std::string window = raw.substr(0, period);
        const std::size_t bang = window.find('!');
        if (bang != std::string::npos) std::rotate(window.begin(), window.begin() + long(bang + 1), window.end());
        ConsoleState one;
        for (std::size_t i = 0; i < window.size(); ++i) one.cell(1, int(i) + 1).glyph = std::uint8_t(window[i]);
        const std::string words = wordsOf(tokensOf(one, 1));
        return lettersIn(words) >= 2 ? words : std::string();
    }
    return {};
}

bool isNumber(std::string_view s) {
    const std::size_t from = !s.empty() && s[0] == '-' ? 1 : 0;
    return s.size() > from && std::all_of(s.begin() + long(from), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The phrases of a row (words one blank apart) with the columns they span.
struct Phrase {
    int first, last;
    std::string bytes;
};

std::vector<Phrase> phrasesOf(const std::vector<Token>& tokens) {
    std::vector<Phrase> phrases;
    for (const Token& t : tokens) {
        const int last = t.column + int(t.bytes.size()) - 1;
        if (!phrases.empty() && t.column - phrases.back().last <= 2) {
            phrases.back().bytes += ' ' + t.bytes;
            phrases.back().last = last;
        } else {
            phrases.push_back({t.column, last, t.bytes});
        }
    }
    return phrases;
}

std::string utf8Of(std::string_view bytes) {
    std::string out;
    for (char c : bytes) out += glyphUtf8(static_cast<std::uint8_t>(c));
    return out;
}

bool vowel(std::uint8_t b) {
    return std::string_view("AEIOUYaeiouy").find(char(b)) != std::string_view::npos || (b >= 128 && b <= 165);
}

// A word as a reader would say it: two letters or more, a vowel and a
// consonant among them ("ZzZzZ", "ii" and "=0" are pictures drawn in letters).
bool sayable(std::string_view word) {
    bool vowels = false, consonants = false;
    for (char c : word) {
        const auto b = static_cast<std::uint8_t>(c);
        if (!letter(b)) continue;
        (vowel(b) ? vowels : consonants) = true;
    }
    return lettersIn(word) >= 2 && vowels && consonants;
}

// A row worth speaking has a word in it (the ground, the hit points and the
// art have none).
std::string rowBytes(const ConsoleState& screen, int row) {
    if (!bannerPhrase(screen, row).empty()) return {};
    std::string words = wordsOf(tokensOf(screen, row));
    std::size_t at = 0;
    while (at < words.size()) {
        const std::size_t end = std::min(words.find(' ', at), words.size());
        if (sayable(std::string_view(words).substr(at, end - at))) return words;
        at = end + 1;
    }
    return {};
}

}  // namespace

std::string spokenText(const ConsoleState& screen, int row) { return utf8Of(rowBytes(screen, row)); }

std::vector<std::string> SpokenLines::next(const ConsoleState& screen, bool complete,
                                           const std::vector<Fighter>& fighters) {
    std::vector<std::string> lines;
    bool bannerShown = false;
    for (int row = 1; row <= screenRows; ++row) {
        if (!complete && row == screen.cursorRow) continue;
        if (const std::string phrase = utf8Of(bannerPhrase(screen, row)); !phrase.empty()) {
            bannerShown = true;
            if (phrase != banner_) lines.push_back(phrase);
            banner_ = phrase;
            continue;
        }
        const std::vector<Token> tokens = tokensOf(screen, row);
        // Numbers alone under names: each said with its name when it changes.
        if (row > 1 && !tokens.empty() &&
            std::all_of(tokens.begin(), tokens.end(), [](const Token& t) { return isNumber(t.bytes); })) {
            const std::vector<Phrase> names = phrasesOf(tokensOf(screen, row - 1));
            for (const Token& t : tokens) {
                const Phrase* nearest = nullptr;
                int distance = 8;
                for (const Phrase& p : names) {
                    const int d = t.column < p.first ? p.first - t.column : t.column > p.last ? t.column - p.last : 0;
                    if (d < distance && lettersIn(p.bytes) >= 1) distance = d, nearest = &p;
                }
                if (!nearest) continue;
                const std::string name = utf8Of(nearest->bytes);
                auto [was, first] = numbers_.try_emplace(name, t.bytes);
                if (!first && was->second != t.bytes) lines.push_back(name + " has " + t.bytes + " hit points.");
                was->second = t.bytes;
            }
            continue;
        }
        std::string text = spokenText(screen, row);
        std::string& said = said_[std::size_t(row - 1)];
        // A row cleared keeps what it said: drawn again the same, it is silent.
        if (text.empty() || text == said) continue;
        std::string line = text;
        if (!said.empty() && text.size() > said.size() && text.compare(0, said.size(), said) == 0) {
            const std::size_t from = text.find_first_not_of(' ', said.size());
            line = from == std::string::npos ? std::string() : text.substr(from);
        }
        said = std::move(text);
        // A show's frames come and go: what it printed is said once a show.
        if (line.empty() || (!complete && !inShow_.insert(line).second)) continue;
        lines.push_back(std::move(line));
    }
    if (complete) inShow_.clear();
    if (!bannerShown) banner_.clear();
    // Hit points change before the screen shows them (and a fight's last
    // blow is never shown): each said once it is known, once the screen has
    // shown the fighter's first.
    for (const Fighter& f : fighters) {
        const auto was = numbers_.find(utf8Of(f.name));
        const std::string now = std::to_string(f.hitPoints);
        if (was == numbers_.end() || was->second == now) continue;
        lines.push_back(was->first + " has " + now + (f.hitPoints == 1 ? " hit point." : " hit points."));
        was->second = now;
    }
    return lines;
}

}  // namespace gourdfray
