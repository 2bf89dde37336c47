// Time stamps from the platform's monotonic clock, in the PIT's unit of 256 input periods
// (1,193,182 Hz): bits 8..31 whole system ticks, bits 0..7 the 256ths of the current tick.
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/state.h"
#include "lowlevel/vga.h"

namespace {
constexpr int64_t PitHz = 1193182;
constexpr int64_t PeriodsPerUnit = 256;
QuitHandler Quit = nullptr;
}  // namespace

int32_t TimeStampOfNs(int64_t ns) {
  return static_cast<int32_t>(ns / 1000 * PitHz / (PeriodsPerUnit * 1000000));
}

// The first instant at which the time stamp reads `units`.
int64_t NsOfTimeStamp(int32_t units) {
  int64_t us_times = static_cast<int64_t>(units) * PeriodsPerUnit * 1000000;
  int64_t us = (us_times + PitHz - 1) / PitHz;
  return us * 1000;
}

// The PIT needs no setting up here: the clock below is already fine-grained.
void StartFineTimer() {}

int32_t ReadTimeStamp() { return TimeStampOfNs(platform::NowNs()); }

void WaitUnits(int32_t n) {
  int32_t start = ReadTimeStamp();
  for (;;) {
    int32_t now = ReadTimeStamp();
    if (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(start)) > n) return;
    // Sleep to the first instant that satisfies the test instead of spinning.
    platform::WaitUntilNs(NsOfTimeStamp(static_cast<int32_t>(static_cast<uint32_t>(start) + n + 1)));
  }
}

void WaitRetrace() {
  int64_t now = platform::NowNs();
  // The next refresh that starts strictly after now.
  int64_t i = static_cast<int64_t>(static_cast<double>(now) * RefreshHz / 1e9);
  while (RefreshStartNs(i) <= now) ++i;
  while (i > 0 && RefreshStartNs(i - 1) > now) --i;
  platform::WaitUntilNs(RefreshStartNs(i));
}

void IdleWait() { platform::Idle(); }

void SetQuitHandler(QuitHandler handler) { Quit = handler; }

void RequestQuit(int exit_code) {
  if (Quit) Quit(exit_code);
}

void ResetLowLevel() {
  ResetVga();
  ResetKeyboard();
  ResetRandom();
}
