// The failure's message box, for a user who sees no terminal: SDL's own box, which needs
// no window of the show's (the show's may be gone, or have never opened).
#include <SDL.h>

#include <cstdio>

#include "lowlevel/backend_sdl/sdl.h"
#include "lowlevel/window.h"

void ShowErrorBox(const std::string& text) {
  // Waits until the user closes it; where no box can be shown, the console line stands.
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, sdl::WindowTitle, text.c_str(), nullptr) != 0) {
    std::fprintf(stderr, "lumbo: no message box: %s\n", SDL_GetError());
  }
}
