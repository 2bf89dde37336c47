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
// hold their new values, so the blur leans up and to the left. The right neighbour is
// the value written one step earlier; carrying it in a register breaks the reload
// through memory that would otherwise serialise every pixel on a store.
void BlurPage(uint8_t* page) {
  unsigned right = page[63680];
  for (int o = 63679; o >= 321; --o) {
    unsigned v = (page[o - 1] + right + page[o + 320] + page[o - 320]) >> 2;
    page[o] = static_cast<uint8_t>(v);
    right = v;
  }
}

void FadePage(uint8_t* page, uint8_t step) {
  for (int o = 0; o < PageSize; ++o) {
    uint8_t p = page[o];
    page[o] = p > step ? static_cast<uint8_t>(p - step) : 0;
  }
}

char* ToAsciiz(char* destination, std::string_view text) {
  size_t length = text.size() > 255 ? 255 : text.size();
  std::memcpy(destination, text.data(), length);
  destination[length] = 0;
  return destination;
}
