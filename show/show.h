// The show driver: start-up, the music menu, the scene sequence and the one orderly
// shutdown that every way out runs first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lowlevel/failure.h"

extern uint8_t MusicChoice;  // 0 with music, 1 silent

// Name of the scene running, for the capture tool's timeline ("menu" before the first).
extern const char* RunningScene;

// Undoes whatever is in force: keyboard, music (stop, free, close), graphics mode.
// A second call does nothing.
void ShutDownShow();

// The whole run, start-up to shutdown; returns the exit code.
int ShowMain();

// A failure no layer expected ends the run in order: the shutdown, one line on stderr,
// and UnexpectedFailureExitCode.
void ReportUnexpectedFailure(const char* what);

// Every device, the sound kit and the driver back to power-on, the blocks freed (tests,
// the capture tool).
void ResetShow();
