// The two blur passes as written, one pixel at a time with every neighbour read from
// memory: what the fast passes of the tests and the benchmarks are held to.
#pragma once

#include <cstdint>

inline void PlainBlurPage(uint8_t* page) {
  for (int o = 63679; o >= 321; --o) {
    page[o] = static_cast<uint8_t>((page[o - 1] + page[o + 1] + page[o + 320] + page[o - 320]) >> 2);
  }
}

inline void PlainBlurNonZeroPixels(uint8_t* page) {
  for (int o = 63679; o >= 321; --o) {
    if (page[o] != 0) {
      page[o] = static_cast<uint8_t>((page[o - 1] + page[o + 1] + page[o + 320] + page[o - 320]) >> 2);
    }
  }
}
