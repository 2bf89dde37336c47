// The bitmap font: 10x10 cells cut from the font picture in WorkPage, drawn by re-mapping
// the page under each ink pixel, and the 32-position text lines of TextBuffer.
//
// Font picture layout: letter strip rows 1..10, figure strip rows 12..21; the cell in
// column c covers picture columns 11c + 1 .. 11c + 10. Font value 0 is transparent.
#include <array>
#include <cstdint>

#include "lowlevel/lowlevel.h"
#include "scenes/blocks.h"
#include "scenes/scenes.h"

namespace {

constexpr int CellSize = 10;
constexpr int CellPitch = 11;  // one blank column before every cell
constexpr int LetterStripTop = 1;
constexpr int FigureStripTop = 12;
constexpr int LinePositions = 32;
constexpr int LineStride = ViewerLineBytes;
constexpr int UnderscoreDrop = 6;   // "_" sits low enough to reach into the next line
constexpr int WideLetterShift = 2;  // "M" and "W" push themselves and the rest right

struct GlyphCell {
  bool drawn = false;
  uint8_t column = 0;
  uint8_t strip_top = 0;
  uint8_t drop = 0;
};

// Indexed by the code after upper-casing, so the lower-case entries are never read.
constexpr std::array<GlyphCell, 256> BuildCells() {
  std::array<GlyphCell, 256> cells{};
  auto letter = [&cells](int code, int column) {
    cells[static_cast<size_t>(code)] = {true, static_cast<uint8_t>(column), LetterStripTop, 0};
  };
  auto figure = [&cells](int code, int column) {
    cells[static_cast<size_t>(code)] = {true, static_cast<uint8_t>(column), FigureStripTop, 0};
  };
  // Every code from 91 up reads the letter strip at column code - 65. From column 29 on
  // the cell starts past the picture's right edge, and the linear addressing reads the
  // rows below instead: whatever the picture holds there is the glyph.
  for (int code = 91; code < 256; ++code) letter(code, code - 'A');
  for (int code = 'A'; code <= 'Z'; ++code) letter(code, code - 'A');
  letter(132, 26);  // a umlaut, code page 437
  letter(142, 26);  // A umlaut
  letter(148, 28);  // o umlaut
  letter(153, 28);  // O umlaut
  for (int code = '0'; code <= '9'; ++code) figure(code, code - '0');
  constexpr char Punctuation[] = ".,:;-+!%()_";
  for (int i = 0; Punctuation[i] != 0; ++i) figure(Punctuation[i], 10 + i);
  cells['_'].drop = UnderscoreDrop;
  return cells;
}

constexpr std::array<GlyphCell, 256> Cells = BuildCells();

constexpr uint8_t UpperCase(uint8_t code) {
  return code >= 'a' && code <= 'z' ? static_cast<uint8_t>(code - ('a' - 'A')) : code;
}

// DrawGlyph with its coordinates in 64 bits, so that no position a caller can pass
// overflows on the way to an offset. Offsets are linear: a cell past column 319 goes on
// at the left edge one row lower. Pixels whose font or target offset lies outside the
// page are skipped rather than read or written.
void InkCell(uint8_t key, int64_t font_x, int64_t font_y, int width, int height, int64_t x, int64_t y,
             const uint8_t* font_page, uint8_t* target_page) {
  for (int r = 0; r < height; ++r) {
    const int64_t font_row = (font_y + r) * PageWidth + font_x;
    const int64_t target_row = (y + r) * PageWidth + x;
    if (font_row >= 0 && target_row >= 0 && font_row + width <= PageSize && target_row + width <= PageSize) {
      const uint8_t* font = font_page + font_row;
      uint8_t* target = target_page + target_row;
      // Without a branch per pixel, which glyph shapes would mispredict: InkOf(v) is
      // v + (v + 16), added under an all-ones mask where there is ink.
      for (int c = 0; c < width; ++c) {
        const unsigned v = target[c];
        const unsigned ink = 0u - static_cast<unsigned>(font[c] != key);
        target[c] = static_cast<uint8_t>(v + ((v + 16) & ink));
      }
      continue;
    }
    for (int c = 0; c < width; ++c) {
      const int64_t f = font_row + c;
      const int64_t t = target_row + c;
      if (f < 0 || f >= PageSize || t < 0 || t >= PageSize) continue;
      if (font_page[f] != key) target_page[t] = InkOf(target_page[t]);
    }
  }
}

}  // namespace

void DrawGlyph(uint8_t key, int font_x, int font_y, int width, int height, int x, int y, const uint8_t* font_page,
               uint8_t* target_page) {
  InkCell(key, font_x, font_y, width, height, x, y, font_page, target_page);
}

void DrawTextLine(int n, int x, int y) {
  // Computed in 64 bits: a 16-bit product would wrap large line numbers back into the
  // buffer (n = 1928 would read from offset 15).
  const int64_t first = int64_t{LineStride} * n - 1;
  int s = -2;
  for (int j = 0; j < LinePositions; ++j) {
    const int64_t offset = first + j;
    // Outside the buffer there is nothing to draw; the pen moves on all the same.
    if (offset < 0 || offset >= TextBufferSize) continue;
    const uint8_t code = UpperCase(TextBuffer[offset]);
    if (code == 'M' || code == 'W') s += WideLetterShift;
    const GlyphCell& cell = Cells[code];
    if (!cell.drawn) continue;
    InkCell(0, CellPitch * cell.column + 1, cell.strip_top, CellSize, CellSize, int64_t{x} + CellSize * j + s,
            int64_t{y} + cell.drop, WorkPage, ComposePage);
  }
}
