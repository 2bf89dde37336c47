// The mosaic scene: the first picture of the archive revealed in nine steps, from four
// flat blocks down to single pixels, held until the song reaches order 2, then blacked out.
// Escape while a step is drawn ends the show with the step's number on the console.
#include <string>

#include "assets/picture.h"
#include "lowlevel/exit.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/scancodes.h"
#include "music/music.h"
#include "scenes/blocks.h"
#include "scenes/cue_wait.h"
#include "scenes/pacing.h"
#include "scenes/scenes.h"

namespace {

constexpr int16_t MosaicSteps = 9;
constexpr uint16_t HoldEndPosition = 2;

// The show ends in order with the step's number on the console.
[[noreturn]] void EscapeAbort(int16_t step) { ShutDownAndExit(0, std::to_string(step)); }

int16_t Halve(int16_t size) { return static_cast<int16_t>(size > 1 ? size / 2 : 0); }

}  // namespace

void DrawMosaicStep(int16_t w, int16_t h, int16_t step) {
  for (int y0 = 0; y0 <= PageHeight - 1; y0 += h + 1) {
    for (int x0 = 0; x0 <= PageWidth - 1; x0 += w + 1) {
      const uint8_t colour = SourcePage[y0 * PageWidth + x0];
      for (int dy = 0; dy <= h; ++dy) {
        const int y = y0 + dy;
        for (int dx = 0; dx <= w; ++dx) {
          const int x = x0 + dx;
          if (x <= PageWidth - 1 && y <= PageHeight - 1) WorkPage[y * PageWidth + x] = colour;
          // Tested at every pixel position, written or skipped: an abort comes within one pixel.
          if (KeyTable[ScanCode::Escape] != 0) EscapeAbort(step);
        }
      }
    }
  }
}

void MosaicScene() {
  ClearPage(SourcePage);
  ClearPage(WorkPage);
  ClearPage(Screen);
  // The black beat after the logo: on the PC the load took its time with the Screen
  // cleared; here it takes none, so the cleared Screen is held for a refresh.
  WaitRetrace();
  LoadPicture(MosaicPictureOffset, SourcePage);

  int16_t w = 160;
  int16_t h = 100;
  int16_t step = 0;
  for (;;) {
    DrawMosaicStep(w, h, step);
    CopyPage(WorkPage, Screen);
    // The hold is split around the end-of-step test. On the PC the steps took their time
    // in drawing, where Escape aborts, and the copy to video memory was the short window
    // where Escape only skips to the whole picture. Here the copy lasts until the display
    // shows it, one refresh; the rest of the hold stands for the next step's drawing, so
    // Escape is tested on each of its refreshes and aborts with that step's number, as the
    // per-pixel test would have. A tap of one refresh or more is never missed.
    WaitRetrace();
    w = Halve(w);
    h = Halve(h);
    ++step;
    if (step == MosaicSteps || KeyTable[ScanCode::Escape] != 0) break;
    for (int i = 1; i < MosaicStepRefreshes; ++i) {
      WaitRetrace();
      if (KeyTable[ScanCode::Escape] != 0) EscapeAbort(step);
    }
  }
  CopyPage(SourcePage, Screen);

  // Escape is not tested here. A song of fewer than three orders never reaches order 2:
  // once it has played through and started over, or the hold has lasted a minute, the cue
  // counts as given.
  const CueWait cue_wait;
  for (;;) {
    MusicGetInfo();
    if (PlayInfo.position >= HoldEndPosition || PlayInfo.loops >= 1 || cue_wait.Over()) break;
    IdleWait();
  }

  for (int index = 0; index <= 255; ++index) SetPaletteEntry(static_cast<uint8_t>(index), 0, 0, 0);
  ClearPage(Screen);
  // The black beat before the displacement, which shows its first frame at once.
  WaitRetrace();
}
