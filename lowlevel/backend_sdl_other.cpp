// Windows and the browser: the display is always there, and SDL's own order of sound
// drivers is the platform's.
#include "lowlevel/private/sdl.h"

namespace sdl {

void RefuseWithoutDisplay() {}
void PreferSoundServers() {}

}  // namespace sdl
