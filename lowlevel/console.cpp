// The console's host side, and the run-time library's ToAsciiz.
#include "lowlevel/console.h"

#include <cstdio>
#include <cstring>

#include "lowlevel/lowlevel.h"
#include "lowlevel/vga.h"

namespace {

// Keeps the console's host-side state in one object, so ResetConsole restores all of it by
// assigning a fresh one. WriteConsoleLine passes a line to the observer, then to the text screen
// and the log, and to stdout only after the shutdown with echo on.
struct ConsoleState {
  std::vector<std::string> log;
  ConsoleObserver observer = nullptr;
  bool echo = true;
  bool shut_down = false;
};

ConsoleState Console;

}  // namespace

void WriteConsoleLine(std::string_view text) {
  if (Console.observer) Console.observer(text);
  WriteTextLine(text);
  Console.log.emplace_back(text);
  if (Console.shut_down && Console.echo) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

const std::vector<std::string>& ConsoleLog() { return Console.log; }
void ClearConsoleLog() { Console.log.clear(); }
void SetConsoleObserver(ConsoleObserver observer) { Console.observer = observer; }
void SetConsoleEcho(bool echo) { Console.echo = echo; }
void ConsoleAfterShutDown() { Console.shut_down = true; }
void ResetConsole() { Console = ConsoleState{}; }

char* ToAsciiz(char* destination, std::string_view text) {
  // The destination needs up to 256 bytes: 300 characters are cut to 255, with the 0 at index 255.
  size_t length = text.size() > 255 ? 255 : text.size();
  std::memcpy(destination, text.data(), length);
  destination[length] = 0;
  return destination;
}
