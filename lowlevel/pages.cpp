// Page and rectangle copies and the two per-pixel passes: straight loops over memory.
#include <cstring>

#include "lowlevel/lowlevel.h"

void ClearPage(uint8_t* page) { std::memset(page, 0, PageSize); }

void FillPage(uint8_t* page, uint8_t colour) { std::memset(page, colour, PageSize); }

void CopyPage(const uint8_t* source, uint8_t* destination) {
  std::memmove(destination, source, PageSize);
}

void CopyRect(int16_t sx, int16_t sy, int16_t w, int16_t h, int16_t dx, int16_t dy,
              const uint8_t* source, uint8_t* destination) {
  for (int r = 0; r < h; ++r) {
    std::memmove(destination + (dy + r) * PageWidth + dx, source + (sy + r) * PageWidth + sx,
                 static_cast<size_t>(w));
  }
}

void CopyRectWide(int16_t sx, int16_t sy, int16_t w, int16_t h, int16_t dx, int16_t dy,
                  const uint8_t* source, uint8_t* destination) {
  CopyRect(sx, sy, w, h, dx, dy, source, destination);
}

// In place, downward from (319, 198) to (1, 1): the right and lower neighbours already
// hold their new values, so the blur leans up and to the left. Within a row only the right
// neighbour changes during the pass, so the other three are summed first, in a loop the
// compiler can vectorise, and only the right neighbour is carried serially, in a register.
void BlurPage(uint8_t* page) {
  uint16_t sums[PageWidth];
  unsigned right = page[(PageHeight - 1) * PageWidth];  // after (319, 198) in memory
  for (int y = PageHeight - 2; y >= 1; --y) {
    uint8_t* row = page + y * PageWidth;
    for (int x = 0; x < PageWidth; ++x) {
      sums[x] = static_cast<uint16_t>(row[x - 1] + row[x + PageWidth] + row[x - PageWidth]);
    }
    const int first = y == 1 ? 1 : 0;  // offset 320 is never written
    for (int x = PageWidth - 1; x >= first; --x) {
      right = (sums[x] + right) >> 2;
      row[x] = static_cast<uint8_t>(right);
    }
  }
}

void FadePage(uint8_t* page, uint8_t step) {
  for (int o = 0; o < PageSize; ++o) {
    uint8_t p = page[o];
    page[o] = p > step ? static_cast<uint8_t>(p - step) : 0;
  }
}
