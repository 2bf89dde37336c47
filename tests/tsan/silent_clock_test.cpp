// The silent device on the real SDL backend, with SDL's dummy video and audio drivers:
// the song position reaches each order when libopenmpt's own reckoning says it starts,
// so the logo and the mosaic end on the song's time with no sound heard.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

  // Seconds from MusicPlay until the position first reads each order 1..LastOrder.
  std::vector<double> ReachedSeconds(bool silent_chosen) {
    MusicSetDefaults();
    if (silent_chosen) MusicUseSilentDevice();
    MusicInit();
    EXPECT_TRUE(MusicSilent());
    MusicModule module = MusicLoad(file_.string().c_str());
    std::vector<double> reached(LastOrder + 1, -1);
    MusicPlay(module, 0);
    const int64_t start_ns = platform::NowNs();
    const int64_t give_up_ns = start_ns + 15'000'000'000;
    int next = 1;
    while (next <= LastOrder && platform::NowNs() < give_up_ns) {
      MusicGetInfo();
      const int64_t now_ns = platform::NowNs();
      while (next <= LastOrder && PlayInfo.position >= next)
        reached[next++] = static_cast<double>(now_ns - start_ns) / 1e9;
      platform::WaitUntilNs(now_ns + 1'000'000);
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

void ExpectOnTheSongsTime(const std::vector<double>& reached) {
  const std::vector<double> starts = OrderStartSeconds();
  for (int o = 1; o <= LastOrder; ++o) {
    ASSERT_GT(reached[o], 0) << "order " << o << " never reached";
    const double error_percent = 100 * (reached[o] - starts[o]) / starts[o];
    std::printf("order %d: libopenmpt %.3f s, reached at %.3f s, error %+.2f %%\n", o, starts[o], reached[o],
                error_percent);
    EXPECT_LT(std::abs(error_percent), AllowedErrorPercent) << "order " << o;
  }
}

TEST_F(SilentClock, ChosenSilenceKeepsTheSongsTime) { ExpectOnTheSongsTime(ReachedSeconds(true)); }

// SDL's dummy audio driver is no device: music chosen falls back to the silent device.
TEST_F(SilentClock, MusicOnSdlsDummyDriverKeepsTheSongsTime) { ExpectOnTheSongsTime(ReachedSeconds(false)); }

}  // namespace
