// The window's keyboard: each SDL key press or text input and the key the
// game gets, the same as the terminal's decoder gives for the same key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/window/window_keys.h"
#include "support/terminal_keys.h"

namespace gourdfray {
namespace {

using gourdfray::testing::terminalKeys;

// The byte is the game's code page 437 number whatever way the character came in: the UTF-8 text
// "\xc2\xa3", £, is expected as ch(156).
constexpr Key ch(std::uint8_t b) { return Key::character(b); }
// The code holds the number of a function key or the character of an Alt key, and stays 0 for the
// rest.
constexpr Key sp(KeyName n, std::uint8_t code = 0) { return Key::special(n, code); }
constexpr Key other = Key::special(KeyName::Other);

// Writes each key as its name's number and its code, so that Alt+x and Alt+X differ and a failed
// check prints both lists.
std::string describe(const std::vector<Key>& keys) {
    std::string s;
    for (const Key& k : keys) s += "{" + std::to_string(int(k.name)) + "," + std::to_string(k.code) + "}";
    return s;
}

// One press as SDL reports it: the key event, then the text it types
// (empty: none, as for Ctrl+A or an arrow).
struct Press {
    // SDL names a letter key by its small letter even under Shift: a capital Z is 'z' with
    // KMOD_LSHIFT, and only the text says "Z".
    SDL_Keycode sym;
    // KMOD_ bits joined together. AltGr comes as KMOD_RALT with KMOD_MODE, and must not turn its
    // character into an Alt key.
    std::uint16_t mod;
    // Must not be null, as windowKeys() reads its first character to see whether there is any
    // text.
    const char* text;
};

std::vector<Key> windowKeys(const std::vector<Press>& presses) {
    // One keyboard takes all presses of a case, since what keyDown() makes of a press decides what
    // becomes of the text after it.
    WindowKeyboard keyboard;
    std::vector<Key> keys;
    for (const Press& p : presses) {
        // None of the presses given here may be one the window keeps for itself. The check is an
        // EXPECT because an ASSERT can only be used in a function that returns void.
        EXPECT_EQ(keyboard.keyDown(p.sym, p.mod, false, keys), WindowAction::None);
        // The text has to follow its own key press, as from SDL. For Ctrl+A, keyDown() gives ch(1)
        // and the "a" after it is dropped; for a plain 'a' the text is what gives the key.
        if (*p.text) keyboard.text(p.text, keys);
    }
    return keys;
}

TEST(WindowKeys, GiveWhatTheTerminalGivesForTheSameKeys) {
    struct Case {
        const char* what;
        std::vector<Press> presses;
        // Each case has bytes to decode. The empty string for modifiers alone is checked as well,
        // and must give no keys.
        std::string terminalBytes;
        std::vector<Key> keys;
    };
    // These have to be constants: `ctrl | shift` is an int, and braces accept it for the 16-bit
    // `mod` only when the compiler can see that the value fits.
    constexpr std::uint16_t none = KMOD_NONE, shift = KMOD_LSHIFT, ctrl = KMOD_LCTRL, alt = KMOD_LALT;
    // Return comes with the text "\r" and keypad Enter with none, yet each must give a single
    // ch(13), so text that merely repeats a key already given may not count again.
    const std::vector<Case> cases = {
        {"letters, a capital, a digit, a blank",
         {{'a', none, "a"}, {'z', shift, "Z"}, {'9', none, "9"}, {' ', none, " "}}, "aZ9 ", {ch('a'), ch('Z'), ch('9'), ch(' ')}},
        {"Enter, keypad Enter, Backspace, Tab, Esc",
         {{SDLK_RETURN, none, "\r"}, {SDLK_KP_ENTER, none, ""}, {SDLK_BACKSPACE, none, ""}, {SDLK_TAB, none, "\t"}, {SDLK_ESCAPE, none, ""}},
         "\r\r\x7f\t\x1b", {ch(13), ch(13), ch(8), ch(9), ch(27)}},
        {"Ctrl+A, Ctrl+C, Ctrl+Z (the text they type is dropped)",
         {{'a', ctrl, "a"}, {'c', ctrl, ""}, {'z', ctrl | shift, "Z"}}, "\x01\x03\x1a", {ch(1), ch(3), ch(26)}},
        {"arrows", {{SDLK_UP, none, ""}, {SDLK_DOWN, none, ""}, {SDLK_RIGHT, none, ""}, {SDLK_LEFT, none, ""}},
         "\x1b[A\x1b[B\x1b[C\x1b[D", {sp(KeyName::Up), sp(KeyName::Down), sp(KeyName::Right), sp(KeyName::Left)}},
        {"Home End Ins Del PgUp PgDn",
         {{SDLK_HOME, none, ""}, {SDLK_END, none, ""}, {SDLK_INSERT, none, ""}, {SDLK_DELETE, none, ""}, {SDLK_PAGEUP, none, ""}, {SDLK_PAGEDOWN, none, ""}},
         "\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {sp(KeyName::Home), sp(KeyName::End), sp(KeyName::Ins), sp(KeyName::Del), sp(KeyName::PgUp), sp(KeyName::PgDn)}},
        {"the keypad without Num Lock moves", {{SDLK_KP_8, none, ""}, {SDLK_KP_1, none, ""}, {SDLK_KP_PERIOD, none, ""}},
         "\x1b[A\x1b[F\x1b[3~", {sp(KeyName::Up), sp(KeyName::End), sp(KeyName::Del)}},
        {"the keypad with Num Lock types", {{SDLK_KP_8, KMOD_NUM, "8"}, {SDLK_KP_PLUS, KMOD_NUM, "+"}}, "8+", {ch('8'), ch('+')}},
        {"F1, F5, F10, F12",
         {{SDLK_F1, none, ""}, {SDLK_F5, none, ""}, {SDLK_F10, none, ""}, {SDLK_F12, none, ""}},
         "\x1bOP\x1b[15~\x1b[21~\x1b[24~", {sp(KeyName::Function, 1), sp(KeyName::Function, 5), sp(KeyName::Function, 10), sp(KeyName::Function, 12)}},
        {"Ctrl+Left, Ctrl+Right, Ctrl+End",
         {{SDLK_LEFT, ctrl, ""}, {SDLK_RIGHT, ctrl, ""}, {SDLK_END, ctrl, ""}}, "\x1b[1;5D\x1b[1;5C\x1b[1;5F",
         {sp(KeyName::CtrlLeft), sp(KeyName::CtrlRight), sp(KeyName::CtrlEnd)}},
        {"Shift+Left is Left", {{SDLK_LEFT, shift, ""}}, "\x1b[1;2D", {sp(KeyName::Left)}},
        {"Ctrl+Up and Alt+Left: no key of the game", {{SDLK_UP, ctrl, ""}, {SDLK_LEFT, alt, ""}}, "\x1b[1;5A\x1b[1;3D", {other, other}},
        {"Alt+x, Alt+Shift+q, Alt+- and Alt+= (their text is dropped)",
         {{'x', alt, "x"}, {'q', alt | shift, "Q"}, {'-', alt, "-"}, {'=', alt, "="}}, "\x1bx\x1bQ\x1b-\x1b=",
         {sp(KeyName::Alt, 'x'), sp(KeyName::Alt, 'Q'), sp(KeyName::Alt, '-'), sp(KeyName::Alt, '=')}},
        {"Alt+letter with Caps Lock", {{'m', alt | KMOD_CAPS, "M"}}, "\x1bM", {sp(KeyName::Alt, 'M')}},
        {"Shift+Tab: a key the game does not know", {{SDLK_TAB, shift, ""}}, "\x1b[Z", {other}},
        {"AltGr types its character", {{'q', KMOD_RALT | KMOD_MODE, "@"}}, "@", {ch('@')}},
        {"letters beyond ASCII to code page 437", {{'e', none, "\xc3\xa9"}, {'u', none, "\xc3\xbc"}, {'3', shift, "\xc2\xa3"}},
         "\xc3\xa9\xc3\xbc\xc2\xa3", {ch(130), ch(129), ch(156)}},
        {"a character code page 437 lacks is a refused key", {{'e', KMOD_RALT | KMOD_MODE, "\xe2\x82\xac"}}, "\xe2\x82\xac", {other}},
        {"the picture of a control byte is no control key", {{'h', KMOD_MODE, "\xe2\x99\xa5"}}, "\xe2\x99\xa5", {other}},
        {"modifiers alone type nothing", {{SDLK_LSHIFT, shift, ""}, {SDLK_LCTRL, ctrl, ""}, {SDLK_CAPSLOCK, KMOD_CAPS, ""}}, "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(windowKeys(c.presses)), describe(c.keys)) << c.what;
        // The same expected keys are held against the terminal's decoder; the added word in the
        // message tells which of the two went wrong.
        EXPECT_EQ(describe(terminalKeys(c.terminalBytes)), describe(c.keys)) << c.what << " (terminal)";
    }
}

// Text that comes by itself (an input method, a compose key) is typed.
TEST(WindowKeys, TypeTextThatComesWithoutAKeyPress) {
    // With no keyDown() before it, a new keyboard must let text through and not take it for the
    // leftover of some press.
    WindowKeyboard keyboard;
    std::vector<Key> keys;
    // Five bytes but three keys: é, t, é. The t also ends the hex escape before it, where a letter
    // from a to f would have been read as part of it.
    keyboard.text("\xc3\xa9t\xc3\xa9", keys);
    // A byte that cannot be decoded must give one Other, and neither vanish nor pass as character
    // 255.
    keyboard.text("\xff", keys);  // not UTF-8
    EXPECT_EQ(describe(keys), describe({ch(130), ch('t'), ch(130), other}));
}

TEST(WindowKeys, BreakAndTheWindowsOwnKeys) {
    struct Case {
        const char* what;
        SDL_Keycode sym;
        std::uint16_t mod;
        // True for the presses SDL sends while a key is held down. The window's own actions must
        // happen once for a held key, while Enter goes on giving keys.
        bool repeat;
        WindowAction action;
        // Stays empty where the window acts, and also for the repeats it ignores: F11 held down
        // must not reach the game as a function key.
        std::vector<Key> keys;
    };
    // With Ctrl alone F5 takes a screenshot; Alt or Shift added to it makes it a clip, so the
    // further modifiers have to be looked at before settling on the screenshot.
    const std::vector<Case> cases = {
        {"Ctrl+Pause is Break", SDLK_PAUSE, KMOD_LCTRL, false, WindowAction::None, {sp(KeyName::Break)}},
        {"Pause alone is nothing", SDLK_PAUSE, KMOD_NONE, false, WindowAction::None, {}},
        {"Alt+Enter: full screen", SDLK_RETURN, KMOD_LALT, false, WindowAction::ToggleFullScreen, {}},
        {"Alt+keypad Enter: full screen", SDLK_KP_ENTER, KMOD_RALT, false, WindowAction::ToggleFullScreen, {}},
        {"F11: full screen", SDLK_F11, KMOD_NONE, false, WindowAction::ToggleFullScreen, {}},
        {"F11 held down toggles once", SDLK_F11, KMOD_NONE, true, WindowAction::None, {}},
        {"Ctrl+F5: a screenshot", SDLK_F5, KMOD_RCTRL, false, WindowAction::Screenshot, {}},
        {"Ctrl+F5 held down takes one", SDLK_F5, KMOD_RCTRL, true, WindowAction::None, {}},
        {"Ctrl+Alt+F5: a clip starts or ends", SDLK_F5, KMOD_LCTRL | KMOD_LALT, false, WindowAction::Clip, {}},
        {"Ctrl+Alt+F5 held down toggles once", SDLK_F5, KMOD_LCTRL | KMOD_LALT, true, WindowAction::None, {}},
        {"Ctrl+Shift+F5: a clip too", SDLK_F5, KMOD_RCTRL | KMOD_LSHIFT, false, WindowAction::Clip, {}},
        {"Enter held down repeats", SDLK_RETURN, KMOD_NONE, true, WindowAction::None, {ch(13)}},
    };
    for (const Case& c : cases) {
        // A new keyboard for each case, so that text still to be dropped after one press cannot
        // hide a fault in the next.
        WindowKeyboard keyboard;
        std::vector<Key> keys;
        EXPECT_EQ(keyboard.keyDown(c.sym, c.mod, c.repeat, keys), c.action) << c.what;
        keyboard.text("x", keys);  // what the press may type as well never reaches the game
        EXPECT_EQ(describe(keys), describe(c.keys)) << c.what;
    }
}

// A held letter repeats through text input, each repeat a key.
TEST(WindowKeys, KeyRepeatGivesRepeatedKeys) {
    WindowKeyboard keyboard;
    std::vector<Key> keys;
    for (int i = 0; i < 3; ++i) {
        // The first press is no repeat and the two after it are, as SDL reports a held key.
        keyboard.keyDown('k', KMOD_NONE, i > 0, keys);
        // A plain letter gets its key from the text alone. Three rounds must give three keys: six
        // would mean keyDown() typed the letter too, one that the repeats' text was dropped.
        keyboard.text("k", keys);
    }
    EXPECT_EQ(describe(keys), describe({ch('k'), ch('k'), ch('k')}));
}

}  // namespace
}  // namespace gourdfray
