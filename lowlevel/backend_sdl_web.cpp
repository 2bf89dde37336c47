// The browser: the page is always there; the show's waits yield to it, and the picture
// goes onto the page's canvas at the show's own size, for the page to scale.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "lowlevel/backend_sdl/sdl.h"

namespace sdl {
namespace {

std::vector<uint32_t> CanvasPixels;  // the frame as the canvas's bytes: red, green, blue, opaque

// A 2D canvas of the frame's own pixels: a browser composites it without WebGL's cost
// per frame (on SwiftShader that cost was most of a core), and the page's CSS scales it.
EM_JS(void, PutOnCanvas, (const uint32_t* pixels, int width, int height), {
  var canvas = Module["canvas"];
  // A new size clears the canvas: set only when it changes (SDL gave it the window's).
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  var shown = Module["canvasPicture"];
  if (!shown || shown.canvas !== canvas || shown.image.width !== width || shown.image.height !== height) {
    var context = canvas.getContext("2d", { alpha: false });
    shown = Module["canvasPicture"] = { canvas: canvas, context: context, image: context.createImageData(width, height) };
  }
  shown.image.data.set(HEAPU8.subarray(pixels, pixels + width * height * 4));
  shown.context.putImageData(shown.image, 0, 0);
});

}  // namespace

void RefuseWithoutDisplay() {}
void PreferSoundServers() {}
// The page waits for the visitor's tap; it has no server to lose.
bool SoundServerGone(const char*) { return false; }
void QuietSoundLibraries(bool) {}
void NameWindowClass() {}
int StartVideo() { return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }
// No signals reach a page.
void CatchStopSignals(void (*)(int)) {}

// One yield to the browser for the whole wait, which ends at its deadline or a little
// after: the keys that come meanwhile wait in SDL's queue for the next look, and no
// wait spins (a sleep shorter than the browser's timer would).
void Nap(int64_t ns) {
  if (ns <= 0) return;
  emscripten_sleep(static_cast<unsigned>((ns + 999'999) / 1'000'000));
}

bool ShowBoxUntilClosed(const char* title, const std::string& text, SDL_Window*) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text.c_str(), nullptr) == 0;
}

bool OnlySoftwareGl(SDL_Window*) { return false; }

void EndWhenTheDisplayGoes(SDL_Window*) {}

bool DrawsItself() { return true; }

void DrawItself(const DisplayFrame& frame) {
  uint32_t colours[256];
  ExpandDac(frame.dac, colours);
  for (uint32_t& c : colours) c = (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
  size_t count = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
  CanvasPixels.resize(count);
  for (size_t i = 0; i < count; ++i) CanvasPixels[i] = colours[frame.indices[i]];
  PutOnCanvas(CanvasPixels.data(), frame.width, frame.height);
}

}  // namespace sdl
