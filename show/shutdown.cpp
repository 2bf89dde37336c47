// The one orderly shutdown that every way out runs first, and the notes on stderr that
// name a failed data file beside the console line.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "assets/show_files.h"
#include "lowlevel/console.h"
#include "lowlevel/exit.h"
#include "lowlevel/lowlevel.h"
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
  ConsoleAfterShutDown();
}

// The failing place's segment is the unit that read the file: the picture archive's reader
// or the viewer's text reader.
namespace {

const char* FileOfSegment(uint16_t segment) {
  switch (segment) {
    case 0x0002: return PictureArchiveName;
    case 0x0003: return ViewerTextName;
    default: return nullptr;
  }
}

// A FIFO or a device in a data file's place is refused before it is opened, which the
// system's word for the refusal ("Permission denied") would not tell.
bool NotARegularFile(const char* file) {
  std::error_code ignored;
  std::filesystem::file_status status = std::filesystem::status(file, ignored);
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status);
}
constexpr const char* NotARegularFileProblem = "not a regular file";

std::string ProblemOfErrno(int errno_value) {
  if (errno_value == 0) return "shorter than it should be (damaged)";
  return std::strerror(errno_value);
}

// The sound kit's messages about the module file; the others are about the device or memory.
const char* ModuleProblem(std::string_view message) {
  if (message == "File does not exist") return "not found";
  if (message == "Unable to open file")
    return NotARegularFile(ModuleName) ? NotARegularFileProblem : "cannot be opened";
  if (message == "Unable to read file") return "cannot be read";
  if (message == "Sound device initialization failed" || message == "Out of conventional memory") return nullptr;
  return "damaged (not a module the show can play)";
}

}  // namespace

void NoteFileError(int errno_value, ErrorPlace place) {
  if (const char* file = FileOfSegment(place.segment)) {
    ReportDataFileProblem(file, NotARegularFile(file) ? NotARegularFileProblem : ProblemOfErrno(errno_value));
  }
}

void NoteSoundKitError(std::string_view message) {
  if (const char* problem = ModuleProblem(message)) ReportDataFileProblem(ModuleName, problem);
}
