// The window's events: keys by physical position to the keyboard interrupt, the window's
// own keys (full screen, F8, F12), focus, close and exposure.
#include <SDL.h>

#include <algorithm>
#include <bitset>
#include <vector>

#include "lowlevel/exit.h"
#include "lowlevel/keymap.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/backend_sdl/sdl.h"
#include "lowlevel/scancodes.h"
#include "lowlevel/private/state.h"

namespace sdl {
namespace {

// A key pressed and released while the show waits (a browser hands both over at once
// when the show yields) would leave no trace in the key table. Its release waits until
// the show next enters a wait, so the show sees the press once, as it sees a tap held
// across one of its looks in the window. Main flow only.
struct HeldKeys {
  std::bitset<SDL_NUM_SCANCODES> pressed_in_this_wait;
  std::vector<int> releases;
};

HeldKeys Held;

void ToggleFullscreen() {
  bool fullscreen = SDL_GetWindowFlags(Win.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(Win.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SendKey(int scancode, bool down) {
  Set1Key pc = Set1KeyOfUsbUsage(scancode);
  if (pc.make_code == 0) return;
  if (pc.extended) KeyboardIsr(ScanCode::Prefix);
  KeyboardIsr(down ? pc.make_code : static_cast<uint8_t>(pc.make_code | ScanCode::Release));
}

void DeliverKey(const SDL_KeyboardEvent& key) {
  const bool pressed = key.type == SDL_KEYDOWN && !key.repeat;
  bool alt_enter = (key.keysym.scancode == SDL_SCANCODE_RETURN || key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
                   (key.keysym.mod & KMOD_ALT);
  // The window's own keys stay with the window.
  if (alt_enter || key.keysym.scancode == SDL_SCANCODE_F11) {
    if (pressed) ToggleFullscreen();
    return;
  }
  if (key.keysym.scancode == SDL_SCANCODE_F8) {
    if (pressed) platform::SetAudioMuted(!platform::AudioMuted());
    return;
  }
  if (key.keysym.scancode == SDL_SCANCODE_F12 && HasScreenshots()) {
    if (pressed) TakeScreenshot();
    return;
  }
  int code = key.keysym.scancode;
  if (code < 0 || code >= SDL_NUM_SCANCODES) return;
  if (key.type == SDL_KEYDOWN) {
    // A held key's repeats are not taps: its release is not held back.
    if (!key.repeat) Held.pressed_in_this_wait.set(static_cast<size_t>(code));
    std::erase(Held.releases, code);
  } else if (Held.pressed_in_this_wait.test(static_cast<size_t>(code))) {
    Held.releases.push_back(code);
    return;
  }
  // A repeat is a press, as the keyboard's typematic repeat would send it.
  SendKey(code, key.type == SDL_KEYDOWN);
}

}  // namespace

void DeliverHeldReleases() {
  for (int code : Held.releases) SendKey(code, false);
  Held.releases.clear();
  Held.pressed_in_this_wait.reset();
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: RequestQuit(0); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: DeliverKey(event.key); break;
    case SDL_AUDIODEVICEREMOVED:
      if (!event.adevice.iscapture) AudioDeviceRemoved(event.adevice.which);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAllKeys();
      // An uncovered window gets its picture back at once; a resized one at the next
      // refresh, its new surface made ready meanwhile (an exposure then waits for it too).
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) WindowResized();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED && !Shown.whole_due) Draw(true);
      break;
    default: break;
  }
}

}  // namespace sdl
