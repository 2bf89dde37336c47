// The sound device: SDL's audio thread calls the song's callback; with no device, or when
// silence is chosen, the silent device advances the song at the clock's pace instead. A
// device that goes away (its server stopped) hands over to the silent device, so the
// song, and the scenes timed by it, go on. A device that only waits (a sink waking from
// suspend, a server on a busy machine) keeps the song: it goes on when the device does.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>

#include "lowlevel/platform.h"
#include "lowlevel/backend_sdl/sdl.h"

namespace {

struct AudioDevice {
  SDL_AudioDeviceID id = 0;                    // main flow only
  platform::AudioCallback callback = nullptr;  // set by the main flow before the device opens
  std::atomic<bool> muted{false};              // written by the main flow (F8, --mute), read by the audio thread
  std::atomic<int64_t> called_ns{0};           // the last callback's start, written by the audio thread
  int rate_hz = 0, buffer_frames = 0;          // as opened; main flow only
  int asked_frames = 0;                        // the caller's block, for the silent device
  int latency_frames = 0;                      // from a callback to its first frame heard
};

// On a sound server, about 46 ms at a time: with every core busy, 512 frames ran dry (gaps
// of 5 to 23 ms heard). The song reports its position as heard, so the bigger block does
// not put the picture ahead of the sound.
constexpr int ServerBufferFrames = 2048;

// PipeWire plays a callback's block within its graph's period, 1024 frames unless another
// client asks for less; PulseAudio holds one more block than the one being filled.
constexpr int PipeWirePeriodFrames = 1024;

// A device whose callbacks have stopped this long is asked after: a server that dies under
// PipeWire's client leaves SDL waiting for it with no word. Only a server that has ended
// gives the device up; one that is merely slow keeps it, however long it waits (PulseAudio
// first asks for sound a second or two after a sink idle since start, and longer from
// suspend).
constexpr int64_t DeviceSilentNs = 1000000000;

// How long the main flow waits for SDL to let go of a device: its close joins the audio
// thread, which waits on the server, and a stalled server would hold the show past every
// signal.
constexpr auto CloseWait = std::chrono::milliseconds(300);

AudioDevice Device;
int64_t NextServerLookNs = 0;  // main flow only
bool LeftBehind = false;       // main flow only: SDL's audio is not to be touched again

// SDL 2.26 counts a quit of audio that is not running against the event queue, and a
// second such quit stops the window's events: quit only what runs.
void QuitAudioSubsystem() {
  if (!LeftBehind && SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Closes the open device (and with `quit`, SDL's audio) on a thread of its own, waiting for
// it a short while: past that, the device is left to the process's end.
void ReleaseDevice(bool quit) {
  SDL_AudioDeviceID id = Device.id;
  Device.id = 0;
  if (id == 0 && !quit) return;
  auto close = [id, quit] {
    if (id != 0) SDL_CloseAudioDevice(id);
    if (quit) QuitAudioSubsystem();
  };
  std::packaged_task<void()> task(close);
  std::future<void> closed = task.get_future();
  std::thread closer;
  try {
    closer = std::thread(std::move(task));
  } catch (const std::system_error&) {
    // No threads to be had (the page has none): there the sound runs on the browser's own
    // callbacks and a close never waits on a server.
    close();
    return;
  }
  if (closed.wait_for(CloseWait) == std::future_status::ready) {
    closer.join();
  } else {
    closer.detach();
    LeftBehind = true;
  }
}

// SDL's audio thread.
void AudioTrampoline(void*, Uint8* stream, int length_bytes) {
  Device.called_ns.store(sdl::ElapsedNs(), std::memory_order_relaxed);
  Device.callback(reinterpret_cast<int16_t*>(stream), length_bytes / 4);
  if (Device.muted.load(std::memory_order_relaxed)) std::memset(stream, 0, static_cast<size_t>(length_bytes));
}

bool OpenAudioDevice(int rate_hz, int buffer_frames) {
  SDL_AudioSpec want{};
  want.freq = rate_hz;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(std::max(buffer_frames, ServerBufferFrames));
  want.callback = AudioTrampoline;
  SDL_AudioSpec have{};
  Device.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  Device.rate_hz = rate_hz;
  Device.asked_frames = buffer_frames;
  Device.buffer_frames = have.samples;
  Device.latency_frames = sdl::DeviceLatencyFrames(SDL_GetCurrentAudioDriver(), Device.buffer_frames);
  return Device.id != 0;
}

// SDL's audio and a device on the first driver that opens one; false (SDL's audio quit)
// when none does.
bool OpenSoundDriver(int rate_hz, int buffer_frames) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // SDL's dummy driver (asked for by SDL_AUDIODRIVER) plays nothing, on a fast clock of its
  // own: no device, so the show falls back to the silent one.
  const char* driver = SDL_GetCurrentAudioDriver();
  if ((driver != nullptr && std::strcmp(driver, "dummy") == 0) || !OpenAudioDevice(rate_hz, buffer_frames)) {
    QuitAudioSubsystem();
    return false;
  }
  return true;
}

// The device went away: the song goes on from where it is on the silent device.
void LoseDevice() {
  ReleaseDevice(false);
  std::fputs("lumbo: the sound device went away: the show plays on silent.\n", stderr);
  if (!sdl::StartSilentDevice(Device.rate_hz, Device.asked_frames, Device.callback)) {
    std::fputs("lumbo: no silent device either: the song stands still.\n", stderr);
  }
}

}  // namespace

namespace platform {

bool OpenAudio(int rate_hz, int buffer_frames, bool silent, AudioCallback callback) {
  sdl::Start();
  Device.callback = callback;
  QuitAudioSubsystem();
  // The silent device advances the song at its own speed with nothing heard; so does
  // every later run of a process whose device was left behind.
  if (silent || LeftBehind) return sdl::StartSilentDevice(rate_hz, buffer_frames, callback);
  sdl::PreferSoundServers();
  sdl::QuietSoundLibraries(true);
  bool opened = OpenSoundDriver(rate_hz, buffer_frames);
  sdl::QuietSoundLibraries(false);
  if (!opened) return false;
  Device.called_ns.store(sdl::ElapsedNs());
  NextServerLookNs = 0;
  SDL_PauseAudioDevice(Device.id, 0);
  return true;
}

int AudioLatencyFrames() { return Device.id ? Device.latency_frames : 0; }

void CloseAudio() {
  sdl::StopSilentDevice();
  if (!LeftBehind && SDL_WasInit(SDL_INIT_AUDIO)) ReleaseDevice(true);
  Device.id = 0;
}

void LockAudio() {
  sdl::CatchUpSilentDevice();
  if (Device.id) SDL_LockAudioDevice(Device.id);
}

void UnlockAudio() {
  if (Device.id) SDL_UnlockAudioDevice(Device.id);
}

void SetAudioMuted(bool muted) { Device.muted.store(muted, std::memory_order_relaxed); }
bool AudioMuted() { return Device.muted.load(std::memory_order_relaxed); }

}  // namespace platform

namespace sdl {

void AudioDeviceRemoved(SDL_AudioDeviceID id) {
  if (Device.id != 0 && id == Device.id) LoseDevice();
}

void WatchAudioDevice() {
  if (Device.id == 0) return;
  int64_t now = ElapsedNs();
  if (now - Device.called_ns.load(std::memory_order_relaxed) <= DeviceSilentNs || now < NextServerLookNs) return;
  NextServerLookNs = now + DeviceSilentNs;
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver != nullptr && SoundServerGone(driver)) LoseDevice();
}

bool AudioLeftBehind() { return LeftBehind; }

int DeviceLatencyFrames(const char* driver, int block_frames) {
  const bool pipewire = driver != nullptr && std::strcmp(driver, "pipewire") == 0;
  return pipewire ? std::min(block_frames, PipeWirePeriodFrames) : block_frames;
}

// SDL itself goes at the process's end; with a device left behind, all of it but its
// audio, whose quit would wait for that device again.
Library::~Library() {
  if (!initialised) return;
  if (LeftBehind) {
    SDL_QuitSubSystem(SDL_WasInit(0) & ~Uint32{SDL_INIT_AUDIO});
  } else {
    SDL_Quit();
  }
}

}  // namespace sdl
