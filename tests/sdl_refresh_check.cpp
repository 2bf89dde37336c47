// When the window's display refreshes next, as the SDL backend foretells it from the last
// refresh and the display's period: never a refresh already past.
#include <gtest/gtest.h>

#include <cstdint>

#include "lowlevel/backend_sdl/sdl.h"
#include "lowlevel/platform.h"

namespace {

TEST(DisplayRefresh, NextIsTheFirstAtOrAfterNowAndAfterTheLast) {
  constexpr int64_t P = 16'666'667;  // 60 Hz
  constexpr int64_t Last = 5'000'000'000;
  struct Case {
    const char* name;
    int64_t now, last, period, next;
  };
  const Case cases[] = {
      {"nothing known yet", 123, -1, P, 123},
      {"no period known", 123, Last, 0, 123},
      {"at the last refresh", Last, Last, P, Last + P},
      {"before the last refresh", Last - 7, Last, P, Last + P},
      {"just after the last", Last + 1, Last, P, Last + P},
      {"one before the next", Last + P - 1, Last, P, Last + P},
      {"on the next", Last + P, Last, P, Last + P},
      {"just past the next", Last + P + 1, Last, P, Last + 2 * P},
      {"nine periods and a bit on", Last + 9 * P + 3, Last, P, Last + 10 * P},
      {"the first refresh at zero", 1, 0, P, P},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t next = sdl::NextDisplayRefresh(c.now, c.last, c.period);
    EXPECT_EQ(next, c.next);
    if (c.last >= 0 && c.period > 0) {
      EXPECT_GE(next, c.now) << "a refresh already past";
    }
  }
}

TEST(FirstRefresh, TheClockSkipsAheadLessThanARefreshForOneToStartAfterTheMargin) {
  constexpr int64_t M = 1'000'000;
  struct Case {
    const char* name;
    int64_t now;
  };
  const Case cases[] = {
      {"at the program's start", 0},
      {"early in the first refresh", 5'000'000},
      {"a margin before the second refresh", RefreshStartNs(1) - M},
      {"just inside the margin", RefreshStartNs(1) - M + 1},
      {"just before the margin", RefreshStartNs(1) - M - 1},
      {"on a refresh's start", RefreshStartNs(2)},
      {"late in a refresh, as after a slow start", RefreshStartNs(3) - 200'000},
      {"an hour on", 3'600'000'000'123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t skip = sdl::ClockSkipForFirstRefresh(c.now, M);
    EXPECT_GE(skip, 0) << "the clock went back";
    EXPECT_LT(skip, RefreshStartNs(RefreshAt(c.now + M) + 1) - RefreshStartNs(RefreshAt(c.now + M)));
    // The margin after `now`, on the skipped clock, a refresh starts.
    const int64_t due = c.now + M + skip;
    EXPECT_EQ(RefreshStartNs(RefreshAt(due)), due);
  }
}

}  // namespace
