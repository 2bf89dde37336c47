// The run-time library's uniform generator: a 32-bit linear congruence whose high bits
// scale the draw. Never seeded from the clock, so every run draws the same sequence.
#include "lowlevel/lowlevel.h"

namespace {
uint32_t RandSeed = 0;
}

uint16_t Random(uint16_t n) {
  RandSeed = RandSeed * 134775813u + 1u;
  return static_cast<uint16_t>((static_cast<uint64_t>(RandSeed) * n) >> 32);
}

void ResetRandom() { RandSeed = 0; }
