// Keyboard input: waitKey, and promptLine with its line editor and the
// parse of the typed line into one item.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_lock.h"

namespace gourdfray {

namespace {

using detail::ScreenLock;

constexpr std::size_t lineLimit = 255;
constexpr std::uint8_t ctrlC = 3;
constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t tab = 9;
constexpr std::uint8_t enter = 13;
constexpr std::uint8_t escape = 27;

void tellDisplay(WaitKind kind) {
    if (host().keys) host().keys->waiting(kind);
    if (host().display) host().display->waiting(kind);
}

void ringBell() {
    if (host().display) host().display->bell();
}

Key readKey() {
    std::optional<Key> key = host().keys ? host().keys->nextKey() : std::nullopt;
    if (!key) throw ProgramEnd{3};  // no key will ever come
    return *key;
}

struct Place {
    int row;
    int column;  // 81 only for the place after the last character
};

// The line being edited and where each of its characters sits on the
// screen. places has one entry more than text: where the next character
// would go. The line's start can scroll up while it grows at row 24.
struct LineEditor {
    std::string text;
    std::vector<Place> places;
    std::size_t cursor = 0;
    bool insertMode = false;

    LineEditor() {
        const ConsoleState& c = console();
        places.push_back({c.cursorRow, c.cursorColumn});
    }

    // Gives the first `length` characters and the end of the line a place,
    // carrying out the pending wrap as printing would, scrolling if it must.
    void extendTo(std::size_t length, ScreenLock& lock) {
        ConsoleState& c = console();
        while (places.size() < length + 1) {
            Place& last = places.back();
            if (last.column == pendingWrapColumn) {
                c.cursorRow = last.row;
                c.cursorColumn = last.column;
                const std::uint64_t scrollsBefore = c.scrolls;
                detail::lineEndLocked(lock);
                const auto scrolled = static_cast<int>(c.scrolls - scrollsBefore);
                for (Place& p : places)
                    if (p.row <= windowLastRow) p.row -= scrolled;  // row 25 never moves
                last = {c.cursorRow, c.cursorColumn};
            }
            places.push_back({last.row, last.column + 1});
        }
    }

    // Shows text from `from` on, blanks what an older, longer line left
    // behind, and puts the screen's cursor at the editing cursor.
    void redraw(std::size_t from, std::size_t oldLength) {
        ScreenLock lock = detail::lockScreen();
        extendTo(text.size(), lock);
        ConsoleState& c = console();
        const std::uint8_t attribute = detail::currentAttribute();
        for (std::size_t i = from; i < std::max(oldLength, text.size()); ++i) {
            const Place p = places[i];
            if (p.row < 1) continue;  // scrolled off the top
            const std::uint8_t glyph = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
            c.cell(p.row, p.column) = Cell{glyph, attribute};
        }
        places.resize(text.size() + 1);
        placeCursor(lock);
    }

    void placeCursor(ScreenLock&) {
        ConsoleState& c = console();
        c.cursorRow = std::max(places[cursor].row, 1);
        c.cursorColumn = places[cursor].column;
    }

    void moveCursor(std::size_t to) {
        cursor = to;
        ScreenLock lock = detail::lockScreen();
        placeCursor(lock);
    }

    // False when the line is full and the byte was refused.
    bool typeByte(std::uint8_t b) {
        const std::size_t oldLength = text.size();
        const bool overwrites = !insertMode && cursor < text.size();
        if (!overwrites && text.size() >= lineLimit) {
            ringBell();
            return false;
        }
        if (overwrites)
            text[cursor] = static_cast<char>(b);
        else
            text.insert(cursor, 1, static_cast<char>(b));
        ++cursor;
        redraw(cursor - 1, oldLength);
        return true;
    }

    void erase(std::size_t from, std::size_t count) {
        if (count == 0) return;
        const std::size_t oldLength = text.size();
        text.erase(from, count);
        cursor = from;
        redraw(from, oldLength);
    }

    static bool inWord(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0; }

    // The start of the word before the cursor.
    std::size_t previousWord() const {
        std::size_t i = cursor;
        while (i > 0 && !inWord(text[i - 1])) --i;
        while (i > 0 && inWord(text[i - 1])) --i;
        return i;
    }

    // The start of the next word after the cursor, or the end of the line.
    std::size_t nextWord() const {
        std::size_t i = cursor;
        while (i < text.size() && inWord(text[i])) ++i;
        while (i < text.size() && !inWord(text[i])) ++i;
        return i;
    }

    // The cursor moves behind the text, so what follows starts after it.
    void leaveLine() {
        cursor = text.size();
        showCursor(false, false);
        ScreenLock lock = detail::lockScreen();
        placeCursor(lock);
        detail::lineEndLocked(lock);
    }
};

using detail::breakProgram;

// Reads one line; returns it when Enter is pressed.
std::string editLine() {
    LineEditor line;
    showCursor(true, line.insertMode);
    tellDisplay(WaitKind::Line);
    for (;;) {
        const Key key = readKey();
        switch (key.name) {
            case KeyName::Char:
                switch (key.code) {
                    case enter: line.leaveLine(); return line.text;
                    case ctrlC: line.leaveLine(); breakProgram();
                    case backspace:
                        if (line.cursor > 0) line.erase(line.cursor - 1, 1);
                        break;
                    case escape: line.erase(0, line.text.size()); break;
                    case tab:
                        while (line.typeByte(' ') && line.cursor % 8 != 0) {
                        }
                        break;
                    default:
                        // Other control keys do nothing at a prompt.
                        if (key.code >= 32) line.typeByte(key.code);
                        break;
                }
                break;
            case KeyName::Break: line.leaveLine(); breakProgram();
            case KeyName::Left:
                if (line.cursor > 0) line.moveCursor(line.cursor - 1);
                break;
            case KeyName::Right:
                if (line.cursor < line.text.size()) line.moveCursor(line.cursor + 1);
                break;
            case KeyName::Home: line.moveCursor(0); break;
            case KeyName::End: line.moveCursor(line.text.size()); break;
            case KeyName::CtrlLeft: line.moveCursor(line.previousWord()); break;
            case KeyName::CtrlRight: line.moveCursor(line.nextWord()); break;
            case KeyName::CtrlEnd: line.erase(line.cursor, line.text.size() - line.cursor); break;
            case KeyName::Del: line.erase(line.cursor, line.cursor < line.text.size() ? 1 : 0); break;
            case KeyName::Ins:
                line.insertMode = !line.insertMode;
                showCursor(true, line.insertMode);
                break;
            // A character the keyboard sent that the screen cannot show.
            case KeyName::Other: ringBell(); break;
            default: break;  // Up, Down, PgUp, PgDn, F1 to F12, Alt keys: nothing
        }
    }
}

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

// The one item of a typed line, or nothing when more follows it.
std::optional<std::string> parseItem(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i < line.size() && line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos) return std::string(line.substr(i + 1));
        for (std::size_t j = close + 1; j < line.size(); ++j)
            if (!isBlank(line[j])) return std::nullopt;
        return std::string(line.substr(i + 1, close - i - 1));
    }
    if (line.find(',', i) != std::string_view::npos) return std::nullopt;
    std::string item(line.substr(i));
    while (!item.empty() && item.back() == ' ') item.pop_back();
    return item;
}

}  // namespace

// Ctrl+C or Ctrl+Break at a prompt: the program ends once a key is pressed.
void detail::readKeyForBreak() {
    tellDisplay(WaitKind::Key);
    readKey();
}

std::string waitKey() {
    detail::actOnBreak();
    tellDisplay(WaitKind::Key);
    const Key key = readKey();
    // A real keyboard's Break ends the wait at once.
    if (key.name == KeyName::Break) detail::actOnBreak();
    return std::string(1, key.name == KeyName::Char ? static_cast<char>(key.code) : '\0');
}

std::string promptLine(std::string_view prompt) {
    detail::actOnBreak();
    for (;;) {
        {
            ScreenLock lock = detail::lockScreen();
            const detail::PrintScope print;
            detail::placeLocked(prompt, lock);
            detail::placeLocked("? ", lock);
        }
        if (std::optional<std::string> item = parseItem(editLine())) return *item;
        printText("Redo from start");
        lineEnd();
    }
}

}  // namespace gourdfray
