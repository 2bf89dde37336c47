// A terminal, a file or a pipe: stdout and stderr are where the program was started with
// them. Whether anyone reads them the program cannot tell, so a launcher says so
// (--error-box).
#include "show/console_output.h"

bool UseConsoleOutput() { return true; }

const char* ReinstallAdvice() { return "reinstall the show (its package, or cmake --install)"; }
