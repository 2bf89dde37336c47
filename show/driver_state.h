// What the driver has put in force, so that ShutDownShow undoes exactly that.
#pragma once

#include <string_view>

#include "lowlevel/exit.h"
#include "music/music.h"

struct DriverState {
  bool kit_initialised = false;
  bool module_loaded = false;
  bool module_playing = false;
  bool graphics_mode = false;
  MusicModule module = nullptr;
};

extern DriverState Driver;

// The notes on stderr beside the console line for a failed data file.
void NoteFileError(int errno_value, ErrorPlace place);
void NoteSoundKitError(std::string_view message);
