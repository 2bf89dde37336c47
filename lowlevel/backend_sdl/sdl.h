// What the SDL backend's files share: SDL's own objects, the window and how it is drawn,
// and the frame latched for it. Only the backend's files include this.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "lowlevel/platform.h"
#include "lowlevel/present.h"
#include "lowlevel/vga.h"
#include "lowlevel/window.h"

namespace sdl {

// The window's title, and the desktop launcher's id (packaging/<id>.desktop) that names
// the window to the desktop.
constexpr const char* WindowTitle = "Lumbo";
constexpr const char* DesktopAppId = "io.github.lumbo_port.lumbo";

// Owns one SDL object and frees it with its SDL function: on reassignment, and when the
// process ends. Reads as the raw pointer.
template <class T, void (*Free)(T*)>
class Owner {
 public:
  Owner() = default;
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  ~Owner() { reset(); }
  Owner& operator=(T* object) {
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

using Texture = Owner<SDL_Texture, SDL_DestroyTexture>;

// SDL itself, from SDL_Init until the process ends; declared first, so it goes last.
struct Library {
  bool initialised = false;
  ~Library();
};

// The window and its drawing paths. Main flow only. SDL's objects are all held here, so
// that they are freed in the order they depend on each other, SDL itself last.
struct Window {
  Library library;
  bool started = false;
  Owner<SDL_Window, SDL_DestroyWindow> window;
  WindowOptions options;
  Presenter presenter;
  // A real GPU scales on the renderer; without one (a software rasterizer, or no renderer)
  // the presentation stage writes the window's pixels itself, once, --vsync or not.
  Owner<SDL_Renderer, SDL_DestroyRenderer> renderer;
  // The renderer scales the default look itself on a GPU; any other look takes the
  // presenter's pixels at the window's size.
  bool gpu_scales = true;
  // The renderer's own textures; here, after the renderer, so that they go before it.
  struct {
    Texture graphics;  // 320x200
    Texture text;      // 720x400
    Texture upscaled;  // the source at a whole multiple
    int upscaled_w = 0;
    int upscaled_h = 0;
    Texture presented;  // the presenter's output, window-sized
    int presented_w = 0;
    int presented_h = 0;
    std::array<uint32_t, TextPixelWidth * TextPixelHeight> pixels{};  // the source in colour
  } gpu;
  // --vsync: the display's last refresh a present went out on (when a renderer's present
  // returned, or the CPU path's own count of periods) and the refresh period.
  struct {
    int64_t vblank_ns = -1;
    int64_t display_period_ns = 0;
  } vsync;
  // The new surface's pages, being made ready (WindowResized); none once drawn.
  std::shared_ptr<const std::atomic<bool>> pages_ready;
};

// The display as latched at the last refresh that changed it. Drawing it into the window
// waits for the show's next sleep, so that a wait for the retrace returns on time. Main
// flow only.
struct Latched {
  bool valid = false;
  bool draw_pending = false;
  // The window's surface is new (its size changed): the next refresh draws it whole,
  // changed or not.
  bool whole_due = false;
  int64_t refresh = -1;  // the refresh last looked at
  VideoMode mode = VideoMode::Text;
  std::array<uint8_t, PageSize> screen{};
  std::array<uint16_t, TextColumns * TextRows> text{};
  std::array<uint8_t, DacSize> dac{};
  std::array<uint8_t, TextPixelWidth * TextPixelHeight> text_pixels{};  // the text screen rendered
};

extern Window Win;
extern Latched Shown;

// Nanoseconds since the program started (the clock of every deadline).
int64_t ElapsedNs();
// How far the clock skips ahead, once the window is up at `now_ns`, for a refresh to
// start `margin_ns` later: from 0 to less than one refresh.
int64_t ClockSkipForFirstRefresh(int64_t now_ns, int64_t margin_ns);

// Start-up failed before anything was shown: the show's way out as a refusal, exit code 1
// and `line` on stderr (the keyboard goes back as it was found). Fail adds SDL's reason.
[[noreturn]] void Refuse(const char* line);
[[noreturn]] void Fail(const char* what);
// A driver chosen by the user's environment variable or by the program's own hint.
bool Asked(const char* hint);
// Opens the window on first use; later calls do nothing.
void Start();

// Drawing (backend_sdl_draw.cpp).
void ChooseRenderer();
bool SameAsShown();
void Latch();
DisplayFrame ShownFrame();
// `whole`: the window lost its picture (uncovered, resized), not only the frame changed.
void Draw(bool whole);
// --vsync: whether the display's next refresh comes before `until_ns`.
bool DisplayRefreshBefore(int64_t until_ns);
// The display's first refresh at or after `now_ns` and after `vblank_ns` (its last one),
// a whole number of periods on from it; `now_ns` itself when nothing is known yet.
int64_t NextDisplayRefresh(int64_t now_ns, int64_t vblank_ns, int64_t period_ns);
// The size of the window's picture in pixels, on whichever path draws it.
void OutputSize(int& width, int& height);

// The window's size changed (backend_sdl_draw.cpp): on the CPU path the new surface is
// taken at once, its memory made ready in the wait, and drawn whole at the next refresh
// (put a band at a time, PutColdBand);
// on a renderer the picture is drawn again at once.
void WindowResized();
// False while the new surface's pages are being made ready.
bool SurfaceReady();
// The CPU path's new surface goes to the window a band at a time after its first whole
// draw, so that no present holds the show for the X server's first read of it all.
// Whether a band is still to go (none before that draw); PutColdBand puts the next.
bool ColdBandDue();
void PutColdBand();
// Has the kernel make the pages of `bytes` at `start` ready for writing, on a thread of
// its own, so that the first picture written there does not stop for each page. Returns
// the flag the thread sets once they are; none where nothing was asked (the system cannot
// be asked, or no thread could be had: backend_sdl_pages_linux.cpp, backend_sdl_pages_none.cpp).
std::shared_ptr<const std::atomic<bool>> PreparePages(void* start, size_t bytes);

// Input (backend_sdl_input.cpp).
void HandleEvent(const SDL_Event& event);
// The show enters a wait: it has looked at the keys since the last one.
void DeliverHeldReleases();

// F12, where the platform keeps files (backend_sdl_screenshot.cpp); elsewhere the key goes
// to the show like any other.
bool HasScreenshots();
void TakeScreenshot();
// A stop signal has come (SIGINT, SIGTERM, SIGHUP): the show is ending at once.
bool StopSignalled();

// The desktop's own rules (backend_sdl_xdg.cpp, backend_sdl_other.cpp): refuse to run
// unseen without a display, which sound drivers come first, which signals end the show in
// order (through `handler`, which only notes the signal), and the window's class.
void RefuseWithoutDisplay();
void PreferSoundServers();
// Whether the sound server behind SDL's `driver` has ended: one can vanish without a word
// (under PipeWire's client the callbacks just stop), while a working one may hold its
// callbacks back for seconds (a sink waking from suspend, a busy machine) and a browser
// until the visitor's tap. False where it cannot be told.
bool SoundServerGone(const char* driver);
// The sound libraries' own chatter kept off stderr (`quiet`) while SDL tries its drivers,
// and back as it was.
void QuietSoundLibraries(bool quiet);
void CatchStopSignals(void (*handler)(int));
void NameWindowClass();
// SDL_Init for the window and its events, with SDL_Init's result. The show takes keys by
// position, never text: on X11 and Wayland the input method SDL opens reads no compose
// sequences (backend_sdl_xdg.cpp).
int StartVideo();
// Sleeps for `ns` or less; in a browser until a little after (the waits loop until their
// deadline).
void Nap(int64_t ns);
// The failure's box, its window titled as the show's: until the user closes it, or, where
// the platform has stop signals, until one comes (backend_sdl_xdg.cpp). False with SDL's
// error when no box could be shown.
bool ShowBoxUntilClosed(const char* title, const std::string& text, SDL_Window* show);
// The stop signal noted since the last look, or 0 (backend_sdl.cpp).
int TakePendingSignal();
// Gives SDL's box the show window's class and icon once it is up (backend_sdl_x11.cpp):
// true when done, or when there is nothing to do.
bool LabelErrorBox(SDL_Window* window);
// The process ends at once, saying so, when the window's X server goes away, rather than
// by Xlib's exit and a clean-up that waits on that server (backend_sdl_x11.cpp where
// there may be an X server; nothing elsewhere).
void EndWhenTheDisplayGoes(SDL_Window* window);
// The window's display can draw OpenGL only on the CPU, as far as can be told without
// asking OpenGL itself; false when it cannot be told (backend_sdl_x11.cpp where there
// may be an X server).
bool OnlySoftwareGl(SDL_Window* window);
// Whether the platform puts frames on its window itself, not through SDL's renderer or
// surface (the page's canvas, backend_sdl_web.cpp), and the drawing where it does.
bool DrawsItself();
void DrawItself(const DisplayFrame& frame);

// The sound device (backend_sdl_audio.cpp): it went away, by SDL's word or by its silence;
// the silent device takes over. Main flow.
void AudioDeviceRemoved(SDL_AudioDeviceID id);
void WatchAudioDevice();
// A device whose close did not return in time (its server stalled) is left to the
// process's end: SDL's own quit would wait for it again.
bool AudioLeftBehind();
// Frames from a callback on SDL's `driver`, taking `block_frames` at a time, to the first
// of them heard: the whole block, but on PipeWire, whose graph plays it within its period.
int DeviceLatencyFrames(const char* driver, int block_frames);

// The silent device, pumped by the main flow each time it services the window
// (backend_sdl_silent.cpp). Nothing else renders it, so there is nothing to lock out:
// taking the audio lock only catches it up, every block due by then rendered.
bool StartSilentDevice(int rate_hz, int buffer_frames, platform::AudioCallback callback);
void StopSilentDevice();
void PumpSilentDevice();
void CatchUpSilentDevice();

}  // namespace sdl
