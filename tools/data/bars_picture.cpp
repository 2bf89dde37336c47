// The title bars: rows 0-15 the top bar, rows 18-33 the bottom bar, a bevelled metal
// frame for the text page. The other rows never reach the Screen and stay 0.
//
// One light falls on both bars from above and a little to the left, as from the aurora
// behind the top bar: every top edge and every upper-left bevel is lit, and a soft sheen
// runs along the metal under the light. The top plate carries the title, the bottom
// plate the keys that work on the text page.
#include <string_view>

#include "tools/data/art.h"
#include "tools/data/font_art.h"
#include "tools/data/pictures.h"

namespace {

constexpr int TopBar = 0;
constexpr int BottomBar = 18;
constexpr int BarRows = 16;

// Metal level by row of a bar, lit from above: a bright upper edge, the face darkening
// downward, a lit lip and a dark shadow line at the bottom.
constexpr int Profile[BarRows] = {3, 14, 11, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 11, 3, 1};

// The sheen under the light, in metal levels; banded rather than dithered, which keeps
// the runs long.
constexpr double LightX = 88;
double Sheen(int x, double strength) {
  double d = (x - LightX) / 70.0;
  return strength / (1 + d * d);
}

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

// A domed rivet, 4x4, lit from the upper left, with its shadow below and to the right.
void Rivet(Picture& picture, int x, int y) {
  static constexpr int Dome[4][4] = {{12, 15, 14, 10}, {15, 14, 12, 8}, {14, 12, 9, 5}, {10, 8, 5, 3}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) Plot(picture, x + c, y + r, Metal(Dome[r][c]));
  for (int i = 1; i <= 4; ++i) {
    Plot(picture, x + i, y + 4, Metal(2));
    Plot(picture, x + 4, y + i, Metal(2));
  }
}

// The bottom bar lies further from the light: its sheen is fainter.
void DrawBar(Picture& picture, int bar_row, double sheen, int plate_level) {
  for (int r = 0; r < BarRows; ++r) {
    for (int x = 0; x < 320; ++x) {
      // The edges are lines of their own; the face takes the sheen.
      double lift = (r >= 2 && r <= 12) ? Sheen(x, sheen) : Sheen(x, sheen) * 0.5;
      int level = static_cast<int>(Profile[r] + lift + 0.5);
      Plot(picture, x, bar_row + r, Metal(level > 15 ? 15 : level));
    }
  }
  // An engraved plate in the middle, and grooves that split the bar into panels.
  FillRect(picture, PlateLeft, bar_row + PlateTop, PlateRight, bar_row + PlateBottom, Metal(plate_level));
  Bevel(picture, bar_row, PlateLeft - 1, PlateTop - 1, PlateRight + 1, PlateBottom + 1, 2, 13);
  for (int groove : {40, 80, 238, 278}) {
    for (int r = 3; r <= 12; ++r) {
      Plot(picture, groove, bar_row + r, Metal(2));
      Plot(picture, groove + 1, bar_row + r, Metal(12));
    }
  }
  for (int x : {18, 58, 98, 218, 258, 298}) Rivet(picture, x + (x > 160 ? 1 : 0), bar_row + 5);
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

// The keys of the text page, engraved in the bottom plate: up, down, and ESC. Engraved
// strokes are dark, with the light catching their lower right walls.
constexpr const char* UpArrow[8] = {"....#....", "...###...", "..#####..", ".#######.",
                                    "...###...", "...###...", "...###...", "...###..."};

void Engrave(Picture& picture, int x, int y, bool ink, bool ink_left_up) {
  if (ink)
    Plot(picture, x, y, Metal(2));
  else if (ink_left_up)
    Plot(picture, x, y, Metal(13));
}

void DrawKeys(Picture& picture, int bar_row) {
  int top = bar_row + PlateTop + 1;
  auto arrow = [](bool down, int column, int row) {
    if (column < 0 || column > 8 || row < 0 || row > 7) return false;
    return UpArrow[down ? 7 - row : row][column] == '#';
  };
  constexpr int Left = 131;
  for (int pass = 0; pass < 2; ++pass) {
    for (int row = 0; row < 9; ++row) {
      for (int column = 0; column < 10; ++column) {
        bool down = pass == 1;
        int left = Left + pass * 12;
        Engrave(picture, left + column, top + row, arrow(down, column, row), arrow(down, column - 1, row - 1));
      }
    }
  }
  constexpr std::string_view Keys = "ESC";
  int pen = Left + 12 + 9 + 8;
  for (char c : Keys) {
    for (int row = 0; row <= 9; ++row) {
      for (int column = 0; column < 10; ++column) {
        auto ink = [&](int cc, int rr) {
          return cc >= 0 && cc < 10 && rr >= 1 && rr <= 8 && GlyphInk(static_cast<uint8_t>(c), cc, rr);
        };
        Engrave(picture, pen + column, top + row - 1, ink(column, row), ink(column - 1, row - 1));
      }
    }
    pen += 10;
  }
}

}  // namespace

Picture MakeTitleBarsPicture() {
  Picture picture;
  SetTextPalette(picture);
  DrawBar(picture, TopBar, 3.2, 4);
  DrawTitle(picture, TopBar);
  // The key plate is bare brushed metal, so that the engraving reads dark on it.
  DrawBar(picture, BottomBar, 2.0, 9);
  DrawKeys(picture, BottomBar);
  return picture;
}
