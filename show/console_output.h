// Where the program's console lines and stderr go, chosen by the file linked:
// console_output_windows.cpp for a windowed Windows program, console_output_posix.cpp
// elsewhere.
#pragma once

// Sends stdout and stderr where they can be read, and says whether they can: false only
// for a Windows program started without a console (double-clicked), whose output goes
// nowhere. Output redirected to a file or a pipe counts as read.
bool UseConsoleOutput();

// How a user gets the data files whole again, in the words of the platform's form of the
// show: "reinstall the show" where it came as a package, the zip unpacked again on Windows.
const char* ReinstallAdvice();
