// The keys a script writes by name, {Enter} to {Alt+CloseBrace}: read by the
// parser, written back by a recording.
#pragma once

#include <array>
#include <string_view>

#include "console/host.h"
#include "platform/recording/key_script.h"

namespace gourdfray {

// A name as a script writes it between braces, and the key it stands for. Enter, Esc, Backspace
// and Tab are plain characters, so KeyScript packs each into one byte; Ctrl+@ is byte 0, which
// marks a tagged item there, and takes two; the special keys take four. Break and KeyboardBreak
// share a KeyName and are told apart by the code alone, so a lookup from key to name must compare
// both.
struct NamedKey {
    // Without the braces. The view owns nothing: the table's names are string literals, which last
    // as long as the program.
    std::string_view name;
    Key key;
};

// clang-format off
inline constexpr std::array namedKeys = {
    NamedKey{"Enter",     Key::character(13)},
    NamedKey{"Esc",       Key::character(27)},
    NamedKey{"Backspace", Key::character(8)},
    NamedKey{"Tab",       Key::character(9)},
    NamedKey{"Left",      Key::special(KeyName::Left)},
    NamedKey{"Right",     Key::special(KeyName::Right)},
    NamedKey{"Up",        Key::special(KeyName::Up)},
    NamedKey{"Down",      Key::special(KeyName::Down)},
    NamedKey{"Home",      Key::special(KeyName::Home)},
    NamedKey{"End",       Key::special(KeyName::End)},
    NamedKey{"PgUp",      Key::special(KeyName::PgUp)},
    NamedKey{"PgDn",      Key::special(KeyName::PgDn)},
    NamedKey{"Ins",       Key::special(KeyName::Ins)},
    NamedKey{"Del",       Key::special(KeyName::Del)},
    NamedKey{"CtrlLeft",  Key::special(KeyName::CtrlLeft)},
    NamedKey{"CtrlRight", Key::special(KeyName::CtrlRight)},
    NamedKey{"CtrlEnd",   Key::special(KeyName::CtrlEnd)},
    NamedKey{"Break",     Key::special(KeyName::Break)},
    NamedKey{"OtherKey",  Key::special(KeyName::Other)},
    NamedKey{"KeyboardBreak", Key::special(KeyName::Break, keyboardBreakCode)},
    NamedKey{"Ctrl+@",    Key::character(0)},
    NamedKey{"Alt+Space", Key::special(KeyName::Alt, ' ')},
    NamedKey{"Alt+CloseBrace", Key::special(KeyName::Alt, '}')},
};

}  // namespace gourdfray
