// The title bars: rows 0-15 the top bar, rows 18-33 the bottom bar, a bevelled metal
// frame for the text page. The other rows never reach the Screen and stay 0.
#include <cstdlib>
#include <string_view>

#include "tools/data/art.h"
#include "tools/data/font_art.h"
#include "tools/data/pictures.h"

namespace {

constexpr int TopBar = 0;
constexpr int BottomBar = 18;
constexpr int BarRows = 16;

// Metal level by row of the top bar, lit from above; the bottom bar is its mirror image,
// so that both bars' dark edges face the text.
constexpr int TopProfile[BarRows] = {2, 14, 11, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 12, 3, 1};

constexpr int PlateLeft = 124;
constexpr int PlateRight = 195;
constexpr int PlateTop = 3;  // rows within the bar
constexpr int PlateBottom = 12;
constexpr std::string_view Title = "LUMBO";

int Metal(int level) { return MetalRampFirst + level; }

void Bevel(Picture& picture, int bar_row, int x0, int y0, int x1, int y1, int dark, int light) {
  for (int x = x0; x <= x1; ++x) {
    Plot(picture, x, bar_row + y0, Metal(dark));
    Plot(picture, x, bar_row + y1, Metal(light));
  }
  for (int y = y0; y <= y1; ++y) {
    Plot(picture, x0, bar_row + y, Metal(dark));
    Plot(picture, x1, bar_row + y, Metal(light));
  }
}

void Rivet(Picture& picture, int x, int y) {
  FillRect(picture, x, y, x + 2, y + 2, Metal(10));
  Plot(picture, x, y, Metal(15));
  Plot(picture, x + 1, y, Metal(13));
  Plot(picture, x, y + 1, Metal(13));
  Plot(picture, x + 2, y + 2, Metal(2));
  Plot(picture, x + 2, y + 1, Metal(4));
  Plot(picture, x + 1, y + 2, Metal(4));
}

void DrawBar(Picture& picture, int bar_row, bool mirrored) {
  for (int r = 0; r < BarRows; ++r) {
    int level = TopProfile[mirrored ? BarRows - 1 - r : r];
    FillRect(picture, 0, bar_row + r, 319, bar_row + r, Metal(level));
  }
  // An engraved plate in the middle, and grooves that split the bar into panels.
  FillRect(picture, PlateLeft, bar_row + PlateTop, PlateRight, bar_row + PlateBottom, Metal(4));
  Bevel(picture, bar_row, PlateLeft - 1, PlateTop - 1, PlateRight + 1, PlateBottom + 1, 2, 13);
  for (int groove : {40, 80, 238, 278}) {
    for (int r = 3; r <= 12; ++r) {
      Plot(picture, groove, bar_row + r, Metal(2));
      Plot(picture, groove + 1, bar_row + r, Metal(12));
    }
  }
  for (int x : {18, 58, 98, 218, 258, 298}) Rivet(picture, x + (x > 160 ? 1 : 0), bar_row + 6);
}

// The title in the font's own letters, raised from the plate with a shadow.
void DrawTitle(Picture& picture, int bar_row) {
  int width = 0;
  for (char c : Title) width += 10 + (c == 'M' || c == 'W' ? 2 : 0);
  int pen = (PlateLeft + PlateRight + 1 - width) / 2 - 1;
  for (char c : Title) {
    if (c == 'M' || c == 'W') pen += 2;
    for (int row = 1; row <= 8; ++row) {
      for (int column = 0; column < 10; ++column) {
        if (!GlyphInk(static_cast<uint8_t>(c), column, row)) continue;
        int x = pen + column;
        int y = bar_row + PlateTop + row;
        Plot(picture, x + 1, y + 1, Metal(1));
        Plot(picture, x, y, Metal(row <= 3 ? 15 : (row <= 6 ? 13 : 11)));
      }
    }
    pen += 10;
  }
}

// Three studs on the bottom plate, matching the title above.
void DrawStuds(Picture& picture, int bar_row) {
  int centre_y = bar_row + (PlateTop + PlateBottom) / 2;
  for (int centre_x : {140, 160, 180}) {
    for (int dy = -3; dy <= 3; ++dy) {
      for (int dx = -3; dx <= 3; ++dx) {
        int d = std::abs(dx) + std::abs(dy);
        if (d > 3) continue;
        int level = d == 3 ? (dx + dy > 0 || (dx + dy == 0 && dx > 0) ? 2 : 14) : (d == 0 ? 13 : 10);
        Plot(picture, centre_x + dx, centre_y + dy, Metal(level));
      }
    }
  }
}

}  // namespace

Picture MakeTitleBarsPicture() {
  Picture picture;
  SetTextPalette(picture);
  DrawBar(picture, TopBar, false);
  DrawTitle(picture, TopBar);
  DrawBar(picture, BottomBar, true);
  DrawStuds(picture, BottomBar);
  return picture;
}
