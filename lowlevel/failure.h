// A failure that ends the run, as a value: which data file, and what went wrong. It is
// made where the failure happens and carried, unchanged, to the one place that tells the
// user: the console line (derived here, as the show has always written it), the note on
// stderr, the message box and the page's message (show/failure.h).
#pragma once

#include <cstdint>
#include <string>

// The place of a failure in the report "Runtime error NNN at SSSS:OOOO.": one fixed
// value per call site that can fail.
struct ErrorPlace {
  uint16_t segment;
  uint16_t offset;
};

// The show's data files; what each is called is the data's business (assets/show_files.h).
enum class DataFile : uint8_t { None, PictureArchive, ViewerText, Module };

// What the sound kit reports. Its console message is KitMessage's.
enum class KitProblem : uint8_t {
  None,
  FileDoesNotExist,
  CannotOpen,
  CannotRead,
  InvalidModule,
  OutOfMemory,
  DeviceFailed,
};

enum class FailureKind : uint8_t {
  None,
  RunError,    // "Runtime error NNN at SSSS:OOOO.", exit code NNN
  SoundKit,    // on a fresh text screen, "MIDAS Error: " and the kit's message; exit code 0
  Refused,     // the platform refused to start: no console line, `detail` on stderr; exit code 1
  Unexpected,  // a failure no layer expected: `detail` on stderr; exit code 70
};

// A failure no layer expected ends the run with this exit code (EX_SOFTWARE).
constexpr int UnexpectedFailureExitCode = 70;

struct ShowFailure {
  FailureKind kind = FailureKind::None;
  DataFile file = DataFile::None;  // the data file it is about; None for memory, the device, the window
  int errno_value = 0;             // the system's word on the file; 0 for a read that came up short
  int number = 0;                  // RunError: the error number
  ErrorPlace place{};              // RunError: where
  KitProblem kit = KitProblem::None;
  std::string detail;  // Refused, Unexpected: the line itself
};

// The run-time error of a failed file operation: the number from the system's errno.
ShowFailure FileFailure(DataFile file, int errno_value, ErrorPlace place);
// The sound kit's failure; about the module file when `file` says so.
ShowFailure KitFailure(KitProblem problem, DataFile file = DataFile::None, int errno_value = 0);

// The error number a failed file operation reports for the system's errno (0: short read).
int ErrorNumberOfErrno(int errno_value);
std::string FormatRunError(int number, ErrorPlace place);
// The kit's own message: "File does not exist", "Invalid module file", ...
const char* KitMessage(KitProblem problem);

// The console line the show writes for it ("" for none) and the run's exit code.
std::string ConsoleLineOf(const ShowFailure& failure);
int ExitCodeOf(const ShowFailure& failure);
