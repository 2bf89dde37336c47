// The soundtrack as the show plays it: libopenmpt loads it quietly, its first two orders
// last as long as the logo and mosaic scenes need, it plays long enough for the rest of
// the show, it is loud enough and never clips, and after its outro it goes back into the
// groove of the first verse rather than to its quiet intro.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lowlevel/headless.h"
#include "lowlevel/platform.h"
#include "music/music.h"
#include "tests/test_support.h"
#include "tools/s3m/song.h"

namespace {

constexpr int RateHz = 44100;
constexpr double BeatSeconds = 60.0 / 132;
// The intended plan: an intro of six bars, a bridge of four, then 52 more bars; the
// outro jumps back to the first verse, order 2.
constexpr int Orders = 15;
constexpr int VerseOrder = 2;
constexpr double IntroSeconds = 6 * 4 * BeatSeconds;   // 10.91 s
constexpr double BridgeSeconds = 4 * 4 * BeatSeconds;  // 7.27 s
constexpr double RestSeconds = 52 * 4 * BeatSeconds;   // 94.5 s

const std::vector<uint8_t>& Song() {
  static const std::vector<uint8_t> bytes = BuildSoundtrack().value;
  return bytes;
}

std::unique_ptr<openmpt::module> Load(std::string* log_text = nullptr) {
  std::ostringstream log;
  auto module = std::make_unique<openmpt::module>(Song(), log);
  if (log_text) *log_text = log.str();
  return module;
}

struct Render {
  std::vector<double> order_start_s;  // when each order was first heard; -1 never
  double length_s = 0;
  double peak = 0, sum_squares = 0;
  size_t samples = 0;
  double PeakDb() const { return 20 * std::log10(peak); }
  double RmsDb() const { return 10 * std::log10(sum_squares / static_cast<double>(samples)); }
};

// Renders as the show hears it, in 10 ms blocks, up to `seconds` or the song's end.
Render Play(openmpt::module& module, double seconds) {
  Render r;
  r.order_start_s.assign(static_cast<size_t>(module.get_num_orders()), -1);
  std::vector<float> block(2 * 441);
  size_t frames = 0;
  while (static_cast<double>(frames) < seconds * RateHz) {
    int order = module.get_current_order();
    if (order >= 0 && order < static_cast<int>(r.order_start_s.size()) &&
        r.order_start_s[static_cast<size_t>(order)] < 0) {
      r.order_start_s[static_cast<size_t>(order)] = static_cast<double>(frames) / RateHz;
    }
    size_t got = module.read_interleaved_stereo(RateHz, 441, block.data());
    if (got == 0) break;
    for (size_t i = 0; i < 2 * got; ++i) {
      r.peak = std::max(r.peak, static_cast<double>(std::abs(block[i])));
      r.sum_squares += static_cast<double>(block[i]) * block[i];
    }
    r.samples += 2 * got;
    frames += got;
  }
  r.length_s = static_cast<double>(frames) / RateHz;
  return r;
}

// The file lumbo-data wrote in this build tree, built by another process: the song does
// not depend on anything that changes from run to run.
TEST(Song, IsTheSameOnEveryBuild) {
  const std::vector<uint8_t> built = ReadFileBytes(BuiltDataDirectory() / "lumbo(c).s3m");
  ASSERT_FALSE(built.empty());
  EXPECT_EQ(built, Song());
  EXPECT_EQ(BuildSoundtrack().value, Song());
}

TEST(Song, PassesTheSoundLayersChecks) { EXPECT_TRUE(MusicValidateS3m(Song().data(), Song().size()).ok()); }

TEST(Song, LoadsInLibopenmptWithoutWarningsAndWithItsOrders) {
  std::string log;
  auto module = Load(&log);
  EXPECT_EQ(log, "");
  EXPECT_EQ(module->get_metadata("type"), "s3m");
  EXPECT_EQ(module->get_num_orders(), Orders);
  for (int o = 0; o < Orders; ++o) {
    EXPECT_GE(module->get_order_pattern(o), 0) << o;
    EXPECT_EQ(module->get_pattern_num_rows(module->get_order_pattern(o)), 64) << o;
  }
  EXPECT_GE(module->get_num_samples(), 6) << "kick, snare, hat, bass, pad, lead at least";
}

TEST(Song, OrdersLastWhatTheScenesNeed) {
  auto module = Load();
  Render r = Play(*module, 1000);
  ASSERT_EQ(r.order_start_s.size(), static_cast<size_t>(Orders));
  for (int o = 0; o < Orders; ++o) ASSERT_GE(r.order_start_s[static_cast<size_t>(o)], 0) << "order " << o << " unheard";
  double intro = r.order_start_s[1] - r.order_start_s[0];
  double bridge = r.order_start_s[2] - r.order_start_s[1];
  double rest = module->get_duration_seconds() - r.order_start_s[2];
  EXPECT_NEAR(intro, IntroSeconds, 0.05 * IntroSeconds);
  EXPECT_NEAR(bridge, BridgeSeconds, 0.05 * BridgeSeconds);
  EXPECT_NEAR(rest, RestSeconds, 0.05 * RestSeconds);
  // What the show asks of it: the logo 8-12 s, the mosaic 6-10 s, a minute more at least.
  EXPECT_GE(intro, 8);
  EXPECT_LE(intro, 12);
  EXPECT_GE(bridge, 6);
  EXPECT_LE(bridge, 10);
  EXPECT_GE(rest, 60);
  // libopenmpt's own reckoning agrees with the render.
  EXPECT_NEAR(module->set_position_order_row(1, 0), intro, 0.02);
  EXPECT_NEAR(module->set_position_order_row(2, 0), intro + bridge, 0.02);
}

TEST(Song, TheFirstTenSecondsNeitherClipNorWhisper) {
  auto module = Load();
  Render r = Play(*module, 10);
  EXPECT_NEAR(r.length_s, 10, 0.01);
  EXPECT_LT(r.PeakDb(), -1.0);
  EXPECT_GT(r.RmsDb(), -35.0) << "the intro builds up from quiet, but is heard";
  EXPECT_GT(r.PeakDb(), -15.0);
}

TEST(Song, TheWholeSongHasAModulesLevelWithoutClipping) {
  auto module = Load();
  Render r = Play(*module, 1000);
  EXPECT_LT(r.PeakDb(), -1.0);
  EXPECT_GT(r.RmsDb(), -20.0);
  EXPECT_LT(r.RmsDb(), -12.0);
}

TEST(Song, EveryOrderIsHeard) {
  auto module = Load();
  for (int o = 0; o < Orders; ++o) {
    module->set_position_order_row(o, 0);
    Render r = Play(*module, 2);
    EXPECT_GT(r.RmsDb(), -40.0) << "order " << o << " starts silent";
  }
}

TEST(Song, AfterTheOutroGoesBackIntoTheVerseAtFullLevel) {
  auto module = Load();
  module->set_repeat_count(-1);  // as the show plays it
  module->set_position_order_row(Orders - 1, 0);
  Render outro = Play(*module, 4 * 4 * BeatSeconds - 0.25);
  EXPECT_EQ(module->get_current_order(), Orders - 1);
  Render seam = Play(*module, 0.5);
  EXPECT_EQ(module->get_current_order(), VerseOrder) << "the song jumped back into the groove";
  Render after = Play(*module, 4);
  EXPECT_EQ(module->get_current_order(), VerseOrder);
  EXPECT_GT(seam.RmsDb(), outro.RmsDb() - 6) << "no drop into quiet at the loop";
  EXPECT_GT(after.RmsDb(), outro.RmsDb() - 3);
  EXPECT_LT(after.PeakDb(), -1.0);
}

// The patterns of a repeated section are played again from the order list, not written
// twice, and the sample slots past the instruments carry messages.
TEST(Song, ReusesPatternsAndSignsItsSampleSlots) {
  auto module = Load();
  EXPECT_LT(module->get_num_patterns(), Orders);
  int named_empty = 0;
  std::vector<std::string> names = module->get_sample_names();
  for (size_t i = 11; i < names.size(); ++i) named_empty += !names[i].empty();
  EXPECT_GE(named_empty, 3);
}

// The show's own sound layer on the silent device: the position the logo and mosaic
// scenes wait for moves when the song says.
TEST(Song, PacesTheShowOnTheSilentDevice) {
  FreshShow();
  headless::SetTimeLimit(140);
  ScratchDirectory scratch;
  scratch.Write("lumbo(c).s3m", Song());
  MusicSetDefaults();
  MusicUseSilentDevice();
  MusicInit();
  MusicModule module = MusicLoad("lumbo(c).s3m");
  MusicPlay(module, 0);
  auto position_at = [](double time_s) {
    platform::WaitUntilNs(static_cast<int64_t>(time_s * 1e9));
    MusicGetInfo();
    return PlayInfo.position;
  };
  const double end_s = IntroSeconds + BridgeSeconds + RestSeconds;
  EXPECT_EQ(position_at(IntroSeconds - 0.1), 0);
  EXPECT_EQ(position_at(IntroSeconds + 0.1), 1);
  EXPECT_EQ(position_at(IntroSeconds + BridgeSeconds - 0.1), 1);
  EXPECT_EQ(position_at(IntroSeconds + BridgeSeconds + 0.1), 2);
  EXPECT_EQ(position_at(end_s - 0.1), Orders - 1);
  EXPECT_EQ(position_at(end_s + 0.1), VerseOrder);
  EXPECT_EQ(PlayInfo.loops, 1) << "the jump back counts as a pass through the song";
  MusicStop(module);
  MusicFree(module);
  MusicClose();
}

}  // namespace
