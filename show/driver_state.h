// What the driver has put in force, so that ShutDownShow undoes exactly that.
#pragma once

#include "music/music.h"

struct DriverState {
  bool kit_initialised = false;
  bool module_loaded = false;
  bool module_playing = false;
  bool graphics_mode = false;
  MusicModule module = nullptr;
};

extern DriverState Driver;
