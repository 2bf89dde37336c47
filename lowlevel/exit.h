// The program's way out. It sits on the ground floor so that any layer can end the run
// without calling up into the driver: the driver registers its shutdown as the hook that
// every way out runs first (as Chocolate Doom's I_Error runs what I_AtExit registered).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Thrown to end the run with an exit code, after the hook and the path's message. Only
// the driver's main flow catches it.
struct ShowExit {
  int code;
};

// The clean-up every way out runs before its message; nullptr when no run is in progress.
using ShutDownHook = void (*)();
void SetShutDownHook(ShutDownHook hook);
void RunShutDownHook();

// Where the way out's line goes: on the console as the shutdown left it (under the menu,
// or on the text screen it set), or on a text screen set afresh, as the sound kit's
// errors are written.
enum class LineOn { Console, FreshTextScreen };
// The one way out: the hook, then the line (if not empty), then the end of the run with
// that exit code.
[[noreturn]] void ShutDownAndExit(int exit_code, std::string_view line = {}, LineOn on = LineOn::Console);

// The place of a failure in the report "Runtime error NNN at SSSS:OOOO.": one fixed
// value per call site that can fail.
struct ErrorPlace {
  uint16_t segment;
  uint16_t offset;
};

// The fatal run-time error: the hook, the report line, exit code = number.
[[noreturn]] void RunError(int number, ErrorPlace place);
// A failed file operation, by the system's errno (0 for a short read).
[[noreturn]] void FileError(int errno_value, ErrorPlace place);
// Called by FileError before the way out, so that the driver can tell the user on stderr
// which file failed and where it was looked for; the console line stays as it is.
using FileErrorNote = void (*)(int errno_value, ErrorPlace place);
void SetFileErrorNote(FileErrorNote note);
int ErrorNumberOfErrno(int errno_value);
std::string FormatRunError(int number, ErrorPlace place);

// What a failed run said, for a message box where no terminal shows stderr: the console
// line of the failure (the run-time error, the sound kit's error, a refused start-up) and
// the notes beside it on stderr. FailureText is "" when nothing failed.
void SetFailureLine(std::string_view line);
void AddFailureNote(std::string_view note);
std::string FailureText();
void ClearFailureText();

// The platform asks the run to end (window closed, SIGINT, SIGTERM): the way out with
// that exit code, from inside whatever wait the show is in. Nothing happens while no run
// is in progress.
void RequestQuit(int exit_code);
