// The show driver: start-up, the music menu, the scene sequence and the one orderly
// shutdown that every way out runs first.
#pragma once

#include <cstddef>
#include <cstddef>
#include <cstdint>

extern uint8_t MusicChoice;  // 0 with music, 1 silent

// Name of the scene running, for the capture tool's timeline ("menu" before the first).
extern const char* RunningScene;

// Undoes whatever is in force: keyboard, music (stop, free, close), graphics mode.
// A second call does nothing.
void ShutDownShow();

// The whole run, start-up to shutdown; returns the exit code.
int ShowMain();

// Every device, the sound kit and the driver back to power-on, the blocks freed (tests,
// the capture tool).
void ResetShow();

// Tests: where the driver takes its blocks from, to hand back memory that is not zero or
// to fail with nullptr. nullptr here (always, outside the tests) is the ordinary
// allocation, and ResetShow puts nullptr back. A block must come from aligned (16)
// operator new[], as ResetShow frees it that way.
extern uint8_t* (*BlockAllocatorForTests)(size_t size);
