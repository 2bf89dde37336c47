// The displacement scene: a picture made left-right symmetric emerges from a field of
// random pixel displacements that shrinks with every frame until each pixel is in place.
#include "assets/picture.h"
#include "lowlevel/lowlevel.h"
#include "scenes/blocks.h"
#include "scenes/pacing.h"
#include "scenes/scenes.h"

namespace {

constexpr int16_t DisplaceFrames = 20;
constexpr int FieldValues = 31;  // 0..30, displacements -15..15
constexpr int FieldCentre = 15;

// Pixel 63999 takes its vertical displacement from the byte past WorkPage, which the
// original read from whatever followed the page. 15 stands in for it: no vertical
// displacement, so the last pixel moves only sideways like its row.
constexpr uint8_t FieldPastEnd = 15;

}  // namespace

void DisplaceFrame(int16_t k) {
  // Every field byte gives the same two quotients each time, so they are divided once a
  // frame. The division truncates toward zero, as the original's signed division did.
  // All 256 byte values are covered so that any page content stays inside the tables.
  int across[256];
  int down[256];
  for (int v = 0; v < 256; ++v) {
    across[v] = (v - FieldCentre) / k;
    down[v] = (v - FieldCentre) / k * PageWidth;
  }
  const uint8_t* field = WorkPage;
  const uint8_t* source = SourcePage;
  uint8_t* frame = ComposePage;
  auto place = [&](int p, uint8_t vertical) {
    const int t = p + across[field[p]] + down[vertical];
    // The source offset is the target modulo 65536; offset 0 and offsets past the page
    // are rejected and the pixel keeps what it held.
    const auto h = static_cast<uint16_t>(t);
    if (h >= 1 && h <= PageSize - 1) frame[p] = source[h];
  };
  for (int p = 0; p < PageSize - 1; ++p) place(p, field[p + 1]);
  place(PageSize - 1, FieldPastEnd);
}

void DisplaceScene() {
  LoadPicture(DisplacePictureOffset, SourcePage);

  // Each row becomes its left half followed by that half reversed.
  for (int y = 0; y < PageHeight; ++y) {
    uint8_t* row = SourcePage + y * PageWidth;
    for (int x = 0; x < PageWidth / 2; ++x) row[PageWidth - 1 - x] = row[x];
  }

  for (int p = 0; p < PageSize; ++p) WorkPage[p] = static_cast<uint8_t>(Random(FieldValues));

  // ComposePage is never cleared: a pixel whose target is rejected keeps the last frame's
  // value, or the 0 the page held at entry.
  for (int16_t k = 1; k <= DisplaceFrames; ++k) {
    DisplaceFrame(k);
    CopyPage(ComposePage, Screen);
    for (int i = 0; i < DisplaceFrameRefreshes; ++i) WaitRetrace();
  }
}
