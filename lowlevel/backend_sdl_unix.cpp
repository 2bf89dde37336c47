// An X server or a Wayland compositor: the display is named by the environment, and the
// sound comes through a sound server.
#include <SDL.h>

#include "lowlevel/private/sdl.h"

namespace sdl {

// Without a display SDL falls back to its offscreen driver, and the show would run unseen.
void RefuseWithoutDisplay() {
  if (Asked(SDL_HINT_VIDEODRIVER)) return;
  auto is_set = [](const char* variable) {
    const char* value = SDL_getenv(variable);
    return value != nullptr && *value != '\0';
  };
  if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY")) {
    Refuse("show: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  }
}

// Sound servers first, before raw ALSA and its own complaints; SDL_AUDIODRIVER in the
// environment still decides.
void PreferSoundServers() { SDL_SetHint(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio,alsa,sndio,dsp"); }

}  // namespace sdl
