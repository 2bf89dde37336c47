// The real platform: one SDL2 window that refreshes at the VGA's 70.086 Hz whatever the
// monitor does, the keyboard by physical position, the wall clock, an SDL audio device.
// This file starts the window and runs the show's waits; drawing, input, audio and the
// platforms' own parts have files of their own.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "lowlevel/exit.h"
#include "lowlevel/platform.h"
#include "lowlevel/backend_sdl/sdl.h"
#include "lowlevel/window.h"
#include "lowlevel/window_icon.h"

namespace sdl {

Window Win;
Latched Shown;

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point ProgramStart = Clock::now();
// Added to the clock once the window is up (ClockSkipForFirstRefresh); written once by the
// main flow, before the sound device or any other thread reads the clock.
std::atomic<int64_t> SkipNs{0};
// Between the window's start and the show's first look at the clock after it.
constexpr int64_t FirstRefreshMarginNs = 1'000'000;
// Set by the signal handler, read by the main flow's next look at its events.
std::atomic<int> PendingSignal{0};
// Once set, stays set: the screenshot writer drops what waits even after the main flow is gone.
std::atomic<bool> Stopped{false};

void OnSignal(int signal_number) {
  Stopped.store(true);
  PendingSignal.store(signal_number);
}

void RefuseInvisibleDriver() {
  if (Asked(SDL_HINT_VIDEODRIVER)) return;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    const char* display = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    char line[512];
    std::snprintf(line, sizeof line, "lumbo: no display answered (DISPLAY=%s, WAYLAND_DISPLAY=%s)",
                  display ? display : "", wayland ? wayland : "");
    Refuse(line);
  }
}

// Events, signals and the refresh that has begun since the last look.
void Service() {
  PumpSilentDevice();
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  WatchAudioDevice();
  if (int signal_number = TakePendingSignal()) RequestQuit(128 + signal_number);
  int64_t refresh = RefreshAt(ElapsedNs());
  if (refresh != Shown.refresh) {
    Shown.refresh = refresh;
    if (!SameAsShown()) {
      Latch();
    } else if (Shown.whole_due) {
      Shown.draw_pending = true;
    }
  }
}

// The icon built into the program, the desktop icons' art.
void SetIcon() {
  if (WindowIconSize <= 0) return;
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(WindowIconRgba), WindowIconSize, WindowIconSize, 32,
                                         WindowIconSize * 4, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;  // the window goes without
  SDL_SetWindowIcon(Win.window, icon);
  SDL_FreeSurface(icon);
}

// Sleeps until `until_ns` or sooner, after drawing a refresh that is still waiting to
// be drawn. A new surface waits for its pages, to the first refresh after they are ready,
// and then goes out in bands while the sleep has room for them.
void SleepUntil(int64_t until_ns) {
  if (Shown.draw_pending && SurfaceReady() && (!Win.options.vsync || DisplayRefreshBefore(until_ns))) Draw(false);
  // A band takes about a millisecond; the rest wait for the next sleep.
  constexpr int64_t ColdBandRoomNs = 3'000'000;
  while (until_ns - ElapsedNs() > ColdBandRoomNs && ColdBandDue()) PutColdBand();
  int64_t remaining = until_ns - ElapsedNs();
  if (remaining > 0) Nap(remaining);
}

}  // namespace

bool StopSignalled() { return Stopped.load(); }

int TakePendingSignal() { return PendingSignal.exchange(0); }

int64_t ElapsedNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - ProgramStart).count() +
         SkipNs.load(std::memory_order_relaxed);
}

int64_t ClockSkipForFirstRefresh(int64_t now_ns, int64_t margin_ns) {
  const int64_t due = now_ns + margin_ns;
  const int64_t under_way = RefreshAt(due);
  if (RefreshStartNs(under_way) == due) return 0;
  return RefreshStartNs(under_way + 1) - due;
}

void Refuse(const char* line) {
  ShowFailure failure;
  failure.kind = FailureKind::Refused;
  failure.detail = line;
  Fail(std::move(failure));
}

void Fail(const char* what) {
  char line[512];
  std::snprintf(line, sizeof line, "%s: %s", what, SDL_GetError());
  Refuse(line);
}

bool Asked(const char* hint) {
  const char* value = SDL_GetHint(hint);
  return value != nullptr && *value != '\0';
}

void Start() {
  if (Win.started) return;
  Win.started = true;
  // The show handles its stop signals itself, with an orderly shutdown.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  CatchStopSignals(OnSignal);
  RefuseWithoutDisplay();
  NameWindowClass();
  SDL_SetHint(SDL_HINT_APP_NAME, WindowTitle);
  // The window's surface goes to the screen as it is, not through a hidden GL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (StartVideo() != 0) Fail("Cannot start SDL video");
  Win.library.initialised = true;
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
  if (Win.options.width > 0 && Win.options.height > 0) {
    width = Win.options.width;
    height = Win.options.height;
    // A size asked for is kept on the screen: no larger than the desktop's usable part.
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
      width = std::min(width, usable.w);
      height = std::min(height, usable.h);
    }
  }
  int refresh_hz = have_desktop && desktop.refresh_rate > 0 ? desktop.refresh_rate : 60;
  Win.vsync.display_period_ns = 1'000'000'000 / refresh_hz;
  // A window the platform draws itself keeps the frame's own size: SDL does not resize it.
  Uint32 flags = SDL_WINDOW_HIDDEN | (DrawsItself() ? 0 : SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (Win.options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Hidden until the renderer is chosen, which may make SDL build the window again.
  Win.window = SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!Win.window) Fail("Cannot open the window");
  SDL_SetWindowMinimumSize(Win.window, 320, 240);
  SetIcon();
  ChooseRenderer();
  SDL_ShowWindow(Win.window);
  EndWhenTheDisplayGoes(Win.window);
  // The refresh under way when the window is up ends as soon as the show can have set its
  // first picture, which the next refresh then shows. Counted from the program's start, the
  // start-up (16 to 25 ms under Xvfb) ended anywhere in a refresh, and that picture came one
  // to two refreshes after it. The clock only skips ahead, by less than a refresh, as in a
  // stall.
  SkipNs.store(ClockSkipForFirstRefresh(ElapsedNs(), FirstRefreshMarginNs), std::memory_order_relaxed);
}

}  // namespace sdl

void SetWindowOptions(const WindowOptions& options) {
  sdl::Win.options = options;
  sdl::Win.presenter = Presenter(options.present);
}

namespace platform {

// The window and the device stay as they are: only the headless platform is reset.
void Reset() {}

int64_t NowNs() { return sdl::ElapsedNs(); }

void WaitUntilNs(int64_t deadline_ns) {
  sdl::Start();
  sdl::DeliverHeldReleases();
  for (;;) {
    sdl::Service();
    int64_t now = sdl::ElapsedNs();
    if (now >= deadline_ns) return;
    sdl::SleepUntil(std::min(deadline_ns, RefreshStartNs(sdl::Shown.refresh + 1)));
  }
}

void Idle() {
  sdl::Start();
  sdl::DeliverHeldReleases();
  sdl::Service();
  sdl::SleepUntil(RefreshStartNs(sdl::Shown.refresh + 1));
  sdl::Service();
}

void VideoModeChanged() { sdl::Start(); }

}  // namespace platform
