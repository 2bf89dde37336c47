// Page and rectangle copies and the two per-pixel passes: straight loops over memory.
#include <cstring>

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
// hold their new values, so the blur leans up and to the left. The right neighbour is the
// value just computed, carried in a register; the other three are read from memory and
// summed one pixel ahead, so each pixel adds that sum to the carried value and shifts: the
// dependent chain is two steps long, and the loads and the other adds run beside it.
// (Summed in the same pixel, clang adds the carried value first, four steps a pixel.)
void BlurPage(uint8_t* page) {
  auto around = [page](int o) -> unsigned { return page[o - 1] + page[o + PageWidth] + page[o - PageWidth]; };
  int o = (PageHeight - 1) * PageWidth - 1;  // (319, 198)
  unsigned right = page[o + 1];
  unsigned sum = around(o);
  for (; o > PageWidth; --o) {
    const unsigned next = around(o - 1);  // its lower neighbour is final, the other two untouched
    right = (sum + right) >> 2;
    page[o] = static_cast<uint8_t>(right);
    sum = next;
  }
}

void FadePage(uint8_t* page, uint8_t step) {
  for (int o = 0; o < PageSize; ++o) {
    uint8_t p = page[o];
    page[o] = p > step ? static_cast<uint8_t>(p - step) : 0;
  }
}
