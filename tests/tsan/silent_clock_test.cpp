// The silent device on the real SDL backend, with SDL's dummy video and audio drivers:
// the song position reaches each order when libopenmpt's own reckoning says it starts,
// so the logo and the mosaic end on the song's time with no sound heard.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lowlevel/platform.h"
#include "music/music.h"
#include "tools/s3m/test_song.h"

namespace fs = std::filesystem;

namespace {

// Four orders of 40 rows at speed 3, tempo 125: 2.4 s each.
std::vector<uint8_t> Song() { return s3m::WriteModule(s3m::TestSong(4, 40, 3, 125)); }
constexpr int LastOrder = 3;
constexpr double AllowedErrorPercent = 1.0;

// When the position first read each order 1..LastOrder, in seconds from MusicPlay, and the
// longest the main flow was kept from its next look (a busy machine's scheduling delay, seen
// in the same run).
struct Reached {
  std::vector<double> seconds;
  double late_s = 0;
};

class SilentClock : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No display and no sound card needed; the backend opens its window before the sound.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void SetUp() override {
    file_ = fs::temp_directory_path() / ("silent-clock-" + std::to_string(::getpid()) + ".s3m");
    const std::vector<uint8_t> bytes = Song();
    std::ofstream out(file_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override { fs::remove(file_); }

  Reached ReachedSeconds(bool silent_chosen) {
    MusicSetDefaults();
    if (silent_chosen) MusicUseSilentDevice();
    MusicInit();
    EXPECT_TRUE(MusicSilent());
    MusicModule module = MusicLoad(file_.string().c_str());
    Reached reached{std::vector<double>(LastOrder + 1, -1), 0};
    MusicPlay(module, 0);
    const int64_t start_ns = platform::NowNs();
    const int64_t give_up_ns = start_ns + 15'000'000'000;
    int next = 1;
    while (next <= LastOrder && platform::NowNs() < give_up_ns) {
      MusicGetInfo();
      const int64_t now_ns = platform::NowNs();
      while (next <= LastOrder && PlayInfo.position >= next)
        reached.seconds[next++] = static_cast<double>(now_ns - start_ns) / 1e9;
      platform::WaitUntilNs(now_ns + 1'000'000);
      reached.late_s = std::max(reached.late_s, static_cast<double>(platform::NowNs() - now_ns - 1'000'000) / 1e9);
    }
    MusicStop(module);
    MusicFree(module);
    MusicClose();
    return reached;
  }

  fs::path file_;
};

// libopenmpt's own time for the start of each order.
std::vector<double> OrderStartSeconds() {
  std::ostringstream log;
  openmpt::module module(Song(), log);
  std::vector<double> starts(LastOrder + 1);
  for (int o = 1; o <= LastOrder; ++o) starts[o] = module.set_position_order_row(o, 0);
  return starts;
}

// Each order from order 1 on comes when the song's own time says, within 1 % of the span:
// measured from order 1, not from MusicPlay, so that where the song's start falls in the
// silent device's first block does not count; and with the scheduling delay seen in the
// run taken off, since a look kept waiting sees an order that late. A device at the
// wrong pace (a rate off by 1 % or more) fails it, loaded or not.
void ExpectOnTheSongsTime(const Reached& reached) {
  const std::vector<double> starts = OrderStartSeconds();
  const double block_s = 512.0 / 44100;  // the silent device's grain
  for (int o = 1; o <= LastOrder; ++o) ASSERT_GT(reached.seconds[o], 0) << "order " << o << " never reached";
  std::printf("the main flow was kept from its look up to %.4f s\n", reached.late_s);
  for (int o = 2; o <= LastOrder; ++o) {
    const double span = starts[o] - starts[1];
    const double took = reached.seconds[o] - reached.seconds[1];
    const double error_percent = 100 * (took - span) / span;
    const double allowed_percent = AllowedErrorPercent + 100 * (reached.late_s + block_s) / span;
    std::printf("orders 1 to %d: libopenmpt %.3f s, reached in %.3f s, error %+.2f %% (allowed %.2f %%)\n", o, span,
                took, error_percent, allowed_percent);
    EXPECT_LT(std::abs(error_percent), allowed_percent) << "order " << o;
  }
  // And order 1 itself no later than the song's time and the delays allow.
  EXPECT_LT(std::abs(reached.seconds[1] - starts[1]), 2 * block_s + reached.late_s + 0.01 * starts[1]);
}

TEST_F(SilentClock, ChosenSilenceKeepsTheSongsTime) { ExpectOnTheSongsTime(ReachedSeconds(true)); }

// SDL's dummy audio driver is no device: music chosen falls back to the silent device.
TEST_F(SilentClock, MusicOnSdlsDummyDriverKeepsTheSongsTime) { ExpectOnTheSongsTime(ReachedSeconds(false)); }

}  // namespace
