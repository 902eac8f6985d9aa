#include "platform/window/window_keys.h"

#include <optional>

#include "platform/realtime/typed_key.h"

namespace gourdfray {

namespace {

constexpr Key other = Key::special(KeyName::Other);

// The editing and moving keys, the keypad's among them when Num Lock is off
// (with it on, the keypad types digits through text input).
std::optional<Key> movingKey(SDL_Keycode sym, bool numLock) {
    switch (sym) {
        case SDLK_UP: return Key::special(KeyName::Up);
        case SDLK_DOWN: return Key::special(KeyName::Down);
        case SDLK_LEFT: return Key::special(KeyName::Left);
        case SDLK_RIGHT: return Key::special(KeyName::Right);
        case SDLK_HOME: return Key::special(KeyName::Home);
        case SDLK_END: return Key::special(KeyName::End);
        case SDLK_PAGEUP: return Key::special(KeyName::PgUp);
        case SDLK_PAGEDOWN: return Key::special(KeyName::PgDn);
        case SDLK_INSERT: return Key::special(KeyName::Ins);
        case SDLK_DELETE: return Key::special(KeyName::Del);
        default: break;
    }
    if (numLock) return std::nullopt;
    switch (sym) {
        case SDLK_KP_8: return Key::special(KeyName::Up);
        case SDLK_KP_2: return Key::special(KeyName::Down);
        case SDLK_KP_4: return Key::special(KeyName::Left);
        case SDLK_KP_6: return Key::special(KeyName::Right);
        case SDLK_KP_7: return Key::special(KeyName::Home);
        case SDLK_KP_1: return Key::special(KeyName::End);
        case SDLK_KP_9: return Key::special(KeyName::PgUp);
        case SDLK_KP_3: return Key::special(KeyName::PgDn);
        case SDLK_KP_0: return Key::special(KeyName::Ins);
        case SDLK_KP_PERIOD: return Key::special(KeyName::Del);
        default: return std::nullopt;
    }
}

int functionNumber(SDL_Keycode sym) {
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return sym - SDLK_F1 + 1;
    return 0;
}

}  // namespace

WindowAction WindowKeyboard::keyDown(SDL_Keycode sym, std::uint16_t mod, bool repeat, std::vector<Key>& keys) {
    const bool ctrl = mod & KMOD_CTRL;
    const bool shift = mod & KMOD_SHIFT;
    // AltGr types characters on many layouts; only a plain Alt makes Alt keys.
    const bool alt = (mod & KMOD_ALT) && !(mod & KMOD_MODE);
    const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
    // Unless it turns out to be a plain character, the text input of this
    // press is not typed as well.
    dropText_ = true;

    if ((alt && enter) || sym == SDLK_F11) return repeat ? WindowAction::None : WindowAction::ToggleFullScreen;
    // Ctrl+Shift+F5 too, for the desktops that take Ctrl+Alt+F5 to switch consoles.
    if (ctrl && (alt || shift) && sym == SDLK_F5) return repeat ? WindowAction::None : WindowAction::Clip;
    if (ctrl && sym == SDLK_F5) return repeat ? WindowAction::None : WindowAction::Screenshot;
    if (sym == SDLK_PAUSE || sym == SDLK_CANCEL) {
        // Pause alone is no key, as on the terminal.
        if (ctrl) keys.push_back(Key::special(KeyName::Break));
        return WindowAction::None;
    }

    auto put = [&](Key k) {
        keys.push_back(k);
        return WindowAction::None;
    };
    if (enter) return put(Key::character(13));
    if (sym == SDLK_ESCAPE) return put(alt ? other : Key::character(27));
    if (sym == SDLK_BACKSPACE) return put(alt ? other : Key::character(8));
    // Shift+Tab is a key of its own (CSI Z) that the game does not know.
    if (sym == SDLK_TAB) return put(alt || shift ? other : Key::character(9));
    if (const int n = functionNumber(sym)) return put(ctrl || alt ? other : Key::special(KeyName::Function, std::uint8_t(n)));
    if (const std::optional<Key> k = movingKey(sym, mod & KMOD_NUM)) {
        if (alt) return put(other);
        if (!ctrl) return put(*k);
        switch (k->name) {
            case KeyName::Left: return put(Key::special(KeyName::CtrlLeft));
            case KeyName::Right: return put(Key::special(KeyName::CtrlRight));
            case KeyName::End: return put(Key::special(KeyName::CtrlEnd));
            default: return put(other);
        }
    }
    const bool printable = sym >= 32 && sym < 127;
    if (printable && (ctrl || alt)) {
        const bool letter = sym >= 'a' && sym <= 'z';
        if (ctrl && !alt) return put(letter ? Key::character(std::uint8_t(sym - 'a' + 1)) : other);
        if (ctrl) return put(other);
        // Alt with a key gives its character, a capital with Shift or Caps Lock.
        const bool capital = letter && (shift != bool(mod & KMOD_CAPS));
        return put(Key::special(KeyName::Alt, std::uint8_t(capital ? sym - 'a' + 'A' : sym)));
    }
    // A character key, a modifier alone or a key the game has no use for:
    // whatever it types comes as text input.
    dropText_ = false;
    return WindowAction::None;
}

void WindowKeyboard::text(std::string_view utf8, std::vector<Key>& keys) {
    if (dropText_) return;
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Character c = decodeUtf8(utf8, i);
        keys.push_back(c.valid ? typedCharacter(c.code) : other);
        i += c.length;
    }
}

WindowAction WindowKeyboard::event(const SDL_Event& e, std::vector<Key>& keys) {
    switch (e.type) {
        case SDL_KEYDOWN:
            // X's keymaps give Ctrl+Alt+F5 as the key that switches to console
            // 5: the key's place says it is F5.
            return keyDown(e.key.keysym.scancode == SDL_SCANCODE_F5 ? SDLK_F5 : e.key.keysym.sym, e.key.keysym.mod,
                           e.key.repeat != 0, keys);
        case SDL_TEXTINPUT: text(e.text.text, keys); return WindowAction::None;
        default: return WindowAction::None;
    }
}

}  // namespace gourdfray
