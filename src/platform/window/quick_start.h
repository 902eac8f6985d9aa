// What the window sets in its own environment before SDL's video starts, so
// that it comes up without waiting for what it would not use.
#pragma once

#include <functional>
#include <string>

namespace gourdfray {

// `get` and `set` read and write the environment (getenv and setenv, or a
// test's table). With no session bus named, libdbus would try to start one
// for the display (dbus-launch, a process and several milliseconds) when
// SDL looks for an input method or a screen saver to hold off: neither can
// be there without a session bus, so the search is told there is none.
// Xlib parses the locale's whole compose table (thousands of lines) at
// every start unless it finds a cache: with no cache folder of the user's
// (XCOMPOSECACHE, ~/.compose-cache) it is given one of the game's own,
// `cacheFolder`, made if need be (Xlib writes no cache for root).
void prepareWindowEnvironment(const std::function<const char*(const char*)>& get,
                              const std::function<void(const char*, const std::string&)>& set,
                              const std::string& cacheFolder);

// Where the game keeps the compose cache: $XDG_CACHE_HOME/gourdfray/compose,
// or ~/.cache/gourdfray/compose; empty when neither can be said.
std::string composeCacheFolder(const std::function<const char*(const char*)>& get);

// Both, on the process's own environment (window_manager.cpp; nothing on
// Windows).
void prepareWindowEnvironment();

}  // namespace gourdfray
