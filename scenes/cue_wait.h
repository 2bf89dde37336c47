// The longest the logo and the mosaic wait for the song's cue. A song may be slow to give
// it (a first order that plays for minutes) or never give it at all; past this much show
// time the cue counts as given. The show's own song gives both well inside it.
#pragma once

#include <cstdint>

#include "lowlevel/lowlevel.h"

// A time-stamp unit is 256 periods of the PIT's 1,193,182 Hz input clock.
constexpr int64_t TimeStampUnitsPerMinute = int64_t{60} * 1193182 / 256;  // 279,652
constexpr int32_t CueWaitLimitUnits = static_cast<int32_t>(TimeStampUnitsPerMinute);

// Started where the wait starts; the low-level clock, so the headless and the real
// backend measure it alike.
class CueWait {
 public:
  CueWait() : start_(ReadTimeStamp()) {}
  // Signed 32-bit difference of two stamps, well defined across a wrap.
  bool Over() const {
    return static_cast<int32_t>(static_cast<uint32_t>(ReadTimeStamp()) - static_cast<uint32_t>(start_)) >
           CueWaitLimitUnits;
  }

 private:
  int32_t start_;
};
