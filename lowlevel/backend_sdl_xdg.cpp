// The X11 and Wayland desktops (Linux, the BSDs; not macOS): the display is named by the
// environment, and the sound comes through a sound server.
#include <SDL.h>

#include <csignal>
#include <ctime>

#include "lowlevel/backend_sdl/sdl.h"

namespace sdl {

// Without a display SDL falls back to its offscreen driver, and the show would run unseen.
void RefuseWithoutDisplay() {
  if (Asked(SDL_HINT_VIDEODRIVER)) return;
  auto is_set = [](const char* variable) {
    const char* value = SDL_getenv(variable);
    return value != nullptr && *value != '\0';
  };
  if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY")) {
    Refuse("lumbo: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  }
}

// The launcher's id as the window's X11 class and Wayland app id, so that docks match the
// window with its launcher; SDL reads them from the environment, where a user's own
// setting wins.
void NameWindowClass() {
  SDL_setenv("SDL_VIDEO_X11_WMCLASS", DesktopAppId, 0);
  SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", DesktopAppId, 0);
}

// Sound servers first, before raw ALSA and its own complaints; SDL_AUDIODRIVER in the
// environment still decides.
void PreferSoundServers() { SDL_SetHint(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio,alsa,sndio,dsp"); }

bool QuietDeviceIsGone() { return true; }

// SIGHUP too: a closed terminal is the common way a show started from one is ended. No
// SA_RESTART, so that a call blocked when the signal comes returns and the show's next look
// at its events ends it.
void CatchStopSignals(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

// One precise sleep: the waits end at the next refresh at the latest, and the show looks
// at the keys only when a wait returns, so an event that woke the sleep sooner would reach
// it no sooner; waking for events first cost a second wake-up each refresh. A signal ends
// it early, and the wait's next look at its events sees it.
void Nap(int64_t ns) {
  timespec span{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  nanosleep(&span, nullptr);
}

}  // namespace sdl
