// The one orderly shutdown that every way out runs first.
#include "lowlevel/console.h"
#include "lowlevel/exit.h"
#include "lowlevel/lowlevel.h"
#include "music/music.h"
#include "show/driver_state.h"
#include "show/show.h"

DriverState Driver;

void ShutDownShow() {
  RestoreKeyboard();
  if (Driver.module_playing) {
    Driver.module_playing = false;
    MusicStop(Driver.module);
  }
  if (Driver.module_loaded) {
    Driver.module_loaded = false;
    MusicFree(Driver.module);
    Driver.module = nullptr;
  }
  if (Driver.kit_initialised) {
    Driver.kit_initialised = false;
    MusicClose();
  }
  if (Driver.graphics_mode) {
    Driver.graphics_mode = false;
    EnterTextMode();
  }
  ConsoleAfterShutDown();
}
