// The way out, the failure as a value and the fatal-error report.
#include "lowlevel/exit.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "lowlevel/lowlevel.h"

namespace {
ShutDownHook Hook = nullptr;
ShowFailure Failed;
}  // namespace

void SetShutDownHook(ShutDownHook hook) { Hook = hook; }

void RunShutDownHook() {
  if (Hook) Hook();
}

void ShutDownAndExit(int exit_code, std::string_view line) {
  RunShutDownHook();
  if (!line.empty()) WriteConsoleLine(line);
  throw ShowExit{exit_code};
}

ShowFailure FileFailure(DataFile file, int errno_value, ErrorPlace place) {
  ShowFailure failure;
  failure.kind = FailureKind::RunError;
  failure.file = file;
  failure.errno_value = errno_value;
  failure.number = ErrorNumberOfErrno(errno_value);
  failure.place = place;
  return failure;
}

ShowFailure KitFailure(KitProblem problem, DataFile file, int errno_value) {
  ShowFailure failure;
  failure.kind = FailureKind::SoundKit;
  failure.kit = problem;
  failure.file = file;
  failure.errno_value = errno_value;
  return failure;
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

const char* KitMessage(KitProblem problem) {
  switch (problem) {
    case KitProblem::None: return "";
    case KitProblem::FileDoesNotExist: return "File does not exist";
    case KitProblem::CannotOpen: return "Unable to open file";
    case KitProblem::CannotRead: return "Unable to read file";
    case KitProblem::InvalidModule: return "Invalid module file";
    case KitProblem::OutOfMemory: return "Out of conventional memory";
    case KitProblem::DeviceFailed: return "Sound device initialization failed";
  }
  return "";
}

std::string ConsoleLineOf(const ShowFailure& failure) {
  switch (failure.kind) {
    case FailureKind::RunError: return FormatRunError(failure.number, failure.place);
    case FailureKind::SoundKit: return std::string("MIDAS Error: ") + KitMessage(failure.kit);
    case FailureKind::None:
    case FailureKind::Refused:
    case FailureKind::Unexpected: return "";
  }
  return "";
}

int ExitCodeOf(const ShowFailure& failure) {
  switch (failure.kind) {
    case FailureKind::RunError: return failure.number;
    case FailureKind::Refused: return 1;
    case FailureKind::Unexpected: return UnexpectedFailureExitCode;
    case FailureKind::None:
    case FailureKind::SoundKit: return 0;
  }
  return 0;
}

void Fail(ShowFailure failure) {
  Failed = std::move(failure);
  RunShutDownHook();
  if (Failed.kind == FailureKind::SoundKit) EnterTextMode();
  std::string line = ConsoleLineOf(Failed);
  if (!line.empty()) WriteConsoleLine(line);
  throw ShowExit{ExitCodeOf(Failed)};
}

void RunError(int number, ErrorPlace place) {
  ShowFailure failure;
  failure.kind = FailureKind::RunError;
  failure.number = number;
  failure.place = place;
  Fail(std::move(failure));
}

void FileError(DataFile file, int errno_value, ErrorPlace place) { Fail(FileFailure(file, errno_value, place)); }

const ShowFailure& RunFailure() { return Failed; }
void KeepRunFailure(ShowFailure failure) { Failed = std::move(failure); }
void ClearRunFailure() { Failed = ShowFailure{}; }

void RequestQuit(int exit_code) {
  // A registered hook marks a run in progress; without one this returns, otherwise ShowExit leaves
  // through the caller.
  if (Hook) ShutDownAndExit(exit_code);
}
