// The window's keyboard, any sequence of key presses and text inputs: the
// window's own keys (Alt+Enter, F11, Ctrl+F5) never reach the game, every
// key that does is one the game knows, and text that is typed comes through
// whole: one key a character, each the character's code page 437 byte or
// the key the game cannot use, never lost and never invented.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "platform/window/window_keys.h"
#include "support.h"

namespace gourdfray::fuzz {
namespace {

// The keys a press can be: the ones the window maps and a few it does not.
constexpr SDL_Keycode syms[] = {
    SDLK_RETURN, SDLK_KP_ENTER, SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_TAB, SDLK_F1, SDLK_F5, SDLK_F11, SDLK_F12,
    SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_HOME, SDLK_END, SDLK_PAGEUP, SDLK_PAGEDOWN, SDLK_INSERT,
    SDLK_DELETE, SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8,
    SDLK_KP_9, SDLK_KP_PERIOD, SDLK_PAUSE, SDLK_CANCEL, SDLK_LSHIFT, SDLK_LCTRL, SDLK_LALT, SDLK_CAPSLOCK,
    SDLK_PRINTSCREEN, SDLK_MENU,
};

bool knownKey(const Key& k) {
    switch (k.name) {
        case KeyName::Char: return k.code != 0;
        case KeyName::Function: return k.code >= 1 && k.code <= 12;
        case KeyName::Alt: return k.code >= 32 && k.code < 127;
        case KeyName::Break: return true;
        default: return k.code == 0 && k.name <= KeyName::Other;
    }
}

// The keys valid UTF-8 text must give, or nothing when it is not valid.
bool expectedText(const std::string& utf8, std::vector<Key>& keys) {
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        const int n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > utf8.size()) return false;
        char32_t u = n == 1 ? lead : lead & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            const auto b = static_cast<std::uint8_t>(utf8[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            u = u << 6 | (b & 0x3F);
        }
        const auto byte = cp437FromUnicode(u);
        keys.push_back(byte && *byte >= 32 && *byte != 127 ? Key::character(*byte) : Key::special(KeyName::Other));
        i += n;
    }
    return true;
}

}  // namespace
}  // namespace gourdfray::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gourdfray;
    using namespace gourdfray::fuzz;
    FuzzedDataProvider in(data, size);
    WindowKeyboard keyboard;
    bool textDropped = false;  // what the last press said of the text input that follows it
    while (in.remaining_bytes() > 0) {
        std::vector<Key> keys;
        if (in.ConsumeBool()) {
            const SDL_Keycode sym = in.ConsumeBool() ? in.PickValueInArray(syms)
                                                     : SDL_Keycode(in.ConsumeIntegralInRange<int>(0, 255));
            const auto mod = in.ConsumeIntegral<std::uint16_t>();
            const bool repeat = in.ConsumeBool();
            const WindowAction action = keyboard.keyDown(sym, mod, repeat, keys);
            const bool alt = (mod & KMOD_ALT) && !(mod & KMOD_MODE);
            const bool windowKey = (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) || sym == SDLK_F11 ||
                                   ((mod & KMOD_CTRL) && sym == SDLK_F5);
            if (windowKey) check(keys.empty(), "a key of the window's own reached the game");
            if (action != WindowAction::None) check(windowKey && !repeat, "a window action from another key");
            check(keys.size() <= 1, "one press gave " + std::to_string(keys.size()) + " keys");
            for (const Key& k : keys) check(knownKey(k), "a key the game does not know: " + describe(k));
            // Whether the next text input is typed: probe with a copy.
            WindowKeyboard probe = keyboard;
            std::vector<Key> typed;
            probe.text("a", typed);
            textDropped = typed.empty();
            if (!keys.empty()) check(textDropped, "a press that is a key of its own lets its text be typed too");
        } else {
            const std::string text = in.ConsumeRandomLengthString(16);
            if (text.find('\0') != std::string::npos) continue;  // SDL's text is a C string
            keyboard.text(text, keys);
            for (const Key& k : keys) check(knownKey(k), "a key the game does not know: " + describe(k));
            std::vector<Key> expected;
            if (textDropped) {
                check(keys.empty(), "text after a key of its own was typed");
            } else if (expectedText(text, expected)) {
                check(keys == expected, "typed text came through as other keys: \"" + text + "\"");
            } else {
                check(keys.size() <= text.size(), "more keys than bytes from text");
            }
        }
    }
    return 0;
}
