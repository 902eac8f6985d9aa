// The Windows console's key events: each press as the console reports it,
// the keys the game gets, and the same keys the terminal's decoder gives for
// the bytes a Linux terminal sends for that press.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/realtime/key_queue.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/win_console_keys.h"
#include "support/terminal_keys.h"

namespace gourdfray {
namespace {

using gourdfray::testing::terminalKeys;

using namespace consoleKey;

// Bytes above 127 are code page 437 numbers and not Latin-1: é, U+00E9, is expected as ch(130),
// and µ as ch(230).
constexpr Key ch(std::uint8_t b) { return Key::character(b); }
// describe() prints the code too, so it has to be 0 for keys that carry none. For an Alt key it is
// the character with its case kept: Alt+M gives 'm', Alt+Shift+M gives 'M'.
constexpr Key sp(KeyName n, std::uint8_t code = 0) { return Key::special(n, code); }
// Counts from 1, as the keys are labelled, while the console's codes count up from f1: the press
// of f1 + 4 is expected as fn(5).
constexpr Key fn(int n) { return Key::special(KeyName::Function, static_cast<std::uint8_t>(n)); }
// A press the game has no use for still gives this one key. That differs from an empty list, which
// is what Caps Lock and Pause are expected to give.
constexpr Key other = Key::special(KeyName::Other);

constexpr std::uint32_t ctrl = leftCtrl;
constexpr std::uint32_t alt = leftAlt;
// Both bits have to be read together. Right Alt alone makes an Alt key of M, but with left Ctrl
// added the character the layout types must stand, so Q with '@' gives ch('@') and neither a Ctrl
// nor an Alt key.
constexpr std::uint32_t altGr = leftCtrl | rightAlt;  // how the console reports AltGr
// Windows numbers the letter keys by their capitals, with or without Shift. Whether 'a' or 'A' was
// typed shows only in the event's character.
constexpr std::uint16_t vkA = 'A', vkC = 'C', vkE = 'E', vkM = 'M', vkQ = 'Q', vkX = 'X', vkZ = 'Z';
constexpr std::uint16_t vkShift = 0x10, vkCapsLock = 0x14, vkMinus = 0xBD, vkPlus = 0xBB, vkOem5 = 0xDC;
constexpr std::uint16_t vkNumpad1 = 0x61, vkNumpad8 = 0x68;

// `u` is one UTF-16 unit, 0 when the press types nothing, so a character beyond the first plane
// takes two presses. A repeat of 3 stands for three keys in one event; a repeat of 0 is still
// expected to give one.
ConsoleKeyEvent press(std::uint16_t vk, char16_t u, std::uint32_t state = 0, std::uint16_t repeat = 1) {
    return {vk, u, state, true, repeat};
}
// A release carries its character just as the press did, so the translation has to go by the down
// flag or each letter would come twice. The one release below that types is that of Alt, code
// 0x12, when it brings the character of an Alt code.
ConsoleKeyEvent release(std::uint16_t vk, char16_t u, std::uint32_t state = 0) { return {vk, u, state, false, 1}; }

// Keys are compared as text so that a failure shows both lists in full. Name and code both go in,
// in order, and no keys at all give an empty string.
std::string describe(const std::vector<Key>& keys) {
    std::string s;
    for (const Key& k : keys) s += "{" + std::to_string(int(k.name)) + "," + std::to_string(k.code) + "}";
    return s;
}

std::vector<Key> translate(const std::vector<ConsoleKeyEvent>& events) {
    // One state serves the whole list because an event can depend on the one before: 0xD83D gives
    // nothing until the next unit comes, then 0xDE00 completes it and the pair gives one Other. A
    // new state for each call keeps a half left waiting at the end of one case out of the next.
    ConsoleKeyState state;
    std::vector<Key> keys;
    // Keys are added to the end of the list, and an event may add none, one or several. With
    // 0xD83D still waiting, 'a' adds two: Other for the lone half, then the letter itself.
    for (const ConsoleKeyEvent& e : events) translateConsoleKey(e, state, keys);
    return keys;
}

struct Case {
    const char* what;
    std::vector<ConsoleKeyEvent> events;
    // One list is the expected result for both the console's events and the terminal's bytes,
    // which is what holds the two translations to the same keys.
    std::vector<Key> keys;
    // What xterm sends for the same presses; nothing where a terminal sends
    // nothing the decoder alone names (Ctrl+\ is the front end's Break).
    std::optional<std::string> xterm;
};

// clang-format off
const std::vector<Case> cases = {
    {"letters, as pressed and released",
     {press(vkA, 'a'), release(vkA, 'a'), press(vkShift, 0, shift), press(vkA, 'A', shift), release(vkA, 'A', shift), release(vkShift, 0)},
     {ch('a'), ch('A')}, "aA"},
    {"Caps Lock alone types nothing", {press(vkCapsLock, 0), release(vkCapsLock, 0)}, {}, ""},
    {"Enter, the keypad's too", {press(enter, 13), press(enter, 13, enhanced)}, {ch(13), ch(13)}, "\r\r"},
    {"Backspace, and with Ctrl (DEL)", {press(back, 8), press(back, 127, ctrl)}, {ch(8), ch(8)}, "\x7f\x08"},
    {"Tab and Esc", {press(tab, 9), press(esc, 27)}, {ch(9), ch(27)}, "\t\x1b"},
    {"Shift+Tab is no key of the game", {press(tab, 9, shift)}, {other}, "\x1b[Z"},
    {"arrows", {press(up, 0, enhanced), press(down, 0, enhanced), press(right, 0, enhanced), press(left, 0, enhanced)},
     {sp(KeyName::Up), sp(KeyName::Down), sp(KeyName::Right), sp(KeyName::Left)}, "\x1b[A\x1b[B\x1b[C\x1b[D"},
    {"the keypad's arrows without Num Lock", {press(up, 0), press(home, 0)}, {sp(KeyName::Up), sp(KeyName::Home)}, "\x1bOA\x1bOH"},
    {"the keypad's digits with Num Lock", {press(vkNumpad8, '8'), press(vkNumpad1, '1')}, {ch('8'), ch('1')}, "81"},
    {"Home End PgUp PgDn Ins Del",
     {press(home, 0, enhanced), press(end, 0, enhanced), press(pageUp, 0, enhanced), press(pageDown, 0, enhanced),
      press(insert, 0, enhanced), press(del, 0, enhanced)},
     {sp(KeyName::Home), sp(KeyName::End), sp(KeyName::PgUp), sp(KeyName::PgDn), sp(KeyName::Ins), sp(KeyName::Del)},
     "\x1b[H\x1b[F\x1b[5~\x1b[6~\x1b[2~\x1b[3~"},
    {"Ctrl+Left, Ctrl+Right, Ctrl+End",
     {press(left, 0, ctrl | enhanced), press(right, 0, rightCtrl | enhanced), press(end, 0, ctrl | enhanced)},
     {sp(KeyName::CtrlLeft), sp(KeyName::CtrlRight), sp(KeyName::CtrlEnd)}, "\x1b[1;5D\x1b[1;5C\x1b[1;5F"},
    {"Shift+Left is Left; Ctrl+Up and Alt+Left no key of the game",
     {press(left, 0, shift | enhanced), press(up, 0, ctrl | enhanced), press(left, 0, alt | enhanced)},
     {sp(KeyName::Left), other, other}, "\x1b[1;2D\x1b[1;5A\x1b[1;3D"},
    {"F1, F5, F12", {press(f1, 0), press(f1 + 4, 0), press(f12, 0)}, {fn(1), fn(5), fn(12)}, "\x1bOP\x1b[15~\x1b[24~"},
    {"Shift+F5 is F5; Ctrl+F1, Alt+F4 and F13 no keys of the game",
     {press(f1 + 4, 0, shift), press(f1, 0, ctrl), press(f1 + 3, 0, alt), press(f12 + 1, 0)},
     {fn(5), other, other, other}, "\x1b[15;2~\x1b[1;5P\x1b[1;3S\x1b[25~"},
    {"Alt+M, Alt+Shift+M, and the right Alt of a US keyboard",
     {press(vkM, 'm', alt), press(vkM, 'M', alt | shift), press(vkM, 'm', rightAlt)},
     {sp(KeyName::Alt, 'm'), sp(KeyName::Alt, 'M'), sp(KeyName::Alt, 'm')}, "\x1bm\x1bM\x1bm"},
    {"Alt+- and Alt+=", {press(vkMinus, '-', alt), press(vkPlus, '=', alt)},
     {sp(KeyName::Alt, '-'), sp(KeyName::Alt, '=')}, "\x1b-\x1b="},
    {"Alt with Enter, Backspace or a letter beyond ASCII",
     {press(enter, 13, alt), press(back, 8, alt), press(vkE, u'\u00e9', alt)},
     {other, other, other}, "\x1b\r\x1b\x7f\x1b\xc3\xa9"},
    {"Ctrl+A, Ctrl+C, Ctrl+Z", {press(vkA, 1, ctrl), press(vkC, 3, ctrl), press(vkZ, 26, ctrl)},
     {ch(1), ch(3), ch(26)}, "\x01\x03\x1a"},
    {"Ctrl+Space", {press(space, ' ', ctrl)}, {other}, std::string(1, '\0')},
    {"Ctrl+\\ is Break", {press(vkOem5, 28, ctrl)}, {sp(KeyName::Break)}, std::nullopt},
    {"Ctrl+Break comes as the console's signal, Pause is no key", {press(cancel, 3, ctrl), press(pause, 0)}, {}, std::nullopt},
    {"AltGr letters stay characters: German AltGr+Q, AltGr+M",
     {press(vkQ, '@', altGr), press(vkM, u'\u00b5', altGr)}, {ch('@'), ch(230)}, "@\xc2\xb5"},
    {"AltGr with a character code page 437 lacks (€)", {press(vkE, u'\u20ac', altGr)}, {other}, "\xe2\x82\xac"},
    {"a dead key, then the letter it goes on",
     {press(0xDC, 0), release(0xDC, 0), press(vkE, u'\u00ea'), release(vkE, u'\u00ea')}, {ch(136)}, "\xc3\xaa"},
    {"letters beyond ASCII to code page 437", {press(0x32, u'\u00e9'), press(0xBA, u'\u00fc'), press(0x33, u'\u00a3', shift)},
     {ch(130), ch(129), ch(156)}, "\xc3\xa9\xc3\xbc\xc2\xa3"},
    {"a typed picture of a control byte is no control key", {press(0, u'\u2665'), press(0, u'\u266a')},
     {other, other}, "\xe2\x99\xa5\xe2\x99\xaa"},
    {"a character beyond the first plane, in two halves", {press(0, 0xD83D), press(0, 0xDE00), press(vkA, 'a')},
     {other, ch('a')}, "\xf0\x9f\x98\x80" "a"},
    {"a half alone is no character", {press(0, 0xDE00), press(0, 0xD83D), press(vkA, 'a'), press(0, 0xD83D), press(0, 0xD83D)},
     {other, other, ch('a'), other}, std::nullopt},
    {"a held key's repeats", {press(vkX, 'x', 0, 3), press(left, 0, enhanced, 2), press(vkX, 'x', 0, 0)},
     {ch('x'), ch('x'), ch('x'), sp(KeyName::Left), sp(KeyName::Left), ch('x')}, "xxx\x1b[D\x1b[Dx"},
    {"an Alt code on the keypad: its character comes as Alt is let go",
     {press(0x12, 0, alt), press(vkNumpad1, 0, alt), press(insert, 0, alt), press(end, 0, alt), release(0x12, u'\u00e9')},
     {ch(130)}, std::nullopt},
    {"releases type nothing", {release(vkA, 'a'), release(enter, 13), release(f1, 0), release(vkM, 'm', alt)}, {}, ""},
};
// clang-format on

TEST(WinConsoleKeys, GiveWhatTheTerminalGivesForTheSamePresses) {
    for (const Case& c : cases) {
        // Names the case in the failures of both checks below; the trace ends with each turn of
        // the loop.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(translate(c.events)), describe(c.keys));
        // Asks whether bytes were given, not whether there are any. Caps Lock has "", which is
        // still decoded and must give no keys, while std::nullopt leaves the terminal out of the
        // case.
        if (c.xterm) {
            // The bytes are held as a std::string so that a zero byte counts: Ctrl+Space is
            // std::string(1, '\0'), where the plain literal "\0" would turn into an empty string.
            EXPECT_EQ(describe(terminalKeys(*c.xterm)), describe(c.keys)) << "the terminal differs";
        }
    }
}

// .at(0) throws when a press gives no key, so the test fails there instead of reading past the end
// of an empty list.
TEST(WinConsoleKeys, CtrlCAndCtrlBackslashAreBreakAltGrMIsNoSoundKey) {
    // The two presses give different keys, the character 3 here and KeyName::Break for Ctrl+\, and
    // isBreakKey has to accept both.
    EXPECT_TRUE(isBreakKey(translate({press(vkC, 3, ctrl)}).at(0)));
    // Uses the right Ctrl, where the table has the left one for the same press, so either must do.
    EXPECT_TRUE(isBreakKey(translate({press(vkOem5, 28, rightCtrl)}).at(0)));
    // The sound keys take Alt+M; AltGr+M must reach the game as a character.
    EXPECT_NE(translate({press(vkM, u'\u00b5', altGr)}).at(0).name, KeyName::Alt);
}

}  // namespace
}  // namespace gourdfray
