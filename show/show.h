// The show driver's globals and its one way out. Everything the scenes share lives here,
// set up by the driver before the first scene.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int TextBufferSize = 50000;

extern uint8_t* SourcePage;
extern uint8_t* WorkPage;
extern uint8_t* ComposePage;
extern uint8_t* TextBuffer;  // TextBufferSize bytes

extern int16_t LineCount;  // lines of the viewer text
extern int16_t TopLine;    // the line drawn at the top of the viewer
extern uint8_t MusicChoice;  // 0 with music, 1 silent

// Name of the scene running, for the capture tool's timeline ("menu" before the first).
extern const char* RunningScene;

// Undoes whatever is in force: keyboard, music (stop, free, close), graphics mode.
// A second call does nothing.
void ShutDownShow();

// Thrown to end the run with an exit code, after ShutDownShow and the path's message.
struct ShowExit {
  int code;
};

// Ends the run: the path's message (if any) has already been written.
[[noreturn]] void EndShow(int exit_code);

// The place of a failure in the report "Runtime error NNN at SSSS:OOOO.": one fixed
// value per call site that can fail.
struct ErrorPlace {
  uint16_t segment;
  uint16_t offset;
};

// The fatal run-time error: ShutDownShow, the report line, exit code = number.
[[noreturn]] void RunError(int number, ErrorPlace place);
// A failed file operation, by the system's errno (0 for a short read).
[[noreturn]] void FileError(int errno_value, ErrorPlace place);
int ErrorNumberOfErrno(int errno_value);
std::string FormatRunError(int number, ErrorPlace place);

// A sound-kit failure: ShutDownShow, text mode afresh, "MIDAS Error: " + message, exit 0.
[[noreturn]] void SoundKitError(std::string_view message);
[[noreturn]] void SoundKitCloseError(std::string_view message);

// The whole run, start-up to shutdown; returns the exit code.
int ShowMain();

// Frees the blocks and resets the driver's state (tests, the capture tool).
void ResetShow();

// Tests: where the driver takes its blocks from, to hand back memory that is not zero or
// to fail with nullptr. nullptr here (always, outside the tests) is the ordinary
// allocation, and ResetShow puts nullptr back. A block must come from aligned (16)
// operator new[], as ResetShow frees it that way.
extern uint8_t* (*BlockAllocatorForTests)(size_t size);
