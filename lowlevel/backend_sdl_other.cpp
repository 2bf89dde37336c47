// Windows and the browser: the display is always there, and SDL's own order of sound
// drivers is the platform's.
#include <csignal>

#include "lowlevel/private/sdl.h"

namespace sdl {

void RefuseWithoutDisplay() {}
void PreferSoundServers() {}
// Only OpenGL can tell.
bool OnlySoftwareGl(SDL_Window*) { return false; }

void CatchStopSignals(void (*handler)(int)) {
  std::signal(SIGINT, handler);
  std::signal(SIGTERM, handler);
}

}  // namespace sdl
