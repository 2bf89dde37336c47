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
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "lowlevel/exit.h"
#include "lowlevel/keymap.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/present.h"
#ifndef __EMSCRIPTEN__
#include "lowlevel/screenshot.h"
#endif
#include "lowlevel/state.h"
#include "lowlevel/vga.h"
#include "lowlevel/window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Owns one SDL object and frees it with its SDL function: on reassignment, and when the
// process ends. Reads as the raw pointer.
template <class T, void (*Free)(T*)>
class SdlOwner {
 public:
  SdlOwner() = default;
  SdlOwner(const SdlOwner&) = delete;
  SdlOwner& operator=(const SdlOwner&) = delete;
  ~SdlOwner() { reset(); }
  SdlOwner& operator=(T* object) {
    reset();
    object_ = object;
    return *this;
  }
  operator T*() const { return object_; }
  void reset() {
    if (object_) Free(object_);
    object_ = nullptr;
  }

 private:
  T* object_ = nullptr;
};

// SDL itself, from SDL_Init until the process ends; declared first, so it goes last.
struct SdlLibrary {
  bool initialised = false;
  ~SdlLibrary() {
    if (initialised) SDL_Quit();
  }
};

struct SdlState {
  SdlLibrary library;
  bool started = false;
  Clock::time_point epoch = Clock::now();
  SdlOwner<SDL_Window, SDL_DestroyWindow> window;
  // A real GPU scales on the renderer; without one (a software rasterizer, or no renderer)
  // the presentation stage writes the window's pixels itself, once.
  SdlOwner<SDL_Renderer, SDL_DestroyRenderer> renderer;
  WindowOptions options;
  Presenter presenter;
  // The renderer scales the default look itself on a GPU; any other look, or a software
  // rasterizer kept for --vsync, takes the presenter's pixels at the window's size.
  bool gpu_scales = true;
  SdlOwner<SDL_Texture, SDL_DestroyTexture> presented;  // the presenter's output, window-sized
  int presented_w = 0, presented_h = 0;
  // --vsync: when the last present returned (the display's refresh) and the refresh period.
  int64_t vblank_ns = -1;
  int64_t display_period_ns = 0;
  std::vector<uint32_t> converted;  // for a window surface that is not 32-bit RGB
  // What the CPU path last put in the window's surface: a new frame redraws only the rows
  // that differ (the logo changes a band in the middle of the page).
  SDL_Surface* drawn_surface = nullptr;
  int drawn_surface_w = 0, drawn_surface_h = 0;
  int drawn_w = 0, drawn_h = 0;
  std::array<uint8_t, 720 * 400> drawn_indices{};
  std::array<uint8_t, 768> drawn_dac{};
  SdlOwner<SDL_Texture, SDL_DestroyTexture> graphics;  // 320x200
  SdlOwner<SDL_Texture, SDL_DestroyTexture> text;      // 720x400
  SdlOwner<SDL_Texture, SDL_DestroyTexture> upscaled;  // the source at a whole multiple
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

// Start-up failed before anything was shown: one line on stderr, then the show's way out
// with exit code 1 (the keyboard goes back as it was found).
[[noreturn]] void Refuse(const char* line) {
  std::fprintf(stderr, "%s\n", line);
  ExitShow(1);
}

[[noreturn]] void Fail(const char* what) {
  char line[512];
  std::snprintf(line, sizeof line, "%s: %s", what, SDL_GetError());
  Refuse(line);
}


// A driver chosen by the user's environment variable or by the program's own hint.
bool Asked(const char* hint) {
  const char* value = SDL_GetHint(hint);
  return value != nullptr && *value != '\0';
}

// Without a display SDL falls back to its offscreen driver, and the show would run unseen.
// Only where the display is an X server or a Wayland compositor: Windows and the browser
// have theirs without these variables.
void RefuseWithoutDisplay() {
#if defined(__unix__) && !defined(__EMSCRIPTEN__) && !defined(__APPLE__)
  if (Asked(SDL_HINT_VIDEODRIVER)) return;
  auto is_set = [](const char* variable) {
    const char* value = SDL_getenv(variable);
    return value != nullptr && *value != '\0';
  };
  if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY")) {
    Refuse("show: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  }
#endif
}

void RefuseInvisibleDriver() {
  if (Asked(SDL_HINT_VIDEODRIVER)) return;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    const char* display = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    char line[512];
    std::snprintf(line, sizeof line, "show: no display answered (DISPLAY=%s, WAYLAND_DISPLAY=%s)",
                  display ? display : "", wayland ? wayland : "");
    Refuse(line);
  }
}

// llvmpipe and its kin draw on the CPU: two filtered passes over the window there cost
// far more than writing its pixels once.
bool IsSoftwareRasterizer(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE)) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  constexpr unsigned GlRenderer = 0x1F01;
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const char* name = get_string ? reinterpret_cast<const char*>(get_string(GlRenderer)) : nullptr;
  if (!name) return false;
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (std::strstr(name, software)) return true;
  }
  return false;
}

// The renderer and its textures for a real GPU; none for the CPU path.
void ChooseRenderer() {
  // A renderer the user asked for by SDL_RENDER_DRIVER is used as it is.
  bool asked = Asked(SDL_HINT_RENDER_DRIVER);
  // No vsync unless asked for: the show's own 70 Hz refresh decides when a frame is shown.
  Uint32 vsync = Sdl.options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
  Sdl.renderer = SDL_CreateRenderer(Sdl.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | vsync);
  if (!Sdl.renderer && asked) Sdl.renderer = SDL_CreateRenderer(Sdl.window, -1, vsync);
  Sdl.gpu_scales = Sdl.options.present == PresentOptions{};
  if (Sdl.renderer && !asked && IsSoftwareRasterizer(Sdl.renderer)) {
    // Only a renderer can wait for the display's refresh; then it copies our pixels 1:1.
    if (Sdl.options.vsync) {
      Sdl.gpu_scales = false;
    } else {
      Sdl.renderer.reset();
    }
  }
  if (!Sdl.renderer) {
    if (!SDL_GetWindowSurface(Sdl.window)) Fail("Cannot draw into the window");
    return;
  }
  Sdl.graphics = SDL_CreateTexture(Sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   PageWidth, PageHeight);
  Sdl.text = SDL_CreateTexture(Sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               TextPixelWidth, TextPixelHeight);
  if (!Sdl.graphics || !Sdl.text) Fail("Cannot create the screen textures");
  for (SDL_Texture* texture : {static_cast<SDL_Texture*>(Sdl.graphics), static_cast<SDL_Texture*>(Sdl.text)}) {
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    // Every pixel is opaque: a plain copy, no blending.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  }
}

void Start() {
  if (Sdl.started) return;
  Sdl.started = true;
  // The show handles SIGINT and SIGTERM itself, with an orderly shutdown.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  RefuseWithoutDisplay();
  // The window's surface goes to the screen as it is, not through a hidden GL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) Fail("Cannot start SDL video");
  Sdl.library.initialised = true;
  RefuseInvisibleDriver();

  // 4:3 like a VGA monitor, as large as fits comfortably on the desktop.
  int width = 960, height = 720;
  SDL_DisplayMode desktop;
  bool have_desktop = SDL_GetDesktopDisplayMode(0, &desktop) == 0;
  if (have_desktop) {
    while (height > 480 && (height > desktop.h * 3 / 4 || width > desktop.w * 3 / 4)) {
      width -= 160;
      height -= 120;
    }
  }
  if (Sdl.options.width > 0 && Sdl.options.height > 0) {
    width = Sdl.options.width;
    height = Sdl.options.height;
  }
  int refresh_hz = have_desktop && desktop.refresh_rate > 0 ? desktop.refresh_rate : 60;
  Sdl.display_period_ns = 1'000'000'000 / refresh_hz;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (Sdl.options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Hidden until the renderer is chosen, which may make SDL build the window again.
  Sdl.window = SDL_CreateWindow("the show", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!Sdl.window) Fail("Cannot open the window");
  SDL_SetWindowMinimumSize(Sdl.window, 320, 240);
  ChooseRenderer();
  SDL_ShowWindow(Sdl.window);
}

bool SameAsShown() {
  if (!Sdl.shown_valid || Sdl.shown_mode != Vga.mode || Sdl.shown_dac != DacBytes()) return false;
  return Vga.mode == VideoMode::Text ? Sdl.shown_text == Vga.text : Sdl.shown_screen == Vga.screen;
}

void Latch() {
  Sdl.shown_valid = true;
  Sdl.draw_pending = true;
  Sdl.shown_mode = Vga.mode;
  Sdl.shown_dac = DacBytes();
  Sdl.shown_text = Vga.text;
  Sdl.shown_screen = Vga.screen;
}

void DrawOnCpu(const DisplayFrame& frame, bool whole) {
  SDL_Surface* surface = SDL_GetWindowSurface(Sdl.window);
  if (!surface) return;
  Uint32 format = surface->format->format;
  bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
  whole = whole || !direct || surface != Sdl.drawn_surface || surface->w != Sdl.drawn_surface_w ||
          surface->h != Sdl.drawn_surface_h || frame.width != Sdl.drawn_w || frame.height != Sdl.drawn_h ||
          std::memcmp(frame.dac, Sdl.drawn_dac.data(), Sdl.drawn_dac.size()) != 0;
  int first_row = 0, last_row = frame.height - 1;
  if (!whole) {
    first_row = frame.height;
    last_row = -1;
    for (int r = 0; r < frame.height; ++r) {
      size_t offset = static_cast<size_t>(r) * static_cast<size_t>(frame.width);
      if (std::memcmp(frame.indices + offset, Sdl.drawn_indices.data() + offset, static_cast<size_t>(frame.width)) != 0) {
        first_row = std::min(first_row, r);
        last_row = r;
      }
    }
    if (last_row < 0) return;  // the window already shows it
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  PresentRect rows{0, 0, surface->w, surface->h};
  if (direct) {
    rows = Sdl.presenter.DrawRows(frame, first_row, last_row, static_cast<uint32_t*>(surface->pixels), surface->w,
                                  surface->h, surface->pitch / 4);
  } else {
    Sdl.converted.resize(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h));
    Sdl.presenter.Draw(frame, Sdl.converted.data(), surface->w, surface->h, surface->w);
    SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_ARGB8888, Sdl.converted.data(), surface->w * 4,
                      format, surface->pixels, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  Sdl.drawn_surface = surface;
  Sdl.drawn_surface_w = surface->w;
  Sdl.drawn_surface_h = surface->h;
  Sdl.drawn_w = frame.width;
  Sdl.drawn_h = frame.height;
  std::memcpy(Sdl.drawn_indices.data(), frame.indices, static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
  std::memcpy(Sdl.drawn_dac.data(), frame.dac, Sdl.drawn_dac.size());
  if (whole || rows.y != 0 || rows.h != surface->h) {
    SDL_Rect rect{rows.x, rows.y, rows.w, rows.h};
    if (rect.h > 0) SDL_UpdateWindowSurfaceRects(Sdl.window, &rect, 1);
  } else {
    SDL_UpdateWindowSurface(Sdl.window);
  }
}

void DrawOnGpu(const DisplayFrame& frame) {
  uint32_t colours[256];
  ExpandDac(frame.dac, colours);
  int src_w = frame.width, src_h = frame.height;
  for (size_t i = 0; i < static_cast<size_t>(src_w * src_h); ++i) Sdl.pixels[i] = colours[frame.indices[i]];
  SDL_Texture* source = src_w == TextPixelWidth ? Sdl.text : Sdl.graphics;
  SDL_UpdateTexture(source, nullptr, Sdl.pixels.data(), src_w * 4);

  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(Sdl.renderer, &out_w, &out_h);
  PresentRect box = LetterboxRect(out_w, out_h);
  SDL_Rect target{box.x, box.y, box.w, box.h};

  // Sharp but even: nearest-neighbour to the next whole multiple at or above the target
  // size, then a smooth scale down to fit, so no pixel comes out wider than its neighbours.
  int kx = std::max(1, (target.w + src_w - 1) / src_w);
  int ky = std::max(1, (target.h + src_h - 1) / src_h);
  int up_w = src_w * kx, up_h = src_h * ky;
  if (up_w != Sdl.upscaled_w || up_h != Sdl.upscaled_h) {
    Sdl.upscaled = SDL_CreateTexture(Sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, up_w, up_h);
    if (Sdl.upscaled) {
      SDL_SetTextureScaleMode(Sdl.upscaled, SDL_ScaleModeLinear);
      SDL_SetTextureBlendMode(Sdl.upscaled, SDL_BLENDMODE_NONE);
    }
    Sdl.upscaled_w = up_w;
    Sdl.upscaled_h = up_h;
  }
  if (Sdl.upscaled && SDL_SetRenderTarget(Sdl.renderer, Sdl.upscaled) == 0) {
    SDL_RenderCopy(Sdl.renderer, source, nullptr, nullptr);
    SDL_SetRenderTarget(Sdl.renderer, nullptr);
    source = Sdl.upscaled;
  }
  // Back on the window, SDL can restore the viewport of an earlier window size.
  SDL_RenderSetViewport(Sdl.renderer, nullptr);
  // Only the letterbox bars need clearing: the picture covers the rest.
  const SDL_Rect bars[4] = {{0, 0, out_w, target.y},
                            {0, target.y + target.h, out_w, out_h - target.y - target.h},
                            {0, target.y, target.x, target.h},
                            {target.x + target.w, target.y, out_w - target.x - target.w, target.h}};
  SDL_SetRenderDrawColor(Sdl.renderer, 0, 0, 0, 255);
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(Sdl.renderer, &bar);
  }
  SDL_RenderCopy(Sdl.renderer, source, nullptr, &target);
  SDL_RenderPresent(Sdl.renderer);
}

// The presenter's pixels in a window-sized texture, copied to the window as they are.
void DrawPresentedOnGpu(const DisplayFrame& frame) {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(Sdl.renderer, &out_w, &out_h);
  if (out_w <= 0 || out_h <= 0) return;
  if (out_w != Sdl.presented_w || out_h != Sdl.presented_h) {
    Sdl.presented =
        SDL_CreateTexture(Sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, out_w, out_h);
    if (Sdl.presented) SDL_SetTextureBlendMode(Sdl.presented, SDL_BLENDMODE_NONE);
    Sdl.presented_w = out_w;
    Sdl.presented_h = out_h;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (!Sdl.presented || SDL_LockTexture(Sdl.presented, nullptr, &pixels, &pitch) != 0) return;
  // A locked streaming texture need not hold the last picture: drawn whole each time.
  Sdl.presenter.Draw(frame, static_cast<uint32_t*>(pixels), out_w, out_h, pitch / 4);
  SDL_UnlockTexture(Sdl.presented);
  SDL_RenderSetViewport(Sdl.renderer, nullptr);
  SDL_RenderCopy(Sdl.renderer, Sdl.presented, nullptr, nullptr);
  SDL_RenderPresent(Sdl.renderer);
}

// The frame latched at the last refresh that changed the display.
DisplayFrame ShownFrame() {
  bool text_mode = Sdl.shown_mode == VideoMode::Text;
  DisplayFrame frame;
  frame.width = text_mode ? TextPixelWidth : PageWidth;
  frame.height = text_mode ? TextPixelHeight : PageHeight;
  frame.indices = Sdl.shown_screen.data();
  frame.dac = Sdl.shown_dac.data();
  if (text_mode) {
    RenderTextScreen(Sdl.shown_text.data(), Sdl.indices.data());
    frame.indices = Sdl.indices.data();
  }
  return frame;
}

// `whole`: the window lost its picture (uncovered, resized), not only the frame changed.
void Draw(bool whole) {
  Sdl.draw_pending = false;
  if (!Sdl.shown_valid) return;
  DisplayFrame frame = ShownFrame();
  if (Sdl.renderer && Sdl.gpu_scales) {
    DrawOnGpu(frame);
  } else if (Sdl.renderer) {
    DrawPresentedOnGpu(frame);
  } else {
    DrawOnCpu(frame, whole);
  }
  // With vsync the present returned at the display's refresh.
  if (Sdl.renderer && Sdl.options.vsync) Sdl.vblank_ns = ElapsedNs();
}

// --vsync: whether the display's next refresh (as the last present's return and the
// refresh period foretell it) comes before `until_ns`, so that a present waiting for it
// does not hold the show past its own deadline. The frames it passes over are never shown.
bool DisplayRefreshBefore(int64_t until_ns) {
  if (Sdl.vblank_ns < 0 || Sdl.display_period_ns <= 0) return true;
  constexpr int64_t MarginNs = 1'500'000;
  int64_t now = ElapsedNs();
  int64_t periods = (now - Sdl.vblank_ns + Sdl.display_period_ns - 1) / Sdl.display_period_ns;
  int64_t next = Sdl.vblank_ns + std::max<int64_t>(1, periods) * Sdl.display_period_ns;
  return next + MarginNs <= until_ns;
}

#ifndef __EMSCRIPTEN__
// F12: the frame on show as the raw indexed picture, and as the window shows it with the
// options in force, into the screenshot folder; one line on stderr names the files.
void TakeScreenshot() {
  if (!Sdl.shown_valid) return;
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path folder = Sdl.options.screenshots;
  if (folder.empty()) folder = UserPicturesFolder();
  if (folder.empty() || !fs::is_directory(folder, error)) folder = fs::current_path(error);
  int out_w = 0, out_h = 0;
  if (Sdl.renderer) {
    SDL_GetRendererOutputSize(Sdl.renderer, &out_w, &out_h);
  } else if (SDL_Surface* surface = SDL_GetWindowSurface(Sdl.window)) {
    out_w = surface->w;
    out_h = surface->h;
  }
  DisplayFrame frame = ShownFrame();
  std::vector<uint32_t> shown(static_cast<size_t>(std::max(out_w, 0)) * static_cast<size_t>(std::max(out_h, 0)));
  if (!shown.empty()) Presenter(Sdl.options.present).Draw(frame, shown.data(), out_w, out_h, out_w);
  auto now = static_cast<int64_t>(std::time(nullptr));
  for (int attempt = 0; attempt < 100; ++attempt) {
    ScreenshotNames names = ScreenshotNamesAt(now, attempt);
    fs::path raw = folder / names.raw, look = folder / names.shown;
    if (fs::exists(raw, error) || fs::exists(look, error)) continue;
    std::string problem = WritePalettePng(raw, frame.indices, frame.width, frame.height, frame.dac, -1, true);
    if (problem.empty() && !shown.empty()) problem = WriteRgbPng(look, shown.data(), out_w, out_h, out_w, -1, true);
    if (problem.empty()) {
      std::fprintf(stderr, "show: screenshot %s (as shown, %dx%d) and %s (the frame, %dx%d)\n", look.string().c_str(),
                   out_w, out_h, raw.string().c_str(), frame.width, frame.height);
    } else {
      std::fprintf(stderr, "show: no screenshot: %s\n", problem.c_str());
    }
    return;
  }
  std::fprintf(stderr, "show: no screenshot: too many in %s this second\n", folder.string().c_str());
}
#endif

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
#ifndef __EMSCRIPTEN__
  if (key.keysym.scancode == SDL_SCANCODE_F12) {
    if (key.type == SDL_KEYDOWN && !key.repeat) TakeScreenshot();
    return;
  }
#endif
  int code = key.keysym.scancode;
  if (code < 0 || code >= SDL_NUM_SCANCODES) return;
  if (key.type == SDL_KEYDOWN) {
    // A held key's repeats are not taps: its release is not held back.
    if (!key.repeat) PressedInThisWait.set(static_cast<size_t>(code));
    std::erase(HeldReleases, code);
  } else if (PressedInThisWait.test(static_cast<size_t>(code))) {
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
        Draw(true);
      }
      break;
    default:
      break;
  }
}

// Events, signals and the refresh that has begun since the last look.
void PumpSilentDevice();

void Service() {
  PumpSilentDevice();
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
  if (Sdl.draw_pending && (!Sdl.renderer || !Sdl.options.vsync || DisplayRefreshBefore(until_ns))) Draw(false);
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

// The page has no threads of its own: there the main flow renders the blocks that are due
// each time it services the window, which it does at least once a refresh.
struct PumpedSilentDevice {
  bool running = false;
  int rate_hz = 0;
  int buffer_frames = 0;
  platform::AudioCallback callback = nullptr;
  int64_t start_ns = 0;
  int64_t frames = 0;
  std::vector<int16_t> block;
};

PumpedSilentDevice Pumped;

void PumpSilentDevice() {
  if (!Pumped.running) return;
  for (;;) {
    const int64_t frames = Pumped.frames, rate = Pumped.rate_hz;
    const int64_t due_ns = Pumped.start_ns + frames / rate * 1'000'000'000 + frames % rate * 1'000'000'000 / rate;
    if (ElapsedNs() < due_ns) return;
    Pumped.callback(Pumped.block.data(), Pumped.buffer_frames);
    Pumped.frames += Pumped.buffer_frames;
  }
}

bool StartSilentDevice(int rate_hz, int buffer_frames, platform::AudioCallback callback) {
#ifdef __EMSCRIPTEN__
  Pumped = {true, rate_hz, buffer_frames, callback, ElapsedNs(), 0, std::vector<int16_t>(2 * static_cast<size_t>(buffer_frames))};
  return true;
#endif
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

void SetWindowOptions(const WindowOptions& options) {
  Sdl.options = options;
  Sdl.presenter = Presenter(options.present);
}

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
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  // Sound servers first, before raw ALSA and its own complaints; SDL_AUDIODRIVER in the
  // environment still decides. Elsewhere SDL's own order is the platform's.
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio,alsa,sndio,dsp");
#endif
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
  Pumped.running = false;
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
