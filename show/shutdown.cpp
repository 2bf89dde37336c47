// The one orderly shutdown and the fatal-error report that every way out goes through.
#include <cerrno>
#include <cstdio>

#include "lowlevel/lowlevel.h"
#include "lowlevel/state.h"
#include "lowlevel/vga.h"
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
  Vga.shut_down = true;
}

void EndShow(int exit_code) { throw ShowExit{exit_code}; }

int ErrorNumberOfErrno(int errno_value) {
  switch (errno_value) {
    case 0: return 100;  // the read returned fewer bytes than asked
    case ENOENT: case ENOTDIR: return 2;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EISDIR: case EROFS: return 5;
    case ENOMEM: return 203;
    case ENXIO: case ENODEV: return 152;  // drive not ready
    case EIO: return 161;                 // read fault
    default: return 162;                  // general failure
  }
}

std::string FormatRunError(int number, ErrorPlace place) {
  char line[48];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", number % 1000,
                place.segment, place.offset);
  return line;
}

void RunError(int number, ErrorPlace place) {
  ShutDownShow();
  WriteConsoleLine(FormatRunError(number, place));
  EndShow(number);
}

void FileError(int errno_value, ErrorPlace place) {
  RunError(ErrorNumberOfErrno(errno_value), place);
}

void SoundKitError(std::string_view message) {
  ShutDownShow();
  EnterTextMode();
  WriteConsoleLine(std::string("MIDAS Error: ").append(message));
  EndShow(0);
}

void SoundKitCloseError(std::string_view message) {
  ShutDownShow();
  EnterTextMode();
  WriteConsoleLine(std::string("FATAL MIDAS uninitialization failure: ").append(message));
  EndShow(0);
}
