// The way out and the fatal-error report.
#include "lowlevel/exit.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "lowlevel/lowlevel.h"

namespace {
// Ends a run by exception: RunError and FileError lead to ShutDownAndExit, which runs the
// registered hook, writes the line and throws ShowExit. RunError stores its line before that
// throw, so FailureText can still return it until ClearFailureText.
ShutDownHook Hook = nullptr;
FileErrorNote Note = nullptr;
std::string FailureLine, FailureNotes;
}  // namespace

void SetShutDownHook(ShutDownHook hook) { Hook = hook; }

void RunShutDownHook() {
  if (Hook) Hook();
}

void ShutDownAndExit(int exit_code, std::string_view line, LineOn on) {
  RunShutDownHook();
  // Set between the hook and the line, so that the line lands on the fresh screen.
  if (on == LineOn::FreshTextScreen) EnterTextMode();
  if (!line.empty()) WriteConsoleLine(line);
  throw ShowExit{exit_code};
}

int ErrorNumberOfErrno(int errno_value) {
  switch (errno_value) {
    case 0: return 100;  // the read returned fewer bytes than asked
    case ENOENT:
    case ENOTDIR: return 2;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return 5;
    case ENOMEM: return 203;
    case ENXIO:
    case ENODEV: return 152;  // drive not ready
    case EIO: return 161;     // read fault
    default: return 162;      // general failure
  }
}

std::string FormatRunError(int number, ErrorPlace place) {
  char line[48];
  // The remainder keeps the number to three digits: 2 at segment 1Ah, offset 2Fh gives "Runtime
  // error 002 at 001A:002F."
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", number % 1000, place.segment, place.offset);
  return line;
}

void RunError(int number, ErrorPlace place) {
  std::string line = FormatRunError(number, place);
  SetFailureLine(line);
  ShutDownAndExit(number, line);
}

void SetFileErrorNote(FileErrorNote note) { Note = note; }

void FileError(int errno_value, ErrorPlace place) {
  if (Note) Note(errno_value, place);
  RunError(ErrorNumberOfErrno(errno_value), place);
}

void RequestQuit(int exit_code) {
  // A registered hook marks a run in progress; without one this returns, otherwise ShowExit leaves
  // through the caller.
  if (Hook) ShutDownAndExit(exit_code);
}

void SetFailureLine(std::string_view line) { FailureLine = line; }

void AddFailureNote(std::string_view note) { FailureNotes.append(FailureNotes.empty() ? "" : "\n").append(note); }

std::string FailureText() {
  if (FailureNotes.empty()) return FailureLine;
  // Line A with notes B and C gives A, an empty line, then B and C on a line each.
  return FailureLine.empty() ? FailureNotes : FailureLine + "\n\n" + FailureNotes;
}

void ClearFailureText() {
  FailureLine.clear();
  FailureNotes.clear();
}
