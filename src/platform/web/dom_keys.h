// The browser's keyboard as the game's keys: a KeyboardEvent's `key` text and
// modifiers in, the Key the game takes out. Plain code, so the mapping is
// tested without a browser.
#pragma once

#include <optional>
#include <string_view>

#include "console/host.h"

namespace gourdfray {

struct DomModifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;
};

// What the page does with a key press.
enum class DomKeyUse : std::uint8_t {
    Game,        // the game takes it (and the page keeps the browser off it)
    FullScreen,  // the page's own: F11 switches full screen
    Browser,     // not the game's: the browser may do what it does with it
};

struct DomKey {
    DomKeyUse use = DomKeyUse::Browser;
    Key key{};
};

// `key` is KeyboardEvent.key: a character as typed with the layout and Shift
// ("a", "A", "é"), or a name ("Enter", "ArrowLeft", "F5", "Shift").
DomKey mapDomKey(std::string_view key, DomModifiers modifiers);

}  // namespace gourdfray
