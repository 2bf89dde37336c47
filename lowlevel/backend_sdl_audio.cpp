// The sound device: SDL's audio thread calls the song's callback; with no device, or when
// silence is chosen, the silent device advances the song at the clock's pace instead.
#include <SDL.h>

#include <atomic>
#include <cstring>

#include "lowlevel/platform.h"
#include "lowlevel/private/sdl.h"

namespace {

struct AudioDevice {
  SDL_AudioDeviceID id = 0;                          // main flow only
  platform::AudioCallback callback = nullptr;        // set by the main flow before the device opens
  std::atomic<bool> muted{false};                    // written by the main flow (F8, --mute), read by the audio thread
};

AudioDevice Device;

// SDL 2.26 counts a quit of audio that is not running against the event queue, and a
// second such quit stops the window's events: quit only what runs.
void QuitAudioSubsystem() {
  if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// SDL's audio thread.
void AudioTrampoline(void*, Uint8* stream, int length_bytes) {
  Device.callback(reinterpret_cast<int16_t*>(stream), length_bytes / 4);
  if (Device.muted.load(std::memory_order_relaxed)) std::memset(stream, 0, static_cast<size_t>(length_bytes));
}

bool OpenAudioDevice(int rate_hz, int buffer_frames) {
  SDL_AudioSpec want{};
  want.freq = rate_hz;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(buffer_frames);
  want.callback = AudioTrampoline;
  SDL_AudioSpec have{};
  Device.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  return Device.id != 0;
}

}  // namespace

namespace platform {

bool OpenAudio(int rate_hz, int buffer_frames, bool silent, AudioCallback callback) {
  sdl::Start();
  Device.callback = callback;
  QuitAudioSubsystem();
  // The silent device advances the song at its own speed with nothing heard.
  if (silent) return sdl::StartSilentDevice(rate_hz, buffer_frames, callback);
  sdl::PreferSoundServers();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // SDL's dummy driver (asked for by SDL_AUDIODRIVER) plays nothing, on a fast clock of its
  // own: no device, so the show falls back to the silent one.
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver != nullptr && std::strcmp(driver, "dummy") == 0) {
    QuitAudioSubsystem();
    return false;
  }
  if (!OpenAudioDevice(rate_hz, buffer_frames)) {
    QuitAudioSubsystem();
    return false;
  }
  SDL_PauseAudioDevice(Device.id, 0);
  return true;
}

void CloseAudio() {
  sdl::StopSilentDevice();
  if (Device.id) SDL_CloseAudioDevice(Device.id);
  Device.id = 0;
  QuitAudioSubsystem();
}

void LockAudio() {
  sdl::LockSilentDevice();
  if (Device.id) SDL_LockAudioDevice(Device.id);
}

void UnlockAudio() {
  if (Device.id) SDL_UnlockAudioDevice(Device.id);
  sdl::UnlockSilentDevice();
}

void SetAudioMuted(bool muted) { Device.muted.store(muted, std::memory_order_relaxed); }
bool AudioMuted() { return Device.muted.load(std::memory_order_relaxed); }

}  // namespace platform
