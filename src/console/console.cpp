#include "console/console.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "console/screen_lock.h"
#include "console/sound.h"

namespace gourdfray {

using namespace detail;

namespace {

ConsoleState theConsole;
std::atomic<bool> breakPending{false};
std::atomic<int> keyboardsAttached{0};
// The game's thread is printing the Break lines: a Break now is only a key.
bool breaking = false;
// Every print, tone and wait so far; the place where the Break acted.
std::atomic<std::uint64_t> places{0};
std::uint64_t breakPlace = 0;
// What a replay does at one place, and how late the sleep before it may end.
struct PlaceAction {
    std::uint64_t place = 0;
    Ticks at = 0;
    std::function<void()> action;
};
PlaceAction placeAction;
// Inside a print, once a byte of it has landed: a scroll now is in the middle
// of the print, and no frame may show the screen before it.
bool printing = false;
bool printDrawn = false;
// Held for the moment one print or one snapshot takes.
std::mutex screenMutex;
Host theHost;
std::atomic<std::uint64_t> changes{0};
std::function<void()> changeWatcher;

using Lock = detail::ScreenLock;

[[noreturn]] void programmingError(const std::string& message) {
    throw ProgrammingError(message);
}

}  // namespace

std::uint8_t detail::currentAttribute() {
    return makeAttribute(theConsole.foreground, theConsole.background);
}

static void blankRow(int row) {
    for (Cell& c : theConsole.cells[row - 1]) c = Cell{' ', currentAttribute()};
}

// Rows 2 to 24 move up one row; row 24 becomes blank; row 25 stays. The
// display gets to show the screen as it was before each scroll, but only
// while that is a screen between whole prints: a scroll in the middle of a
// print (the line end after the oracle's ground, say) is part of that print,
// and the print is seen whole.
static void scrollWindow(Lock& lock) {
    if (theHost.display && !(printing && printDrawn)) {
        lock.unlock();
        theHost.display->beforeScroll();
        lock.lock();
    }
    for (int row = 1; row < windowLastRow; ++row) theConsole.cells[row - 1] = theConsole.cells[row];
    blankRow(windowLastRow);
    ++theConsole.scrolls;
}

// The display sees the screen before the line end that scrolls it, cursor
// and all, as it stood when the print began.
void detail::lineEndLocked(Lock& lock) {
    if (theConsole.cursorRow >= windowLastRow) {
        scrollWindow(lock);
        theConsole.cursorRow = windowLastRow;
    } else {
        ++theConsole.cursorRow;
    }
    theConsole.cursorColumn = 1;
}

static void clearLocked() {
    for (int row = 1; row <= screenRows; ++row) blankRow(row);
    theConsole.cursorRow = 1;
    theConsole.cursorColumn = 1;
}

static void bell(Lock& lock) {
    if (!theHost.display) return;
    lock.unlock();
    theHost.display->bell();
    lock.lock();
}

// Bytes that move the cursor instead of showing a glyph.
static bool isControl(std::uint8_t b) {
    return b == 7 || (b >= 9 && b <= 13) || (b >= 28 && b <= 31);
}

static void controlLocked(std::uint8_t b, Lock& lock) {
    ConsoleState& c = theConsole;
    switch (b) {
        case 7: bell(lock); break;
        case 9:  // blanks up to the next tab stop (columns 9, 17, ...)
            do {
                if (c.cursorColumn == pendingWrapColumn) lineEndLocked(lock);
                c.cell(c.cursorRow, c.cursorColumn) = Cell{' ', currentAttribute()};
                ++c.cursorColumn;
            } while (c.cursorColumn <= screenColumns && (c.cursorColumn - 1) % 8 != 0);
            break;
        case 10:
        case 13: lineEndLocked(lock); break;
        case 11: c.cursorRow = 1; c.cursorColumn = 1; break;
        case 12: clearLocked(); break;
        case 28: c.cursorColumn = std::min(c.cursorColumn + 1, screenColumns); break;
        case 29: c.cursorColumn = std::max(std::min(c.cursorColumn, screenColumns) - 1, 1); break;
        case 30: c.cursorRow = std::max(c.cursorRow - 1, 1); break;
        case 31: if (c.cursorRow < windowLastRow) ++c.cursorRow; break;  // never up from row 25
        default: break;
    }
}

void detail::placeLocked(std::string_view text, Lock& lock) {
    ConsoleState& c = theConsole;
    for (char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (isControl(b)) {
            controlLocked(b, lock);
            continue;
        }
        if (c.cursorColumn == pendingWrapColumn) lineEndLocked(lock);
        c.cell(c.cursorRow, c.cursorColumn) = Cell{b, currentAttribute()};
        ++c.cursorColumn;
        printDrawn = true;
    }
}

static void printLocked(std::string_view text, Lock& lock) {
    const int left = pendingWrapColumn - theConsole.cursorColumn;
    if (theConsole.cursorColumn > 1 && static_cast<int>(text.size()) > left) lineEndLocked(lock);
    placeLocked(text, lock);
}

ScreenLock detail::lockScreen() { return ScreenLock(screenMutex); }

void detail::ScreenLock::unlock() {
    changes.fetch_add(1);
    lock_.unlock();
    if (changeWatcher) changeWatcher();
}

std::uint64_t screenChanges() { return changes.load(); }
void watchScreenChanges(std::function<void()> onChange) { changeWatcher = std::move(onChange); }

detail::PrintScope::PrintScope() {
    printing = true;
    printDrawn = false;
}
detail::PrintScope::~PrintScope() {
    printing = false;
    printDrawn = false;
}

void showCursor(bool shown, bool insertMode) {
    Lock lock(screenMutex);
    theConsole.cursorShown = shown;
    theConsole.insertMode = insertMode;
}

void installHost(const Host& h) { theHost = h; }

void requestBreak() { breakPending.store(true); }
bool breakRequested() { return breakPending.load(); }
void attachKeyboard(bool attached) { keyboardsAttached += attached ? 1 : -1; }
bool detail::breakCanCome() { return keyboardsAttached.load() > 0; }

void detail::breakProgram() {
    breaking = true;
    breakPending.store(false);
    printText("*Break*");
    lineEnd();
    printText("Hit any key to return to system");
    detail::readKeyForBreak();
    endProgram();
}

std::uint64_t placesPassed() { return places.load(std::memory_order_relaxed); }
std::uint64_t placeOfBreak() { return breakPlace; }

void atPlace(std::uint64_t place, Ticks at, std::function<void()> action) {
    placeAction = {place, at, std::move(action)};
}

Ticks detail::sleepEndBeforeNextPlace(Ticks t) {
    if (placeAction.action && placeAction.place == placesPassed() + 1 && placeAction.at < t) return placeAction.at;
    return t;
}

void detail::actOnBreak() {
    const std::uint64_t place = places.load(std::memory_order_relaxed) + 1;
    places.store(place, std::memory_order_relaxed);
    if (placeAction.action && placeAction.place == place) {
        const std::function<void()> action = std::move(placeAction.action);
        placeAction = {};
        action();
    }
    if (breaking || !breakPending.load()) return;
    breakPlace = place;
    breaking = true;
    // In the middle of a show: nothing of it sounds after this, and the two
    // lines are readable whatever colours the show left set.
    stopSound();
    setColour(7, 0);
    if (theConsole.cursorColumn != 1) lineEnd();
    breakProgram();
}
const Host& host() { return theHost; }

ConsoleState& console() { return theConsole; }

ConsoleState snapshotConsole() {
    std::lock_guard lock(screenMutex);
    return theConsole;
}

void resetConsole() {
    Lock lock(screenMutex);
    theConsole = ConsoleState{};
    breakPending.store(false);
    breaking = false;
    places.store(0);
    breakPlace = 0;
    placeAction = {};
}

void clearScreen() {
    actOnBreak();
    Lock lock(screenMutex);
    clearLocked();
}

void locate(int row, int column) {
    if (row < 1 || row > screenRows)
        programmingError("locate: row " + std::to_string(row) + " is outside 1 to 25");
    if (column < 1 || column > screenColumns)
        programmingError("locate: column " + std::to_string(column) + " is outside 1 to 80");
    Lock lock(screenMutex);
    theConsole.cursorRow = row;
    theConsole.cursorColumn = column;
}

static void checkForeground(int foreground) {
    if (foreground < 0 || foreground > 31)
        programmingError("setColour: foreground " + std::to_string(foreground) +
                         " is outside 0 to 31");
}

void setColour(int foreground) {
    checkForeground(foreground);
    std::lock_guard lock(screenMutex);
    theConsole.foreground = foreground;
}

void setColour(int foreground, int background) {
    checkForeground(foreground);
    if (background < 0 || background > 15)
        programmingError("setColour: background " + std::to_string(background) +
                         " is outside 0 to 15");
    std::lock_guard lock(screenMutex);
    theConsole.foreground = foreground;
    theConsole.background = background;
}

void printText(std::string_view text) {
    actOnBreak();
    Lock lock(screenMutex);
    const detail::PrintScope print;
    printLocked(text, lock);
}

void printLine(std::string_view text) {
    actOnBreak();
    Lock lock(screenMutex);
    const detail::PrintScope print;
    printLocked(text, lock);
    lineEndLocked(lock);
}

void lineEnd() {
    actOnBreak();
    Lock lock(screenMutex);
    lineEndLocked(lock);
}

std::string numberText(std::int16_t n) {
    const int value = n;
    std::string text = value < 0 ? "-" : " ";
    text += std::to_string(value < 0 ? -value : value);
    text += ' ';
    return text;
}

void printNumber(std::int16_t n) { printText(numberText(n)); }

// The generator state is part of the model a presenter copies, so it too
// changes under the lock.
double randomUnit() {
    std::lock_guard lock(screenMutex);
    std::uint32_t& s = theConsole.generatorState;
    s = (s * 16'598'013u + 12'820'163u) & 0xFF'FFFFu;
    return static_cast<double>(s) / 16'777'216.0;
}

void reseedFromClock() {
    const std::int32_t hundredths = theHost.time ? theHost.time->timeOfDayHundredths() : 0;
    const float t = static_cast<float>(hundredths) / 100.0f;
    const double wide = t;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &wide, sizeof bits);
    const auto low = static_cast<std::uint32_t>((bits >> 32) & 0xFFFF);  // b4 + 256 b5
    const auto high = static_cast<std::uint32_t>(bits >> 48);            // b6 + 256 b7
    const std::uint32_t m = low ^ high;
    std::lock_guard lock(screenMutex);
    std::uint32_t& s = theConsole.generatorState;
    s = (s & 0xFFu) | (m << 8);
}

std::int16_t roundToInt(double x) {
    const double r = std::nearbyint(x);  // the default mode sends halves to even
    if (!(r >= -32768.0 && r <= 32767.0))
        programmingError("roundToInt: " + std::to_string(x) + " is outside 16 bits");
    return static_cast<std::int16_t>(r);
}

void endProgram() {
    stopSound();
    throw ProgramEnd{0};
}

}  // namespace gourdfray
