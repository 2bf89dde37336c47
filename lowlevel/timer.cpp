// Time stamps from the platform's monotonic clock, in the PIT's unit of 256 input periods
// (1,193,182 Hz): bits 8..31 whole system ticks, bits 0..7 the 256ths of the current tick.
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/private/state.h"

namespace {
constexpr int64_t PitHz = 1193182;
constexpr int64_t PeriodsPerUnit = 256;
}  // namespace

// The stamp counts on past 2^31 units (5.3 days) in 64 bits; ReadTimeStamp hands out its
// low 32 bits, whose signed differences stay right across the wrap.
int64_t UnitsOfNs(int64_t ns) { return ns / 1000 * PitHz / (PeriodsPerUnit * 1000000); }

int32_t TimeStampOfNs(int64_t ns) { return static_cast<int32_t>(static_cast<uint32_t>(UnitsOfNs(ns))); }

// The first instant at which the count of units reaches `units`.
int64_t NsOfTimeStamp(int64_t units) {
  int64_t us_times = units * PeriodsPerUnit * 1000000;
  int64_t us = (us_times + PitHz - 1) / PitHz;
  return us * 1000;
}

// The PIT needs no setting up here: the clock below is already fine-grained.
void StartFineTimer() {}

int32_t ReadTimeStamp() { return TimeStampOfNs(platform::NowNs()); }

void WaitUnits(int32_t n) {
  int64_t start = UnitsOfNs(platform::NowNs());
  for (;;) {
    int64_t now = UnitsOfNs(platform::NowNs());
    if (now - start > n) return;
    // Sleep to the first instant that satisfies the test instead of spinning.
    platform::WaitUntilNs(NsOfTimeStamp(start + int64_t{n} + 1));
  }
}

void WaitRetrace() {
  // The next refresh that starts strictly after now.
  platform::WaitUntilNs(RefreshStartNs(RefreshAt(platform::NowNs()) + 1));
}

void IdleWait() { platform::Idle(); }
