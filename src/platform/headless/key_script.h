// Key scripts: the keys of a headless run, typed in order, with {Wait S}
// pauses between them. The format is described in this folder's README.md.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"
#include "platform/headless/virtual_time.h"

namespace gourdfray {

struct ScriptKey {
    Key key;
    Ticks waitBefore = 0;  // the {Wait S} pauses just before this key
};

struct KeyScript {
    std::vector<ScriptKey> keys;
    Ticks waitAtEnd = 0;  // pauses after the last key
};

// Where a script is wrong: line and column count from 1, the column in
// characters, not bytes.
struct ScriptError {
    int line = 0;
    int column = 0;
    std::string what;
};

// Parses a whole script (UTF-8); on a fault returns nothing and fills `error`.
std::optional<KeyScript> parseKeyScript(std::string_view text, ScriptError& error);

// Plays a parsed script to the game: each key after its pauses, which move
// the virtual time on; nothing once the script is used up.
class ScriptKeys final : public KeySource {
public:
    ScriptKeys(KeyScript script, VirtualTime& time) : script_(std::move(script)), time_(time) {}

    std::optional<Key> nextKey() override;
    // No key is left (pauses may be).
    bool exhausted() const { return next_ >= script_.keys.size(); }

private:
    KeyScript script_;
    VirtualTime& time_;
    std::size_t next_ = 0;
    bool endWaited_ = false;
};

}  // namespace gourdfray
