// The program's way out. It sits on the ground floor so that any layer can end the run
// without calling up into the driver: the driver registers its shutdown as the hook that
// every way out runs first (as Chocolate Doom's I_Error runs what I_AtExit registered).
#pragma once

#include <string_view>

#include "lowlevel/failure.h"

// Thrown to end the run with an exit code, after the hook and the path's message. Only
// the driver's main flow catches it.
struct ShowExit {
  int code;
};

// The clean-up every way out runs before its message; nullptr when no run is in progress.
using ShutDownHook = void (*)();
void SetShutDownHook(ShutDownHook hook);
void RunShutDownHook();

// A way out that is not a failure (the mosaic's Escape, a window closed): the hook, then
// the line (if not empty) on the console as the shutdown left it, then the end of the run
// with that exit code.
[[noreturn]] void ShutDownAndExit(int exit_code, std::string_view line = {});

// The way out of a failure: kept as the run's failure, the hook, the failure's console
// line (the sound kit's on a text screen set afresh), the end of the run with its exit
// code. What else the user is told is derived from RunFailure() by the driver.
[[noreturn]] void Fail(ShowFailure failure);
// The fatal run-time error: Fail with the report line, exit code = number.
[[noreturn]] void RunError(int number, ErrorPlace place);
// A failed operation on a data file, by the system's errno (0 for a short read).
[[noreturn]] void FileError(DataFile file, int errno_value, ErrorPlace place);

// The failure that ended the run, kind None while nothing failed. KeepRunFailure sets it
// for a failure that ends the run on its own way (one no layer expected).
const ShowFailure& RunFailure();
void KeepRunFailure(ShowFailure failure);
void ClearRunFailure();

// The platform asks the run to end (window closed, SIGINT, SIGTERM): the way out with
// that exit code, from inside whatever wait the show is in. Nothing happens while no run
// is in progress.
void RequestQuit(int exit_code);
