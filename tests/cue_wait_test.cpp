// The logo's and the mosaic's waits for the song's cue, with songs that give it late,
// past it, or not at all: a module with no playable order is refused at load, the
// position is always an order that exists, and no wait outlasts a minute of show time.
#include <gtest/gtest.h>

#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/picture.h"
#include "lowlevel/console.h"
#include "lowlevel/exit.h"
#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/scancodes.h"
#include "lowlevel/private/state.h"
#include "lowlevel/vga.h"
#include "music/music.h"
#include "scenes/cue_wait.h"
#include "scenes/pacing.h"
#include "scenes/scenes.h"
#include "show/driver_state.h"
#include "show/show.h"
#include "tests/test_support.h"
#include "tools/s3m/test_song.h"

namespace {

constexpr double CueWaitSeconds = 60;
constexpr double LogoFrameSeconds = LogoFrameRefreshes / RefreshHz;

std::vector<uint8_t> Write(const s3m::Module& song) { return s3m::WriteModule(song); }

// The test song's patterns under another order list.
std::vector<uint8_t> WithOrders(std::vector<uint8_t> orders) {
  s3m::Module song = s3m::TestSong(2, 16, 3, 125);
  song.orders = std::move(orders);
  return Write(song);
}

// libopenmpt's own time for the start of an order.
double OrderStartSeconds(const std::vector<uint8_t>& bytes, int order) {
  std::ostringstream log;
  openmpt::module module(bytes, log);
  return module.set_position_order_row(order, 0);
}

// Order 0 for 20 minutes: 64 rows of 254 ticks at tempo 33.
std::vector<uint8_t> TwentyMinuteFirstOrder() { return Write(s3m::TestSong(2, 64, 254, 33)); }

// Order 0 held by pattern delays: every row waits 15 rows more, 16 x 16 ticks at tempo 64.
std::vector<uint8_t> DelayedFirstOrder() {
  s3m::Module song = s3m::TestSong(2, 64, 16, 64);
  for (int row = 0; row < s3m::RowsPerPattern; ++row) song.patterns[0].at(row, 1) = {.effect = 'S', .param = 0xEF};
  return Write(song);
}

class CueWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshShow();
    headless::SetRecordAudio(false);
    headless::SetTimeLimit(1500);
    // Flat pictures small enough for the logo's record to follow the mosaic's.
    std::vector<uint8_t> flat = {0xFE, 0xFF, 0xFF, 255, 255, 0x05};
    flat.resize(flat.size() + 768, 20);
    scratch_.Write("data.dat", BuildArchive({{MosaicPictureOffset, flat}, {LogoPictureOffset, flat}}));
    InstallKeyboard();
    EnterGraphicsMode();
    Driver.graphics_mode = true;
  }
  void TearDown() override {
    if (module_) {
      MusicStop(module_);
      MusicFree(module_);
    }
    module_ = nullptr;
    MusicClose();
  }
  void Play(const std::vector<uint8_t>& bytes) {
    scratch_.Write("song.s3m", bytes);
    MusicSetDefaults();
    MusicUseSilentDevice();
    MusicInit();
    module_ = MusicLoad("song.s3m");
    MusicPlay(module_, 0);
  }
  static double NowSeconds() { return static_cast<double>(platform::NowNs()) / 1e9; }

  ScratchDirectory scratch_;
  MusicModule module_ = nullptr;
};

TEST(CueWaitLimit, IsAMinuteOfTimeStampUnits) {
  // 1,193,182 Hz / 256 = 4660.87 units a second.
  EXPECT_EQ(CueWaitLimitUnits, 279652);
  EXPECT_NEAR(CueWaitLimitUnits * 256.0 / 1193182, CueWaitSeconds, 1e-3);
}

// The 32-bit stamp wraps after 5.3 days (signed) and 10.7 days (unsigned) of show time; a
// wait that starts 45 s before either still ends a minute after its start: neither at once
// nor never.
TEST(CueWaitClock, EndsAMinuteAfterItsStartAcrossTheStampsWrap) {
  ResetShow();
  headless::SetTimeLimit(12 * 24 * 3600.0);
  const int64_t before_wrap = TimeStampUnitsPerMinute * 3 / 4;
  for (int64_t start_units : {int64_t{0}, (int64_t{1} << 31) - before_wrap, (int64_t{1} << 32) - before_wrap}) {
    SCOPED_TRACE(start_units);
    platform::WaitUntilNs(NsOfTimeStamp(start_units));
    const int64_t start_ns = platform::NowNs();
    CueWait wait;
    const struct {
      double seconds;
      bool over;
    } checks[] = {{0.5, false}, {30, false}, {59.5, false}, {60.5, true}, {90, true}};
    for (const auto& check : checks) {
      platform::WaitUntilNs(start_ns + static_cast<int64_t>(check.seconds * 1e9));
      EXPECT_EQ(wait.Over(), check.over) << check.seconds << " s in";
    }
  }
}

TEST_F(CueWaitTest, AModuleWithNoPlayableOrderIsRefusedAtLoad) {
  std::vector<uint8_t> missing_patterns = WithOrders({0, 1});
  missing_patterns[0x60] = 7;  // the song has two patterns
  missing_patterns[0x61] = 9;
  std::vector<uint8_t> one_past_the_last = WithOrders({0, 1});
  one_past_the_last[0x60] = one_past_the_last[0x61] = one_past_the_last[0x24];  // patterns 0 and 1 only
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"only the end marker", WithOrders({s3m::OrderEnd})},
      {"only a skip marker", WithOrders({s3m::OrderMarker})},
      {"skip markers, then the end", WithOrders({s3m::OrderMarker, s3m::OrderMarker, s3m::OrderMarker})},
      {"a pattern only after the end marker", WithOrders({s3m::OrderMarker, s3m::OrderEnd, 0})},
      {"orders naming patterns the module lacks", missing_patterns},
      {"orders naming the pattern one past the last", one_past_the_last},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MusicValidateS3m(c.bytes.data(), c.bytes.size()).error, "Invalid module file");
    scratch_.Write("song.s3m", c.bytes);
    ClearConsoleLog();
    std::optional<int> code;
    try {
      MusicLoad("song.s3m");
    } catch (const ShowExit& exit) {
      code = exit.code;
    }
    EXPECT_EQ(code, 0);
    ASSERT_EQ(ConsoleLog().size(), 1u);
    EXPECT_EQ(ConsoleLog().back(), "MIDAS Error: Invalid module file");
  }
  // A playable order anywhere before the end marker is enough.
  std::vector<uint8_t> one_missing = WithOrders({0, 1});
  one_missing[0x60] = 7;
  for (const std::vector<uint8_t>& bytes :
       {WithOrders({s3m::OrderMarker, 1}), WithOrders({0, s3m::OrderEnd, s3m::OrderMarker}), one_missing}) {
    EXPECT_TRUE(MusicValidateS3m(bytes.data(), bytes.size()).ok());
  }
}

// The whole show with music chosen: it ends at the load, in order, instead of holding
// the logo for ever.
TEST(CueWaitShow, ASongThatPlaysNothingEndsTheShowAtTheLoad) {
  ResetShow();
  headless::SetTimeLimit(60);
  ScratchDirectory scratch;
  for (const char* name : {"data.dat", "introtxt.txt"}) scratch.Write(name, ReadFileBytes(BuiltDataDirectory() / name));
  scratch.Write("lumbo(c).s3m", WithOrders({s3m::OrderEnd}));
  headless::TapKey(ScanCode::Digit1, 64 / RefreshHz + 0.05);  // "1 - Musics" once the menu has faded in
  EXPECT_EQ(ShowMain(), 0);
  ASSERT_FALSE(ConsoleLog().empty());
  EXPECT_EQ(ConsoleLog().back(), "MIDAS Error: Invalid module file");
  EXPECT_EQ(Vga.mode, VideoMode::Text);
  EXPECT_FALSE(headless::AudioOpen());
}

// Songs that load but make libopenmpt skip or jump around: every position the show sees
// is an entry of the order list, never the end marker or past it.
TEST_F(CueWaitTest, ThePositionIsAlwaysAnOrderOfTheList) {
  std::vector<uint8_t> missing_first = WithOrders({0, 1});
  missing_first[0x60] = 7;
  s3m::Module jump_past_end = s3m::TestSong(2, 16, 3, 125);
  jump_past_end.patterns[1].at(15, 1) = {.effect = 'B', .param = 9};
  s3m::Module jump_to_marker = s3m::TestSong(2, 16, 3, 125);
  jump_to_marker.orders = {0, 1, s3m::OrderMarker};
  jump_to_marker.patterns[1].at(15, 1) = {.effect = 'B', .param = 2};
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a skip marker first", WithOrders({s3m::OrderMarker, 0, 1})},
      {"skip markers last", WithOrders({0, 1, s3m::OrderMarker, s3m::OrderMarker})},
      {"a missing pattern first", missing_first},
      {"a jump past the end", Write(jump_past_end)},
      {"a jump to a trailing skip marker", Write(jump_to_marker)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t orders = static_cast<uint16_t>(c.bytes[0x20] | c.bytes[0x21] << 8);  // as written
    Play(c.bytes);
    for (int ms = 1; ms <= 3000; ++ms) {
      platform::WaitUntilNs(platform::NowNs() + 1'000'000);
      MusicGetInfo();
      ASSERT_LT(PlayInfo.position, orders) << "at " << ms << " ms";
      // Not the end marker: an entry of the list itself.
      ASSERT_NE(c.bytes[0x60 + PlayInfo.position], s3m::OrderEnd) << "at " << ms << " ms";
    }
    TearDown();
  }
}

struct LateCue {
  const char* name;
  std::vector<uint8_t> (*song)();
};
const LateCue LateCues[] = {
    {"a first order of 20 minutes", TwentyMinuteFirstOrder},
    {"a first order held by pattern delays", DelayedFirstOrder},
};

TEST_F(CueWaitTest, TheLogoEndsAMinuteAfterItsStartWhenTheSongIsSlowToLeaveOrderZero) {
  for (const LateCue& c : LateCues) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::vector<uint8_t> song = c.song();
    ASSERT_GT(OrderStartSeconds(song, 1), 5 * 60) << "the first order lasts over five minutes";
    Play(song);
    const double start_s = NowSeconds();
    LogoScene();
    // The frame after the minute counts as the first of the nine.
    const double waited_s = NowSeconds() - start_s;
    EXPECT_GT(waited_s, CueWaitSeconds + 8 * LogoFrameSeconds);
    EXPECT_LT(waited_s, CueWaitSeconds + 10 * LogoFrameSeconds);
    MusicGetInfo();
    EXPECT_EQ(PlayInfo.position, 0) << "the song had not given the cue";
    TearDown();
  }
}

TEST_F(CueWaitTest, TheMosaicHoldEndsAfterAMinuteWhenTheSongIsSlowToReachOrderTwo) {
  for (const LateCue& c : LateCues) {
    SCOPED_TRACE(c.name);
    SetUp();
    Play(c.song());
    MosaicScene();
    // The minute counts from the end of the steps, which take about a second.
    const double end_s = NowSeconds();
    EXPECT_GT(end_s, CueWaitSeconds + 0.5);
    EXPECT_LT(end_s, CueWaitSeconds + 3);
    EXPECT_EQ(PageOf(Screen), std::vector<uint8_t>(PageSize, 0));
    TearDown();
  }
}

// A song whose position passes over 2: the hold ends when the song is past it, not when
// the song next starts over.
TEST_F(CueWaitTest, TheMosaicHoldEndsWhenThePositionJumpsPastTwo) {
  // Orders of 32 rows at speed 3, tempo 125: 1.92 s each, well past the mosaic's steps.
  s3m::Module jump = s3m::TestSong(4, 32, 3, 125);
  jump.patterns[1].at(31, 1) = {.effect = 'B', .param = 3};
  s3m::Module skip = s3m::TestSong(3, 32, 3, 125);
  skip.orders = {0, 1, s3m::OrderMarker, 2};
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a jump from order 1 to order 3", Write(jump)},
      {"order 2 a skip marker", Write(skip)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const double order_three_s = OrderStartSeconds(c.bytes, 3);
    ASSERT_NEAR(order_three_s, 2 * 1.92, 0.01);
    Play(c.bytes);
    MosaicScene();
    // The position runs ahead of the virtual clock by up to one audio buffer.
    EXPECT_GT(NowSeconds(), order_three_s - 0.03);
    EXPECT_LT(NowSeconds(), order_three_s + 0.05);
    MusicGetInfo();
    EXPECT_EQ(PlayInfo.position, 3);
    EXPECT_EQ(PlayInfo.loops, 0);
    TearDown();
  }
}

}  // namespace
