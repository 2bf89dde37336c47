// The one orderly shutdown and the fatal-error report that every way out goes through.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lowlevel/lowlevel.h"
#include "lowlevel/state.h"
#include "lowlevel/vga.h"
#include "music/music.h"
#include "show/driver_state.h"
#include "show/options.h"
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

// Beside the console line, which stays as it always was, one line on stderr tells the user
// which data file failed and where it was looked for. The failing place's segment is the
// unit that read it: the picture archive's reader or the viewer's text reader.
namespace {

const char* FileOfSegment(uint16_t segment) {
  switch (segment) {
    case 0x0002: return ShowDataFiles[0];
    case 0x0003: return ShowDataFiles[1];
    default: return nullptr;
  }
}

std::string ProblemOfErrno(int errno_value) {
  if (errno_value == 0) return "shorter than it should be (damaged)";
  return std::strerror(errno_value);
}

// The sound kit's messages about the module file; the others are about the device or memory.
const char* ModuleProblem(std::string_view message) {
  if (message == "File does not exist") return "not found";
  if (message == "Unable to open file") return "cannot be opened";
  if (message == "Unable to read file") return "cannot be read";
  if (message == "Sound device initialization failed" || message == "Out of conventional memory") return nullptr;
  return "damaged (not a module the show can play)";
}

}  // namespace

void FileError(int errno_value, ErrorPlace place) {
  if (const char* file = FileOfSegment(place.segment)) ReportDataFileProblem(file, ProblemOfErrno(errno_value));
  RunError(ErrorNumberOfErrno(errno_value), place);
}

void SoundKitError(std::string_view message) {
  if (const char* problem = ModuleProblem(message)) ReportDataFileProblem(ShowDataFiles[2], problem);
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
