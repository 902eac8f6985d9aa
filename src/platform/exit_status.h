// The exit statuses of gourdfray, for every front end.
#pragma once

namespace gourdfray {

inline constexpr int exitStatusEnded = 0;        // QUIT, EXIT or Break
inline constexpr int exitStatusBadInput = 2;     // bad command line, key script or file; nothing ran
inline constexpr int exitStatusScriptUsedUp = 3; // the key script ran out while the game waited
inline constexpr int exitStatusFault = 4;        // the program stopped on a fault of its own

}  // namespace gourdfray
