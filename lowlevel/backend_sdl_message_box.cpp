// The failure's message box, for a user who sees no terminal: SDL's own box, which needs
// no window of the show's (the show's may be gone, or have never opened).
#include <SDL.h>

#include <cstdio>

#include "lowlevel/backend_sdl/sdl.h"
#include "lowlevel/window.h"

void ShowErrorBox(const std::string& text) {
  // The show's window would stand frozen behind the box on whatever it last drew: it goes
  // first, and the box says what happened.
  if (sdl::Win.window) {
    SDL_HideWindow(sdl::Win.window);
    SDL_PumpEvents();
  }
  // Waits until the user closes it; where no box can be shown, the console line stands.
  if (!sdl::ShowBoxUntilClosed(sdl::WindowTitle, text, sdl::Win.window)) {
    std::fprintf(stderr, "lumbo: no message box: %s\n", SDL_GetError());
  }
}
