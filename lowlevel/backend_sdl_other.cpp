// Windows and macOS: the display is always there, and SDL's own order of sound drivers
// is the platform's.
#include <chrono>
#include <csignal>
#include <thread>

#include "lowlevel/backend_sdl/sdl.h"

namespace sdl {

void RefuseWithoutDisplay() {}
void PreferSoundServers() {}
// Windows and macOS say when a device is removed.
bool SoundServerGone(const char*) { return false; }
void QuietSoundLibraries(bool) {}
void NameWindowClass() {}
int StartVideo() { return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }
// Events wake the coarse wait; the last stretch is a precise sleep.
void Nap(int64_t ns) {
  if (ns > 2'000'000) {
    SDL_WaitEventTimeout(nullptr, static_cast<int>((ns - 1'000'000) / 1'000'000));
    return;
  }
  std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

// The platform's own box, modal until closed.
bool ShowBoxUntilClosed(const char* title, const std::string& text, SDL_Window*) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text.c_str(), nullptr) == 0;
}

// Only OpenGL can tell.
bool OnlySoftwareGl(SDL_Window*) { return false; }

// The platform ends a program whose display went away itself.
void EndWhenTheDisplayGoes(SDL_Window*) {}

// SDL's renderer or the window's surface draws.
bool DrawsItself() { return false; }
void DrawItself(const DisplayFrame&) {}

void CatchStopSignals(void (*handler)(int)) {
  std::signal(SIGINT, handler);
  std::signal(SIGTERM, handler);
}

}  // namespace sdl
