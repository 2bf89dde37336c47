// The real platform: one SDL2 window that refreshes at the VGA's 70.086 Hz whatever the
// monitor does, the keyboard by physical position, the wall clock, an SDL audio device.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "lowlevel/exit.h"
#include "lowlevel/keymap.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/state.h"
#include "lowlevel/vga.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SdlState {
  bool started = false;
  Clock::time_point epoch = Clock::now();
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* graphics = nullptr;  // 320x200
  SDL_Texture* text = nullptr;      // 720x400
  SDL_Texture* upscaled = nullptr;  // the source at a whole multiple, nearest-neighbour
  int upscaled_w = 0;
  int upscaled_h = 0;
  int64_t presented_refresh = -1;
  // The display as latched at the last refresh that changed it. Drawing it into the window
  // waits for the show's next sleep, so that a wait for the retrace returns on time.
  bool shown_valid = false;
  bool draw_pending = false;
  VideoMode shown_mode = VideoMode::Text;
  std::array<uint8_t, 64000> shown_screen{};
  std::array<uint16_t, TextColumns * TextRows> shown_text{};
  std::array<uint8_t, 768> shown_dac{};
  std::array<uint32_t, 720 * 400> pixels{};
  std::array<uint8_t, 720 * 400> indices{};
  SDL_AudioDeviceID audio = 0;
  platform::AudioCallback audio_callback = nullptr;
};

SdlState Sdl;
std::atomic<int> PendingSignal{0};

void OnSignal(int signal_number) { PendingSignal.store(signal_number); }

int64_t ElapsedNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - Sdl.epoch).count();
}

void Fail(const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, SDL_GetError());
  std::exit(1);
}

void Start() {
  if (Sdl.started) return;
  Sdl.started = true;
  // The show handles SIGINT and SIGTERM itself, with an orderly shutdown.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) Fail("Cannot start SDL video");
  std::atexit(SDL_Quit);

  // 4:3 like a VGA monitor, as large as fits comfortably on the desktop.
  int width = 960, height = 720;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    while (height > 480 && (height > desktop.h * 3 / 4 || width > desktop.w * 3 / 4)) {
      width -= 160;
      height -= 120;
    }
  }
  Sdl.window = SDL_CreateWindow("show", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!Sdl.window) Fail("Cannot open the window");
  SDL_SetWindowMinimumSize(Sdl.window, 320, 240);
  // No vsync: the show's own 70 Hz refresh decides when a frame is shown.
  Sdl.renderer = SDL_CreateRenderer(Sdl.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (!Sdl.renderer) Sdl.renderer = SDL_CreateRenderer(Sdl.window, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!Sdl.renderer) Fail("Cannot create a renderer");
  Sdl.graphics = SDL_CreateTexture(Sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   PageWidth, PageHeight);
  Sdl.text = SDL_CreateTexture(Sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               TextPixelWidth, TextPixelHeight);
  if (!Sdl.graphics || !Sdl.text) Fail("Cannot create the screen textures");
  SDL_SetTextureScaleMode(Sdl.graphics, SDL_ScaleModeNearest);
  SDL_SetTextureScaleMode(Sdl.text, SDL_ScaleModeNearest);
}

// The largest 4:3 rectangle that fits the output, centred.
SDL_Rect LetterboxRect(int out_w, int out_h) {
  SDL_Rect rect;
  if (out_w * 3 > out_h * 4) {
    rect.h = out_h;
    rect.w = out_h * 4 / 3;
  } else {
    rect.w = out_w;
    rect.h = out_w * 3 / 4;
  }
  rect.x = (out_w - rect.w) / 2;
  rect.y = (out_h - rect.h) / 2;
  return rect;
}

bool SameAsShown() {
  if (!Sdl.shown_valid || Sdl.shown_mode != Vga.mode || Sdl.shown_dac != Vga.dac) return false;
  return Vga.mode == VideoMode::Text ? Sdl.shown_text == Vga.text : Sdl.shown_screen == Vga.screen;
}

void Latch() {
  Sdl.shown_valid = true;
  Sdl.draw_pending = true;
  Sdl.shown_mode = Vga.mode;
  Sdl.shown_dac = Vga.dac;
  Sdl.shown_text = Vga.text;
  Sdl.shown_screen = Vga.screen;
}

void Draw() {
  Sdl.draw_pending = false;
  if (!Sdl.shown_valid) return;
  bool text_mode = Sdl.shown_mode == VideoMode::Text;
  int src_w = text_mode ? TextPixelWidth : PageWidth;
  int src_h = text_mode ? TextPixelHeight : PageHeight;
  const uint8_t* indices = Sdl.shown_screen.data();
  if (text_mode) {
    RenderTextScreen(Sdl.shown_text.data(), Sdl.indices.data());
    indices = Sdl.indices.data();
  }
  std::array<uint32_t, 256> colours;
  for (int i = 0; i < 256; ++i) {
    const uint8_t* rgb = &Sdl.shown_dac[i * 3];
    colours[i] = 0xFF000000u | uint32_t{Dac6To8(rgb[0])} << 16 | uint32_t{Dac6To8(rgb[1])} << 8 | Dac6To8(rgb[2]);
  }
  for (int i = 0; i < src_w * src_h; ++i) Sdl.pixels[i] = colours[indices[i]];
  SDL_Texture* source = text_mode ? Sdl.text : Sdl.graphics;
  SDL_UpdateTexture(source, nullptr, Sdl.pixels.data(), src_w * 4);

  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(Sdl.renderer, &out_w, &out_h);
  SDL_Rect target = LetterboxRect(out_w, out_h);

  // Sharp but even: nearest-neighbour to the next whole multiple at or above the target
  // size, then a smooth scale down to fit, so no pixel comes out wider than its neighbours.
  int kx = std::max(1, (target.w + src_w - 1) / src_w);
  int ky = std::max(1, (target.h + src_h - 1) / src_h);
  int up_w = src_w * kx, up_h = src_h * ky;
  if (up_w != Sdl.upscaled_w || up_h != Sdl.upscaled_h) {
    if (Sdl.upscaled) SDL_DestroyTexture(Sdl.upscaled);
    Sdl.upscaled = SDL_CreateTexture(Sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, up_w, up_h);
    if (Sdl.upscaled) SDL_SetTextureScaleMode(Sdl.upscaled, SDL_ScaleModeLinear);
    Sdl.upscaled_w = up_w;
    Sdl.upscaled_h = up_h;
  }
  SDL_SetRenderDrawColor(Sdl.renderer, 0, 0, 0, 255);
  if (Sdl.upscaled && SDL_SetRenderTarget(Sdl.renderer, Sdl.upscaled) == 0) {
    SDL_RenderCopy(Sdl.renderer, source, nullptr, nullptr);
    SDL_SetRenderTarget(Sdl.renderer, nullptr);
    SDL_RenderClear(Sdl.renderer);
    SDL_RenderCopy(Sdl.renderer, Sdl.upscaled, nullptr, &target);
  } else {
    SDL_RenderClear(Sdl.renderer);
    SDL_RenderCopy(Sdl.renderer, source, nullptr, &target);
  }
  SDL_RenderPresent(Sdl.renderer);
}

void ToggleFullscreen() {
  bool fullscreen = SDL_GetWindowFlags(Sdl.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(Sdl.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// A key pressed and released while the show waits (a browser hands both over at once
// when the show yields) would leave no trace in the key table. Its release waits until
// the show next enters a wait, so the show sees the press once, as it sees a tap held
// across one of its looks in the window.
std::bitset<SDL_NUM_SCANCODES> PressedInThisWait;
std::vector<int> HeldReleases;

void SendKey(int scancode, bool down) {
  Set1Key pc = Set1KeyOfUsbUsage(scancode);
  if (pc.make_code == 0) return;
  if (pc.extended) KeyboardIsr(0xE0);
  KeyboardIsr(down ? pc.make_code : static_cast<uint8_t>(pc.make_code | 0x80));
}

void DeliverKey(const SDL_KeyboardEvent& key) {
  bool alt_enter = (key.keysym.scancode == SDL_SCANCODE_RETURN ||
                    key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
                   (key.keysym.mod & KMOD_ALT);
  // The window's own keys stay with the window.
  if (alt_enter || key.keysym.scancode == SDL_SCANCODE_F11) {
    if (key.type == SDL_KEYDOWN && !key.repeat) ToggleFullscreen();
    return;
  }
  if (key.keysym.scancode == SDL_SCANCODE_F8) {
    if (key.type == SDL_KEYDOWN && !key.repeat) platform::SetAudioMuted(!platform::AudioMuted());
    return;
  }
  int code = key.keysym.scancode;
  if (code < 0 || code >= SDL_NUM_SCANCODES) return;
  if (key.type == SDL_KEYDOWN) {
    // A held key's repeats are not taps: its release is not held back.
    if (!key.repeat) PressedInThisWait.set(code);
    std::erase(HeldReleases, code);
  } else if (PressedInThisWait.test(code)) {
    HeldReleases.push_back(code);
    return;
  }
  // A repeat is a press, as the keyboard's typematic repeat would send it.
  SendKey(code, key.type == SDL_KEYDOWN);
}

// The show enters a wait: it has looked at the keys since the last one.
void DeliverHeldReleases() {
  for (int code : HeldReleases) SendKey(code, false);
  HeldReleases.clear();
  PressedInThisWait.reset();
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      RequestQuit(0);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      DeliverKey(event.key);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAllKeys();
      // A resized or uncovered window gets its picture back at once.
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        Draw();
      }
      break;
    default:
      break;
  }
}

// Events, signals and the refresh that has begun since the last look.
void Service() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  if (int signal_number = PendingSignal.exchange(0)) RequestQuit(128 + signal_number);
  int64_t now = ElapsedNs();
  int64_t refresh = static_cast<int64_t>(static_cast<double>(now) * RefreshHz / 1e9);
  while (RefreshStartNs(refresh) > now) --refresh;
  if (refresh != Sdl.presented_refresh) {
    Sdl.presented_refresh = refresh;
    if (!SameAsShown()) Latch();
  }
}

// Sleeps until `until_ns` or the next window event, whichever comes first, after
// drawing a refresh that is still waiting to be drawn.
void SleepUntil(int64_t until_ns) {
  if (Sdl.draw_pending) Draw();
  int64_t remaining = until_ns - ElapsedNs();
  if (remaining <= 0) return;
  // Events wake the coarse wait; the last stretch is a precise sleep.
  if (remaining > 2'000'000) {
    SDL_WaitEventTimeout(nullptr, static_cast<int>((remaining - 1'000'000) / 1'000'000));
    return;
  }
  std::this_thread::sleep_for(std::chrono::nanoseconds(remaining));
}

// The silent device: a thread of ours, no SDL audio. SDL's dummy driver calls back every
// 11.11 ms for 11.61 ms of audio, so a song on it ran 3-4.5 % ahead of the show's clock;
// here each block is rendered when the program's own clock reaches its start.
struct SilentDevice {
  std::thread thread;            // joined by Stop
  std::mutex lock;               // held by the thread around each callback, and by LockAudio
  std::condition_variable wake;  // Stop's call to end
  bool stop = false;             // guarded by lock
  bool running = false;          // main flow only

  void Stop() {
    if (!running) return;
    {
      std::lock_guard<std::mutex> guard(lock);
      stop = true;
    }
    wake.notify_all();
    thread.join();
    running = false;
  }
  // A way out past CloseAudio still ends the thread before the process does.
  ~SilentDevice() { Stop(); }
};

SilentDevice Silent;

void RunSilentDevice(int rate_hz, int buffer_frames, platform::AudioCallback callback) {
  std::vector<int16_t> block(2 * static_cast<size_t>(buffer_frames));
  const int64_t start_ns = ElapsedNs();
  int64_t frames = 0;  // rendered so far
  std::unique_lock<std::mutex> hold(Silent.lock);
  while (!Silent.stop) {
    // Whole seconds apart from the rest, so that no run is long enough to overflow.
    const int64_t due_ns = start_ns + frames / rate_hz * 1'000'000'000 + frames % rate_hz * 1'000'000'000 / rate_hz;
    if (ElapsedNs() >= due_ns) {
      // Late blocks are all rendered, so the song keeps the clock's time after a stall.
      callback(block.data(), buffer_frames);
      frames += buffer_frames;
      continue;
    }
    Silent.wake.wait_until(hold, Sdl.epoch + std::chrono::nanoseconds(due_ns));
  }
}

bool StartSilentDevice(int rate_hz, int buffer_frames, platform::AudioCallback callback) {
  Silent.stop = false;
  try {
    Silent.thread = std::thread(RunSilentDevice, rate_hz, buffer_frames, callback);
  } catch (const std::system_error&) {
    return false;
  }
  Silent.running = true;
  return true;
}

// Written by the main flow (F8, --mute), read by SDL's audio thread.
std::atomic<bool> AudioMutedFlag{false};

// SDL 2.26 counts a quit of audio that is not running against the event queue, and a
// second such quit stops the window's events: quit only what runs.
void QuitAudioSubsystem() {
  if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioTrampoline(void*, Uint8* stream, int length_bytes) {
  Sdl.audio_callback(reinterpret_cast<int16_t*>(stream), length_bytes / 4);
  if (AudioMutedFlag.load(std::memory_order_relaxed)) std::memset(stream, 0, static_cast<size_t>(length_bytes));
}

bool OpenAudioDevice(int rate_hz, int buffer_frames) {
  SDL_AudioSpec want{};
  want.freq = rate_hz;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(buffer_frames);
  want.callback = AudioTrampoline;
  SDL_AudioSpec have{};
  Sdl.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  return Sdl.audio != 0;
}

}  // namespace

namespace platform {

// The window and the device stay as they are: only the headless platform is reset.
void Reset() {}

int64_t NowNs() { return ElapsedNs(); }

void WaitUntilNs(int64_t deadline_ns) {
  Start();
  DeliverHeldReleases();
  for (;;) {
    Service();
    int64_t now = ElapsedNs();
    if (now >= deadline_ns) return;
    int64_t next_refresh = RefreshStartNs(static_cast<int64_t>(Sdl.presented_refresh) + 1);
    SleepUntil(std::min(deadline_ns, next_refresh));
  }
}

void Idle() {
  Start();
  DeliverHeldReleases();
  Service();
  SleepUntil(RefreshStartNs(Sdl.presented_refresh + 1));
  Service();
}

void VideoModeChanged() { Start(); }

bool OpenAudio(int rate_hz, int buffer_frames, bool silent, AudioCallback callback) {
  Start();
  Sdl.audio_callback = callback;
  QuitAudioSubsystem();
  // The silent device advances the song at its own speed with nothing heard.
  if (silent) return StartSilentDevice(rate_hz, buffer_frames, callback);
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
  SDL_PauseAudioDevice(Sdl.audio, 0);
  return true;
}

void CloseAudio() {
  Silent.Stop();
  if (Sdl.audio) SDL_CloseAudioDevice(Sdl.audio);
  Sdl.audio = 0;
  QuitAudioSubsystem();
}

void LockAudio() {
  if (Silent.running) Silent.lock.lock();
  if (Sdl.audio) SDL_LockAudioDevice(Sdl.audio);
}

void UnlockAudio() {
  if (Sdl.audio) SDL_UnlockAudioDevice(Sdl.audio);
  if (Silent.running) Silent.lock.unlock();
}

void SetAudioMuted(bool muted) { AudioMutedFlag.store(muted, std::memory_order_relaxed); }
bool AudioMuted() { return AudioMutedFlag.load(std::memory_order_relaxed); }

}  // namespace platform
