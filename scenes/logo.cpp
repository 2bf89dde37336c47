// The logo scene: the 96x31 logo drawn every frame at a random magnification over the
// faded, blurred remains of the earlier frames; when the song leaves its first order the
// logo picture itself dissolves, and nine such frames end the scene.
#include <cmath>
#include <array>
#include <cstddef>

#include "assets/picture.h"
#include "lowlevel/lowlevel.h"
#include "music/music.h"
#include "scenes/blocks.h"
#include "scenes/cue_wait.h"
#include "scenes/pacing.h"
#include "scenes/scenes.h"

namespace {

constexpr int JitterValues = 30;
constexpr int16_t DissolveFrames = 9;

struct Placement {
  int16_t dst_x, dst_y;
};

// Where the logo's top-left corner goes for each jitter r. dstX = 153 - floor(47 s) and
// dstY = 92 - floor(15 s), except that the original held s in limited-precision reals:
// for r = 0, 6, 12, 18 and 24 its s lay just below (63 + r)/45, 15 s fell short of a whole
// number and dstY came out one greater. Kept as a table so those five stay as they were.
constexpr Placement LogoPlacement[JitterValues] = {
    {88, 72}, {87, 71}, {86, 71}, {85, 70}, {84, 70}, {82, 70}, {81, 70}, {80, 69}, {79, 69}, {78, 68},
    {77, 68}, {76, 68}, {75, 68}, {74, 67}, {73, 67}, {72, 66}, {71, 66}, {70, 66}, {69, 66}, {68, 65},
    {67, 65}, {66, 64}, {65, 64}, {64, 64}, {63, 64}, {62, 63}, {61, 63}, {59, 62}, {58, 62}, {57, 62}};

// Counted up during the dissolve; lives for the whole run like the original's global.
int16_t DissolveCounter = 0;

// Halves go to the even neighbour, as the FPU rounds by default. llrint rather than a
// cast, so that an absurd scale gives a useless number instead of undefined behaviour.
int64_t Nearest(double v) { return std::llrint(v); }

// One block of ZoomBlit. The original did not clip and left that to its caller; here a
// block reaching past the page is cut at the page's edges instead of written past it.
void FillBlock(int64_t left, int64_t top, int64_t width, int64_t height, uint8_t colour) {
  int64_t x0 = left < 0 ? 0 : left;
  int64_t y0 = top < 0 ? 0 : top;
  int64_t x1 = left + width > PageWidth ? PageWidth : left + width;
  int64_t y1 = top + height > PageHeight ? PageHeight : top + height;
  for (int64_t y = y0; y < y1; ++y) {
    uint8_t* row = WorkPage + y * PageWidth;
    for (int64_t x = x0; x < x1; ++x) row[x] = colour;
  }
}

}  // namespace

void ZoomBlit(int16_t src_x, int16_t src_y, int16_t w, int16_t h, int16_t dst_x, int16_t dst_y, double scale_x,
              double scale_y) {
  const double ex = scale_x - 1.0;
  const double ey = scale_y - 1.0;
  const int64_t block_width = Nearest(ex) + 2;
  const int64_t block_height = Nearest(ey) + 2;
  for (int m = 0; m <= h; ++m) {
    // Source pixels are taken by offset, as the original did; none outside the page.
    const int64_t source_row = int64_t{src_y + m} * PageWidth + src_x;
    if (source_row >= PageSize) break;
    // Row m is shifted by m shares of ey, column k by k + 1 shares of ex.
    const int64_t top = dst_y + m + Nearest(m * ey);
    for (int k = 0; k <= w; ++k) {
      const int64_t source = source_row + k;
      if (source < 0) continue;
      if (source >= PageSize) break;
      const uint8_t colour = SourcePage[source];
      if (colour == 0) continue;  // transparent: the trail shows through
      FillBlock(dst_x + k + Nearest((k + 1) * ex), top, block_width, block_height, colour);
    }
  }
}

// The shift of a pixel's average by its own value: by 2 to keep it, by 31 to clear it (a
// sum of four pixels is below 2^10), so the zero test costs no step of the chain.
constexpr auto AverageShift = [] {
  std::array<uint8_t, 256> shifts{};
  for (size_t v = 0; v < shifts.size(); ++v) shifts[v] = v != 0 ? 2 : 31;
  return shifts;
}();

// In place, downward from (319, 198) to (1, 1), like BlurPage, but zero pixels stay 0: as
// there, the right neighbour is carried in a register and the other three are summed
// apart from it; the pixel's own value picks the shift.
void BlurNonZeroPixels(uint8_t* page) {
  unsigned right = page[(PageHeight - 1) * PageWidth];  // after (319, 198) in memory
  for (int o = (PageHeight - 1) * PageWidth - 1; o > PageWidth; --o) {
    // The shift first: taken after the sum, GCC copies the carried value into another
    // register each pixel, a third step on the chain.
    const unsigned shift = AverageShift[page[o]];
    const unsigned around = page[o - 1] + page[o + PageWidth] + page[o - PageWidth];
    right = (around + right) >> shift;
    page[o] = static_cast<uint8_t>(right);
  }
}

void LogoScene() {
  const CueWait cue_wait;
  LoadPicture(LogoPictureOffset, SourcePage);
  for (;;) {
    const int r = Random(JitterValues);
    const double s = (63 + r) / 45.0;  // 1.4 + r/45
    const Placement& at = LogoPlacement[r];
    ZoomBlit(0, 0, LogoWidth - 1, LogoHeight - 1, at.dst_x, at.dst_y, s, s);
    BlurNonZeroPixels(WorkPage);
    CopyPage(WorkPage, Screen);
    for (int i = 0; i < LogoFrameRefreshes; ++i) WaitRetrace();
    FadePage(WorkPage, 1);
    BlurPage(WorkPage);
    MusicGetInfo();
    // A song that never leaves order 0 would hold the logo forever: once the song has
    // played through and started over, or a minute has passed, the cue counts as given.
    if (PlayInfo.position != 0 || PlayInfo.loops >= 1 || cue_wait.Over()) {
      BlurPage(SourcePage);
      ++DissolveCounter;
    }
    if (DissolveCounter >= DissolveFrames) break;
  }
  DissolveCounter = 0;
}
