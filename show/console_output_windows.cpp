// A windowed program has no console of its own, so a double-click opens no console window;
// started from a prompt, its messages go to that prompt's console (unless redirected).
#include "show/console_output.h"

#include <cstdio>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

bool UseConsoleOutput() {
  auto has = [](DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  };
  bool has_out = has(STD_OUTPUT_HANDLE), has_err = has(STD_ERROR_HANDLE);
  if (has_out && has_err) return true;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return has_err;
  if (!has_out) std::freopen("CONOUT$", "w", stdout);
  if (!has_err) std::freopen("CONOUT$", "w", stderr);
  return true;
}

const char* ReinstallAdvice() { return "unpack the whole zip again into one folder and start lumbo.exe there"; }
