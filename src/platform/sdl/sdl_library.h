// SDL2 opened at run time: the library is loaded by the first SDL call (the
// window's, the speaker's), so that a run that opens neither (headless,
// --version, the terminal muted) maps none of SDL's libraries.
#pragma once

namespace gourdfray {

// SDL's function of this name, the library loaded first if it is not;
// null when it cannot be loaded (sdlLoadError then says why).
void* sdlSymbol(const char* name);
// Why the library could not be loaded; SDL_GetError's answer then.
const char* sdlLoadError();

}  // namespace gourdfray
