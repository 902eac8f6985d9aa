// The window's keyboard: SDL's key events and text input as the keys the
// game gets, the same ones the terminal's decoder gives for the same keys,
// and the keys the window keeps for itself.
#pragma once

#include <SDL.h>

#include <string_view>
#include <vector>

#include "console/host.h"

namespace gourdfray {

// Keys that never reach the game.
enum class WindowAction { None, ToggleFullScreen, Screenshot, Clip };

class WindowKeyboard {
public:
    // Appends the game's keys for one event; a key the window keeps is
    // returned instead. Characters come from text input; a key press that
    // is a key of its own (Ctrl+A, Alt+X, an arrow) drops the text input
    // that follows it.
    WindowAction event(const SDL_Event& e, std::vector<Key>& keys);

    // The parts, for the tests.
    WindowAction keyDown(SDL_Keycode sym, std::uint16_t mod, bool repeat, std::vector<Key>& keys);
    void text(std::string_view utf8, std::vector<Key>& keys);

private:
    bool dropText_ = false;
};

}  // namespace gourdfray
