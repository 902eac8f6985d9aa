// Reading a key script from its text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/recording/key_script.h"

namespace gourdfray {

// Where a script is wrong: line and column count from 1, the column in
// characters, not bytes.
struct ScriptError {
    int line = 0;
    int column = 0;
    std::string what;
};

// Parses a whole script (UTF-8); on a fault returns nothing and fills `error`.
std::optional<KeyScript> parseKeyScript(std::string_view text, ScriptError& error);

}  // namespace gourdfray
