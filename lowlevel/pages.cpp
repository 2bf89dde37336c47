// Page and rectangle copies and the two per-pixel passes: straight loops over memory.
#include <cstring>
#include <utility>

#include "lowlevel/lowlevel.h"

void ClearPage(uint8_t* page) { std::memset(page, 0, PageSize); }

void FillPage(uint8_t* page, uint8_t colour) { std::memset(page, colour, PageSize); }

void CopyPage(const uint8_t* source, uint8_t* destination) { std::memmove(destination, source, PageSize); }

void CopyRect(int16_t sx, int16_t sy, int16_t w, int16_t h, int16_t dx, int16_t dy, const uint8_t* source,
              uint8_t* destination) {
  for (int r = 0; r < h; ++r) {
    std::memmove(destination + (dy + r) * PageWidth + dx, source + (sy + r) * PageWidth + sx, static_cast<size_t>(w));
  }
}

void CopyRectWide(int16_t sx, int16_t sy, int16_t w, int16_t h, int16_t dx, int16_t dy, const uint8_t* source,
                  uint8_t* destination) {
  CopyRect(sx, sy, w, h, dx, dy, source, destination);
}

// In place, downward from (319, 198) to (1, 1): the right and lower neighbours already
// hold their new values, so the blur leans up and to the left. Only the right neighbour
// changes during a row's pass, so it alone is carried serially, in a register; the other
// three are summed beforehand. The next row's left and upper neighbours are summed in a
// loop the compiler vectorises, and its lower neighbour (this row's result) is added in
// the serial loop itself, off the chain, so one row's chain runs straight into the next.
void BlurPage(uint8_t* page) {
  uint16_t sums_a[PageWidth], sums_b[PageWidth];
  uint16_t *sums = sums_a, *next = sums_b;
  unsigned right = page[(PageHeight - 1) * PageWidth];  // after (319, 198) in memory
  {
    const uint8_t* row = page + (PageHeight - 2) * PageWidth;
    for (int x = 0; x < PageWidth; ++x) {
      sums[x] = static_cast<uint16_t>(row[x - 1] + row[x + PageWidth] + row[x - PageWidth]);
    }
  }
  for (int y = PageHeight - 2; y >= 1; --y) {
    uint8_t* row = page + y * PageWidth;
    if (y == 1) {
      // Offset 320 is never written, and there is no next row.
      for (int x = PageWidth - 1; x >= 1; --x) {
        right = (sums[x] + right) >> 2;
        row[x] = static_cast<uint8_t>(right);
      }
      break;
    }
    const uint8_t* above = row - PageWidth;
    for (int x = 0; x < PageWidth; ++x) next[x] = static_cast<uint16_t>(above[x - 1] + above[x - PageWidth]);
    for (int x = PageWidth - 1; x >= 0; --x) {
      right = (sums[x] + right) >> 2;
      row[x] = static_cast<uint8_t>(right);
      next[x] = static_cast<uint16_t>(next[x] + right);
    }
    std::swap(sums, next);
  }
}

void FadePage(uint8_t* page, uint8_t step) {
  for (int o = 0; o < PageSize; ++o) {
    uint8_t p = page[o];
    page[o] = p > step ? static_cast<uint8_t>(p - step) : 0;
  }
}
