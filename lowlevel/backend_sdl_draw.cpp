// The window's three drawing paths: the renderer scaling on a GPU, the presenter's
// window-sized pixels through the renderer (other looks on a GPU), and the presenter
// writing the window's surface on the CPU (a software rasterizer, or no renderer).
#include <SDL.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "lowlevel/backend_sdl/sdl.h"

namespace sdl {
namespace {

// What the CPU path last put in the window's surface: a new frame redraws only the rows
// that differ (the logo changes a band in the middle of the page). Main flow only.
struct CpuPath {
  std::vector<uint32_t> converted;  // for a window surface that is not 32-bit RGB
  SDL_Surface* surface = nullptr;
  int surface_w = 0, surface_h = 0;
  int frame_w = 0, frame_h = 0;
  std::array<uint8_t, TextPixelWidth * TextPixelHeight> indices{};
  std::array<uint8_t, DacSize> dac{};
  // The surface's rows from here down have not gone to the window since SDL made it: the
  // X server's first read of a new shared segment stops for each of its pages, 8-10 ms
  // for a whole 2560x1920 window here, so those rows go a band at a time (PutColdBand).
  int cold_from = INT_MAX;
};

CpuPath Cpu;

// About a millisecond of the X server's first read here.
constexpr int ColdBandBytes = 2 << 20;

void Put(const std::vector<PresentRect>& rects) {
  std::vector<SDL_Rect> put;
  for (const PresentRect& rect : rects) put.push_back(SDL_Rect{rect.x, rect.y, rect.w, rect.h});
  if (!put.empty()) SDL_UpdateWindowSurfaceRects(Win.window, put.data(), static_cast<int>(put.size()));
}

// What was drawn, but for the cold rows, and the next cold band.
void PutShownRowsAndNextBand(SDL_Surface* surface, const std::vector<PresentRect>& rects) {
  Put(ShownRowsAndNextBand(rects, Cpu.cold_from, surface->w, surface->h, ColdBandBytes / surface->pitch));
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

void DrawOnCpu(const DisplayFrame& frame, bool whole) {
  SDL_Surface* surface = SDL_GetWindowSurface(Win.window);
  if (!surface) return;
  Uint32 format = surface->format->format;
  bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
  whole = whole || !direct || surface != Cpu.surface || surface->w != Cpu.surface_w || surface->h != Cpu.surface_h ||
          frame.width != Cpu.frame_w || frame.height != Cpu.frame_h;
  std::vector<bool> changed;
  if (!whole) {
    changed = ChangedRows(frame, Cpu.indices.data(), Cpu.dac.data());
    if (std::find(changed.begin(), changed.end(), true) == changed.end()) return;  // the window already shows it
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  std::vector<PresentRect> rects;
  auto* pixels = static_cast<uint32_t*>(surface->pixels);
  if (whole && direct) {
    Win.presenter.Draw(frame, pixels, surface->w, surface->h, surface->pitch / 4);
  } else if (direct) {
    rects = Win.presenter.DrawChangedRows(frame, changed, pixels, surface->w, surface->h, surface->pitch / 4);
  } else {
    Cpu.converted.resize(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h));
    Win.presenter.Draw(frame, Cpu.converted.data(), surface->w, surface->h, surface->w);
    SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_ARGB8888, Cpu.converted.data(), surface->w * 4, format,
                      surface->pixels, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  Cpu.surface = surface;
  Cpu.surface_w = surface->w;
  Cpu.surface_h = surface->h;
  Cpu.frame_w = frame.width;
  Cpu.frame_h = frame.height;
  std::memcpy(Cpu.indices.data(), frame.indices, static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
  std::memcpy(Cpu.dac.data(), frame.dac, Cpu.dac.size());
  if (Cpu.cold_from < surface->h) {
    if (whole) rects.assign(1, PresentRect{0, 0, surface->w, surface->h});
    PutShownRowsAndNextBand(surface, rects);
  } else if (whole) {
    SDL_UpdateWindowSurface(Win.window);
  } else {
    Put(rects);
  }
}

void DrawOnGpu(const DisplayFrame& frame) {
  uint32_t colours[256];
  ExpandDac(frame.dac, colours);
  int src_w = frame.width, src_h = frame.height;
  for (size_t i = 0; i < static_cast<size_t>(src_w * src_h); ++i) Win.gpu.pixels[i] = colours[frame.indices[i]];
  SDL_Texture* source = src_w == TextPixelWidth ? Win.gpu.text : Win.gpu.graphics;
  SDL_UpdateTexture(source, nullptr, Win.gpu.pixels.data(), src_w * 4);

  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(Win.renderer, &out_w, &out_h);
  PresentRect box = LetterboxRect(out_w, out_h);
  SDL_Rect target{box.x, box.y, box.w, box.h};

  // Sharp but even: nearest-neighbour to the next whole multiple at or above the target
  // size, then a smooth scale down to fit, so no pixel comes out wider than its neighbours.
  int kx = std::max(1, (target.w + src_w - 1) / src_w);
  int ky = std::max(1, (target.h + src_h - 1) / src_h);
  int up_w = src_w * kx, up_h = src_h * ky;
  if (up_w != Win.gpu.upscaled_w || up_h != Win.gpu.upscaled_h) {
    Win.gpu.upscaled = SDL_CreateTexture(Win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, up_w, up_h);
    if (Win.gpu.upscaled) {
      SDL_SetTextureScaleMode(Win.gpu.upscaled, SDL_ScaleModeLinear);
      SDL_SetTextureBlendMode(Win.gpu.upscaled, SDL_BLENDMODE_NONE);
    }
    Win.gpu.upscaled_w = up_w;
    Win.gpu.upscaled_h = up_h;
  }
  if (Win.gpu.upscaled && SDL_SetRenderTarget(Win.renderer, Win.gpu.upscaled) == 0) {
    SDL_RenderCopy(Win.renderer, source, nullptr, nullptr);
    SDL_SetRenderTarget(Win.renderer, nullptr);
    source = Win.gpu.upscaled;
  }
  // Back on the window, SDL can restore the viewport of an earlier window size.
  SDL_RenderSetViewport(Win.renderer, nullptr);
  // Only the letterbox bars need clearing: the picture covers the rest.
  const SDL_Rect bars[4] = {{0, 0, out_w, target.y},
                            {0, target.y + target.h, out_w, out_h - target.y - target.h},
                            {0, target.y, target.x, target.h},
                            {target.x + target.w, target.y, out_w - target.x - target.w, target.h}};
  SDL_SetRenderDrawColor(Win.renderer, 0, 0, 0, 255);
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(Win.renderer, &bar);
  }
  SDL_RenderCopy(Win.renderer, source, nullptr, &target);
  SDL_RenderPresent(Win.renderer);
}

// The presenter's pixels in a window-sized texture, copied to the window as they are.
void DrawPresentedOnGpu(const DisplayFrame& frame) {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(Win.renderer, &out_w, &out_h);
  if (out_w <= 0 || out_h <= 0) return;
  if (out_w != Win.gpu.presented_w || out_h != Win.gpu.presented_h) {
    Win.gpu.presented =
        SDL_CreateTexture(Win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, out_w, out_h);
    if (Win.gpu.presented) SDL_SetTextureBlendMode(Win.gpu.presented, SDL_BLENDMODE_NONE);
    Win.gpu.presented_w = out_w;
    Win.gpu.presented_h = out_h;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (!Win.gpu.presented || SDL_LockTexture(Win.gpu.presented, nullptr, &pixels, &pitch) != 0) return;
  // A locked streaming texture need not hold the last picture: drawn whole each time.
  Win.presenter.Draw(frame, static_cast<uint32_t*>(pixels), out_w, out_h, pitch / 4);
  SDL_UnlockTexture(Win.gpu.presented);
  SDL_RenderSetViewport(Win.renderer, nullptr);
  SDL_RenderCopy(Win.renderer, Win.gpu.presented, nullptr, nullptr);
  SDL_RenderPresent(Win.renderer);
}

}  // namespace

// The renderer and its textures for a real GPU; none for the CPU path.
void ChooseRenderer() {
  if (DrawsItself()) return;
  // A renderer the user asked for by SDL_RENDER_DRIVER is used as it is.
  bool asked = Asked(SDL_HINT_RENDER_DRIVER);
  Win.gpu_scales = Win.options.present == PresentOptions{};
  // Where only a software rasterizer can answer, a renderer made to ask it would load it
  // (about 70 ms before the first picture) only to be destroyed again.
  if (!asked && OnlySoftwareGl(Win.window)) {
    if (!SDL_GetWindowSurface(Win.window)) Fail("Cannot draw into the window");
    return;
  }
  // No vsync unless asked for: the show's own 70 Hz refresh decides when a frame is shown.
  Uint32 vsync = Win.options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
  Win.renderer = SDL_CreateRenderer(Win.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | vsync);
  if (!Win.renderer && asked) Win.renderer = SDL_CreateRenderer(Win.window, -1, vsync);
  // --vsync too takes the CPU path there, its presents timed to the display's refresh:
  // a software rasterizer has no refresh of its own to wait for, and a window-sized
  // texture drawn through it each frame cost five times as much.
  if (Win.renderer && !asked && IsSoftwareRasterizer(Win.renderer)) Win.renderer.reset();
  if (!Win.renderer) {
    if (!SDL_GetWindowSurface(Win.window)) Fail("Cannot draw into the window");
    return;
  }
  Win.gpu.graphics =
      SDL_CreateTexture(Win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, PageWidth, PageHeight);
  Win.gpu.text = SDL_CreateTexture(Win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, TextPixelWidth,
                                   TextPixelHeight);
  if (!Win.gpu.graphics || !Win.gpu.text) Fail("Cannot create the screen textures");
  for (SDL_Texture* texture : {static_cast<SDL_Texture*>(Win.gpu.graphics), static_cast<SDL_Texture*>(Win.gpu.text)}) {
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    // Every pixel is opaque: a plain copy, no blending.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  }
}

bool SameAsShown() {
  if (!Shown.valid || Shown.mode != Vga.mode || Shown.dac != DacBytes()) return false;
  return Vga.mode == VideoMode::Text ? Shown.text == Vga.text : Shown.screen == Vga.screen;
}

void Latch() {
  Shown.valid = true;
  Shown.draw_pending = true;
  Shown.mode = Vga.mode;
  Shown.dac = DacBytes();
  Shown.text = Vga.text;
  Shown.screen = Vga.screen;
}

DisplayFrame ShownFrame() {
  bool text_mode = Shown.mode == VideoMode::Text;
  DisplayFrame frame;
  frame.width = text_mode ? TextPixelWidth : PageWidth;
  frame.height = text_mode ? TextPixelHeight : PageHeight;
  frame.indices = Shown.screen.data();
  frame.dac = Shown.dac.data();
  if (text_mode) {
    RenderTextScreen(Shown.text.data(), Shown.text_pixels.data());
    frame.indices = Shown.text_pixels.data();
  }
  return frame;
}

int64_t NextDisplayRefresh(int64_t now_ns, int64_t vblank_ns, int64_t period_ns) {
  if (vblank_ns < 0 || period_ns <= 0) return now_ns;
  int64_t periods = (now_ns - vblank_ns + period_ns - 1) / period_ns;
  return vblank_ns + std::max<int64_t>(1, periods) * period_ns;
}

int64_t NextDisplayRefresh(int64_t now_ns) {
  return NextDisplayRefresh(now_ns, Win.vsync.vblank_ns, Win.vsync.display_period_ns);
}

void Draw(bool whole) {
  Shown.draw_pending = false;
  Win.pages_ready.reset();
  whole = whole || Shown.whole_due;
  Shown.whole_due = false;
  if (!Shown.valid) return;
  DisplayFrame frame = ShownFrame();
  if (DrawsItself()) {
    DrawItself(frame);
  } else if (Win.renderer && Win.gpu_scales) {
    DrawOnGpu(frame);
  } else if (Win.renderer) {
    DrawPresentedOnGpu(frame);
  } else {
    if (Win.options.vsync) {
      // The CPU path keeps the display's time itself, a whole number of periods on from
      // its first present, as a renderer waiting for the refresh would.
      int64_t refresh = NextDisplayRefresh(ElapsedNs());
      for (int64_t ahead; (ahead = refresh - ElapsedNs()) > 0;) Nap(ahead);
      Win.vsync.vblank_ns = refresh;
    }
    DrawOnCpu(frame, whole);
  }
  // With vsync the present returned at the display's refresh.
  if (Win.renderer && Win.options.vsync) Win.vsync.vblank_ns = ElapsedNs();
}

// SDL makes the surface anew for the new size, in shared memory the X server reads: its
// pages were made by the first picture's writes, one page fault at a time, most of that
// present's time at full screen. Taken now, they are made on a thread while the show goes
// on, and the first refresh after draws the picture into memory ready for it.
void WindowResized() {
  if (Win.renderer || DrawsItself()) {
    Draw(true);
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(Win.window);
  if (!surface) return;
  Win.pages_ready =
      PreparePages(surface->pixels, static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h));
  Shown.whole_due = true;
  // Not drawn yet, even where SDL's new surface has the old one's address.
  Cpu.surface = nullptr;
  Cpu.cold_from = 0;
}

bool ColdBandDue() {
  // Only on the CPU path, once the new surface holds the picture (the whole draw after the
  // resize); nothing asks SDL for a surface on the other paths.
  if (Win.renderer || !Cpu.surface || Cpu.cold_from >= Cpu.surface_h) return false;
  return SDL_GetWindowSurface(Win.window) == Cpu.surface;
}

void PutColdBand() { PutShownRowsAndNextBand(SDL_GetWindowSurface(Win.window), {}); }

bool SurfaceReady() { return !Win.pages_ready || Win.pages_ready->load(std::memory_order_acquire); }

// So that a present waiting for the display does not hold the show past its own
// deadline. The frames it passes over are never shown.
bool DisplayRefreshBefore(int64_t until_ns) {
  if (Win.vsync.vblank_ns < 0 || Win.vsync.display_period_ns <= 0) return true;
  constexpr int64_t MarginNs = 1'500'000;
  return NextDisplayRefresh(ElapsedNs()) + MarginNs <= until_ns;
}

void OutputSize(int& width, int& height) {
  width = height = 0;
  if (Win.renderer) {
    SDL_GetRendererOutputSize(Win.renderer, &width, &height);
  } else if (SDL_Surface* surface = SDL_GetWindowSurface(Win.window)) {
    width = surface->w;
    height = surface->h;
  }
}

}  // namespace sdl
