// promptLine from any row and column (the pending wrap after column 80
// included), in any colours, with any keys: the
// line never passes 255 characters, the cursor stays on the screen and
// within the line, it shows only while a line is read, the rows above the
// prompt stay as they were, and the only ways out are a line, Break, or the
// keys running out. A programming error reached from the keyboard is a fault.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "console/console.h"
#include "console/sound.h"
#include "platform/recording/virtual_time.h"
#include "support.h"

namespace gourdfray::fuzz {
namespace {

// Where the cursor stands counted in cells from the top of the screen as it
// was at the start: a scroll moves the row up but the place stays.
long placeOf(const ConsoleState& c) {
    return (static_cast<long>(c.cursorRow) + static_cast<long>(c.scrolls)) * screenColumns + c.cursorColumn;
}

// Checks the console each time the line editor asks for a key.
class CheckingKeys final : public KeySource, public Display {
public:
    std::deque<Key> keys;
    bool inLine = false;
    bool lineStartsInWindow = false;
    long lineStart = 0;

    void waiting(WaitKind kind) override {
        const ConsoleState& c = console();
        if (kind == WaitKind::Line) {
            inLine = true;
            lineStartsInWindow = c.cursorRow <= windowLastRow;
            lineStart = placeOf(c);
        }
        if (kind == WaitKind::Key) inLine = false;
    }

    std::optional<Key> nextKey() override {
        const ConsoleState& c = console();
        check(c.cursorRow >= 1 && c.cursorRow <= screenRows, "cursor row " + std::to_string(c.cursorRow));
        check(c.cursorColumn >= 1 && c.cursorColumn <= pendingWrapColumn,
              "cursor column " + std::to_string(c.cursorColumn));
        check(c.cursorShown == inLine, inLine ? "the cursor is hidden in a line" : "the cursor shows at a key wait");
        if (inLine && lineStartsInWindow) {
            const long along = placeOf(c) - lineStart;
            check(along >= 0 && along <= 255, "the cursor is " + std::to_string(along) + " cells into the line");
        }
        if (keys.empty()) return std::nullopt;
        const Key k = keys.front();
        keys.pop_front();
        return k;
    }
};

// Bytes the prompt may hold: all but the ones that act as controls.
std::uint8_t promptByte(std::uint8_t b) {
    const bool control = b == 7 || (b >= 9 && b <= 13) || (b >= 28 && b <= 31);
    return control ? '.' : b;
}

}  // namespace
}  // namespace gourdfray::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gourdfray;
    using namespace gourdfray::fuzz;
    if (size < 5) return 0;
    const int startRow = 1 + data[0] % screenRows;
    const int startColumn = 1 + data[1] % pendingWrapColumn;  // 81: after a byte in column 80
    const int foreground = data[2] % 32;
    const int background = data[3] % 16;
    std::size_t at = 4;
    std::string prompt;
    for (std::size_t n = data[at++] % 100; n > 0 && at < size; --n) prompt += static_cast<char>(promptByte(data[at++]));

    VirtualTime time;
    CheckingKeys checking;
    for (; at < size; ++at) checking.keys.push_back(keyFromByte(data[at], at + 1 < size ? data[at + 1] : 0));
    resetConsole();
    resetSound();
    installHost({&checking, &time, &checking, nullptr});

    // Every row a letter of its own, so that a stray write shows.
    for (int row = 1; row <= screenRows; ++row) {
        locate(row, 1);
        printText(std::string(screenColumns, static_cast<char>('A' + row - 1)));
    }
    setColour(foreground, background);
    if (startColumn == pendingWrapColumn) {
        locate(startRow, screenColumns);
        printText("p");
    } else {
        locate(startRow, startColumn);
    }
    const std::uint64_t scrollsBefore = console().scrolls;

    int status = -1;
    try {
        for (;;) {
            const std::string item = promptLine(prompt);
            check(item.size() <= 255, "an item of " + std::to_string(item.size()) + " bytes");
            check(!console().cursorShown, "the cursor still shows after the line");
        }
    } catch (const ProgramEnd& end) {
        status = end.status;
    } catch (const std::exception& e) {
        broken(std::string("keys at a prompt stopped it: ") + e.what());
    }
    check(status == 0 || status == 3, "ended with status " + std::to_string(status));

    // The rows above the prompt, as far as they are still on the screen, are
    // untouched; so is row 25 unless the line began there.
    const auto scrolled = static_cast<int>(console().scrolls - scrollsBefore);
    for (int row = 1; row + scrolled < startRow; ++row)
        for (int column = 1; column <= screenColumns; ++column)
            check(console().cell(row, column).glyph == 'A' + row + scrolled - 1,
                  "row " + std::to_string(row) + " above the prompt was written");
    if (startRow < screenRows)
        for (int column = 1; column <= screenColumns; ++column)
            check(console().cell(screenRows, column).glyph == 'Y', "row 25 was written");
    check(console().foreground == foreground && console().background == background, "the colours changed");
    installHost({});
    return 0;
}
