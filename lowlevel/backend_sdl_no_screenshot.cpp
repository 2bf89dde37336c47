// The browser keeps no files: F12 goes to the show like any other key.
#include "lowlevel/backend_sdl/sdl.h"

namespace sdl {

bool HasScreenshots() { return false; }
void TakeScreenshot() {}

}  // namespace sdl

void WaitForScreenshots() {}
