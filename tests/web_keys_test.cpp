// The browser's key events as the game's keys, and the keys the page keeps.
#include <gtest/gtest.h>

#include "platform/web/dom_keys.h"

namespace gourdfray {
namespace {

constexpr DomModifiers none{};
constexpr DomModifiers ctrl{true, false, false, false};
constexpr DomModifiers alt{false, true, false, false};
constexpr DomModifiers ctrlShift{true, false, true, false};
constexpr DomModifiers altGr{true, true, false, false};
constexpr DomModifiers meta{false, false, false, true};

struct Case {
    const char* key;
    DomModifiers modifiers;
    DomKeyUse use;
    Key want;
};

Key ch(std::uint8_t b) { return Key::character(b); }
Key sp(KeyName n, std::uint8_t c = 0) { return Key::special(n, c); }

TEST(WebKeys, EventsBecomeTheGamesKeys) {
    const DomKeyUse game = DomKeyUse::Game, page = DomKeyUse::FullScreen, browser = DomKeyUse::Browser;
    const Case cases[] = {
        {"a", none, game, ch('a')},
        {"A", none, game, ch('A')},
        {"é", none, game, ch(130)},            // a layout's own letter, by its code page byte
        {"█", none, game, ch(219)},
        {"€", none, game, sp(KeyName::Other)},  // nothing on the screen shows it
        {"♥", none, game, sp(KeyName::Other)},  // the picture of byte 3 is not Ctrl+C
        {"Enter", none, game, ch(13)},
        {"Escape", none, game, ch(27)},
        {"Backspace", none, game, ch(8)},
        {"Tab", none, game, ch(9)},
        {"ArrowLeft", none, game, sp(KeyName::Left)},
        {"ArrowLeft", ctrl, game, sp(KeyName::CtrlLeft)},
        {"ArrowRight", ctrl, game, sp(KeyName::CtrlRight)},
        {"End", ctrl, game, sp(KeyName::CtrlEnd)},
        {"Delete", none, game, sp(KeyName::Del)},
        {"Insert", none, game, sp(KeyName::Ins)},
        {"PageDown", none, game, sp(KeyName::PgDn)},
        {"F1", none, game, sp(KeyName::Function, 1)},
        {"F12", none, game, sp(KeyName::Function, 12)},
        {"Cancel", ctrl, game, sp(KeyName::Break)},
        {"Pause", none, game, sp(KeyName::Break)},
        {"c", ctrl, game, ch(3)},               // breaks at a prompt
        {"Z", ctrl, game, ch(26)},
        {"x", alt, game, sp(KeyName::Alt, 'x')},
        {"@", altGr, game, ch('@')},            // AltGr is Ctrl+Alt on many layouts
        {"F11", none, page, {}},
        {"I", ctrlShift, browser, {}},          // the browser's developer tools
        {"1", ctrl, browser, {}},
        {"r", meta, browser, {}},
        {"Shift", none, browser, {}},
        {"Dead", none, browser, {}},
        {"F13", none, browser, {}},
        {"Unidentified", none, browser, {}},
    };
    for (const Case& c : cases) {
        const DomKey got = mapDomKey(c.key, c.modifiers);
        EXPECT_EQ(got.use, c.use) << c.key;
        if (c.use == DomKeyUse::Game) {
            EXPECT_EQ(got.key, c.want) << c.key;
        }
    }
}

}  // namespace
}  // namespace gourdfray
