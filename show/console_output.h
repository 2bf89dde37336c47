// Where the program's console lines and stderr go, chosen by the file linked:
// console_output_windows.cpp for a windowed Windows program, console_output_posix.cpp
// elsewhere.
#pragma once

// Sends stdout and stderr where they can be read, and says whether they can: false only
// for a Windows program started without a console (double-clicked), whose output goes
// nowhere. Output redirected to a file or a pipe counts as read.
bool UseConsoleOutput();
