// The text console as the host sees it: every line the show writes is kept in order, a
// test may look at the machine just before each line, and once the show has shut down
// the lines also go to the terminal it was started from (the window closes with the
// process). The line output itself is WriteConsoleLine (lowlevel.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Every console line since power-on, in order.
const std::vector<std::string>& ConsoleLog();

// Forgets the lines so far (tests that look at one path's lines).
void ClearConsoleLog();

// Called with each line just before it is written; nullptr for none.
using ConsoleObserver = void (*)(std::string_view line);
void SetConsoleObserver(ConsoleObserver observer);

// Whether lines written after the shutdown reach stdout: off where there is no terminal
// user (headless runs).
void SetConsoleEcho(bool echo);
// The shutdown has run: from now on lines also go to stdout (when echo is on).
void ConsoleAfterShutDown();

// Back to power-on: empty log, no observer, echo on, not shut down.
void ResetConsole();
