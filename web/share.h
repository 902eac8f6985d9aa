// The page's recordings: every game the page plays is written down as
// --record writes it, and a recording given to the page (a link's, or a
// file's) is watched at its own pace instead of a game.
#pragma once

#include "console/host.h"
#include "platform/web/dom_keys.h"

namespace gourdfray {

// The host the page's game runs on: `plain` (the page's own), recorded, or
// the replay standing in for its keys and clock.
Host sharedHost(const Host& plain);
// In a replay the viewer's keys are not the game's: Ctrl+C (Break) leaves,
// the rest are dropped. True when the replay took the key; `use` is then
// what gourdfray_key_down gives the page.
bool replayTakesKey(const DomKey& key, int& use);

}  // namespace gourdfray
