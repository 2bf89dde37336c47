// The sound layer: module validation, the position it reports while playing (heard or
// on the silent device), the fallback when no device answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lowlevel/console.h"
#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "music/music.h"
#include "show/show.h"
#include "tests/test_support.h"
#include "tools/s3m/test_song.h"

namespace {

// Three orders of 16 rows at speed 3, tempo 125: 0.06 s a row, 0.96 s an order.
constexpr double OrderSeconds = 16 * 3 * 2.5 / 125;

std::vector<uint8_t> ThreeOrderSong() { return s3m::WriteModule(s3m::TestSong(3, 16, 3, 125)); }

class Music : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshShow();
    headless::SetTimeLimit(30);
    scratch_.Write("song.s3m", ThreeOrderSong());
  }
  void TearDown() override { Stop(); }
  // The song stopped and freed, the kit closed.
  void Stop() {
    if (module_) {
      MusicStop(module_);
      MusicFree(module_);
      module_ = nullptr;
    }
    MusicClose();
  }
  void Start(bool silent, const char* song = "song.s3m") {
    MusicSetDefaults();
    if (silent) MusicUseSilentDevice();
    MusicInit();
    module_ = MusicLoad(song);
    MusicPlay(module_, 0);
  }
  uint16_t PositionAt(double time_s) {
    platform::WaitUntilNs(static_cast<int64_t>(time_s * 1e9));
    MusicGetInfo();
    return PlayInfo.position;
  }
  // Every change of order and pass the show can see, by refresh, heard or silent, over a
  // whole pass and ten seconds into the next (at most `limit_s` of the song).
  std::vector<std::array<int64_t, 3>> Cues(bool silent, const std::string& song, int limit_s) {
    FreshShow();
    headless::SetTimeLimit(limit_s + 100);
    headless::SetRecordAudio(false);
    Start(silent, song.c_str());
    EXPECT_EQ(MusicSilent(), silent);
    std::vector<std::array<int64_t, 3>> changes;
    MusicPlayInfo last{};
    int64_t end = int64_t{limit_s} * 70;
    for (int64_t refresh = 0; refresh < end; ++refresh) {
      platform::WaitUntilNs(RefreshStartNs(refresh));
      MusicGetInfo();
      if (PlayInfo.position != last.position || PlayInfo.loops != last.loops) {
        changes.push_back({refresh, PlayInfo.position, PlayInfo.loops});
        if (PlayInfo.loops == 1 && last.loops == 0) end = std::min(end, refresh + 10 * 70);
      }
      last = PlayInfo;
    }
    Stop();
    return changes;
  }
  ScratchDirectory scratch_;
  MusicModule module_ = nullptr;
};

// Away from the order boundaries, by more than one audio buffer (11.6 ms).
struct PositionCase {
  double orders_in;
  uint16_t position;
  uint16_t loops;
};
const PositionCase Positions[] = {{0.02, 0, 0}, {0.5, 0, 0}, {1.5, 1, 0}, {2.5, 2, 0},
                                  {3.5, 0, 1},  {4.5, 1, 1}, {6.5, 0, 2}};

TEST_F(Music, SilentDeviceAdvancesAtTheSongsSpeedAndStartsOver) {
  Start(true);
  EXPECT_TRUE(MusicSilent());
  for (const PositionCase& c : Positions) {
    EXPECT_EQ(PositionAt(c.orders_in * OrderSeconds), c.position) << c.orders_in;
    EXPECT_EQ(PlayInfo.loops, c.loops) << c.orders_in;
  }
  // Nothing is heard on the silent device.
  const auto& audio = headless::RecordedAudio();
  ASSERT_GT(audio.size(), 44100u);
  EXPECT_TRUE(std::all_of(audio.begin(), audio.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(Music, HeardMusicReportsTheSamePositionsAndSounds) {
  Start(false);
  EXPECT_FALSE(MusicSilent());
  for (const PositionCase& c : Positions) EXPECT_EQ(PositionAt(c.orders_in * OrderSeconds), c.position) << c.orders_in;
  const auto& audio = headless::RecordedAudio();
  ASSERT_GT(audio.size(), 44100u);
  EXPECT_GT(*std::max_element(audio.begin(), audio.end()), 1000);
}

// A device that holds its sound back: a change of order or pass is reported one refresh
// before its first frame is heard (a picture drawn then is seen as it sounds), which is the
// device's latency after the callback mixed it. The first four changes, polled every
// 0.1 ms of virtual time, against the song's own time of each (an order every 0.96 s).
TEST_F(Music, HeardPositionWaitsForTheDevicesLatency) {
  constexpr double Rate = MusicDefaultMixRateHz;
  constexpr int BlockFrames = 512;  // the kit's callback block, headless
  constexpr int NoteFrames = 64;    // the heard position's grain
  constexpr int64_t PollNs = 100'000;
  const struct {
    const char* what;
    int latency_frames;
  } cases[] = {
      {"no latency: the mixer's own position, up to a block early", 0},
      {"PipeWire's period", 1024},
      {"a block of 2048 (SDL's disk driver, PulseAudio)", 2048},
      {"longer than an order: nothing heard yet as the mixer reaches order 1", 44100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshShow();
    headless::SetTimeLimit(10);
    headless::SetRecordAudio(false);
    headless::SetAudioLatencyFrames(c.latency_frames);
    Start(false);
    ASSERT_FALSE(MusicSilent());
    ASSERT_EQ(platform::NowNs(), 0) << "the song's time counts from the first block, rendered now";
    struct Change {
      int64_t at_ns;
      MusicPlayInfo info;
    };
    std::vector<Change> changes;
    MusicPlayInfo last{};
    for (int64_t t = 0; t < 5'000'000'000; t += PollNs) {
      platform::WaitUntilNs(t);
      MusicGetInfo();
      if (PlayInfo.position != last.position || PlayInfo.loops != last.loops) changes.push_back({t, PlayInfo});
      last = PlayInfo;
    }
    Stop();
    const double earliest_s = c.latency_frames > 0 ? (c.latency_frames - Rate / RefreshHz) / Rate : -BlockFrames / Rate;
    const double latest_s = (c.latency_frames > 0 ? earliest_s + NoteFrames / Rate : 0) + PollNs / 1e9;
    ASSERT_GE(changes.size(), 4u);
    for (int k = 1; k <= 4; ++k) {
      const Change& change = changes[static_cast<size_t>(k - 1)];
      EXPECT_EQ(change.info.position, k % 3) << "change " << k;
      EXPECT_EQ(change.info.loops, k / 3) << "change " << k;
      const double after_s = static_cast<double>(change.at_ns) / 1e9 - k * OrderSeconds;
      EXPECT_GE(after_s, earliest_s - 1 / Rate) << "change " << k;
      EXPECT_LE(after_s, latest_s + 1 / Rate) << "change " << k;
    }
  }
}

// The silent device does not mix what nobody hears; the show's own song still reaches
// every order and every pass on the same refresh as when it is heard, over a whole pass
// and the start of the next.
TEST_F(Music, SilentDeviceCuesLandOnTheSameRefreshesAsHeard) {
  const std::string song = (BuiltDataDirectory() / "lumbo(c).s3m").string();
  const auto heard = Cues(false, song, 300);
  const auto silent = Cues(true, song, 300);
  ASSERT_GT(heard.size(), 10u);
  EXPECT_EQ(heard.back()[2], 1);  // the next pass began
  EXPECT_EQ(silent, heard);
}

// A song that changes tempo where the silent mix's low rate no longer divides a tick
// evenly (132, whose tick suits a fifth of the rate, to 125 at order 1): the silent
// device goes on at the full rate and every change still lands on the heard refresh.
TEST_F(Music, SilentDeviceCuesFollowATempoChange) {
  s3m::Module module = s3m::TestSong(8, 64, 3, 132);
  ASSERT_FALSE(module.patterns[1].rows[0].empty());
  module.patterns[1].rows[0][0].effect = 'T';
  module.patterns[1].rows[0][0].param = 125;
  scratch_.Write("tempo.s3m", s3m::WriteModule(module));
  const auto heard = Cues(false, "tempo.s3m", 60);
  const auto silent = Cues(true, "tempo.s3m", 60);
  ASSERT_GT(heard.size(), 8u);
  EXPECT_EQ(heard.back()[2], 1);
  EXPECT_EQ(silent, heard);
}

TEST_F(Music, NoAudioDeviceFallsBackToTheSilentDevice) {
  headless::SetAudioDeviceAvailable(false);
  Start(false);
  EXPECT_TRUE(MusicSilent());
  EXPECT_EQ(PositionAt(1.5 * OrderSeconds), 1);
}

// The console keeps its lines as they are; the reason for a silent show goes to stderr,
// only when music was chosen and no device opened.
TEST_F(Music, ChosenMusicWithoutADeviceSaysOnStderrThatTheShowPlaysSilent) {
  const struct {
    const char* name;
    bool silent_chosen;
    bool device;
    const char* line;
  } cases[] = {
      {"music, no device", false, false, "No sound device could be opened: the show plays silent.\n"},
      {"music, a device", false, true, ""},
      {"silent chosen, no device", true, false, ""},
      {"silent chosen, a device", true, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    headless::SetAudioDeviceAvailable(c.device);
    const std::vector<std::string> console = ConsoleLog();
    ::testing::internal::CaptureStderr();
    Start(c.silent_chosen);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(ConsoleLog(), console);
    EXPECT_EQ(MusicSilent(), c.silent_chosen || !c.device);
    MusicStop(module_);
    MusicFree(module_);
    module_ = nullptr;
    MusicClose();
  }
}

TEST_F(Music, PositionIsZeroUntilPlayAndAfterStop) {
  MusicSetDefaults();
  MusicInit();
  module_ = MusicLoad("song.s3m");
  EXPECT_EQ(PositionAt(1.5 * OrderSeconds), 0);  // loaded, not playing
  MusicPlay(module_, 0);
  EXPECT_EQ(PositionAt(3.0 * OrderSeconds), 1);  // counted from the play
  MusicStop(module_);
  MusicGetInfo();
  EXPECT_EQ(PlayInfo.position, 0);
  MusicFree(module_);
  module_ = nullptr;
}

TEST_F(Music, LoopCountHoldsAtItsLargestValue) {
  // One row at speed 1, tempo 255: a pass lasts 9.8 ms, so 65535 passes take 643 s.
  scratch_.Write("song.s3m", s3m::WriteModule(s3m::TestSong(1, 1, 1, 255)));
  headless::SetRecordAudio(false);
  headless::SetTimeLimit(800);
  Start(true);
  PositionAt(700);
  EXPECT_EQ(PlayInfo.loops, 65535);
}

std::vector<uint8_t> With(std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> patch) {
  std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<long>(at));
  return bytes;
}

TEST(MusicValidate, AcceptsOurModulesAndRefusesDamagedOnes) {
  const std::vector<uint8_t> good = ThreeOrderSong();
  ASSERT_TRUE(MusicValidateS3m(good.data(), good.size()).ok());

  // A MOD's header: a title, sample headers, and "M.K." at 1080; no "SCRM".
  std::vector<uint8_t> mod(2000, 0);
  std::memcpy(mod.data() + 1080, "M.K.", 4);
  const size_t instrument_pointers = 0x60 + good[0x20];
  const size_t pattern_pointers = instrument_pointers + 2 * good[0x22];
  const size_t first_pattern =
      16 * size_t{static_cast<uint16_t>(good[pattern_pointers] | good[pattern_pointers + 1] << 8)};
  ASSERT_GT(first_pattern, 0u);
  // The last pattern's packed length, one byte more than the file holds.
  const size_t last_pointer = pattern_pointers + 2 * (good[0x24] - 1u);
  const size_t last_pattern = 16 * size_t{static_cast<uint16_t>(good[last_pointer] | good[last_pointer + 1] << 8)};
  ASSERT_GT(last_pattern, 0u);
  const auto one_past = static_cast<uint16_t>(good.size() - last_pattern + 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"mod renamed", mod},
      {"no signature", With(good, 0x2C, {'S', 'C', 'R', 'N'})},
      {"not type 16", With(good, 0x1D, {17})},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 0x50)},
      {"cut at 200 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 200)},
      {"cut before the sample ends", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"instrument pointer past the end", With(good, instrument_pointers, {0xFF, 0xFF})},
      {"order count past the end", With(good, 0x20, {0xFF, 0x7F})},
      {"a pattern's length past the end", With(good, first_pattern, {0xFF, 0xFF})},
      {"the last pattern's length one byte past the end",
       With(good, last_pattern, {static_cast<uint8_t>(one_past), static_cast<uint8_t>(one_past >> 8)})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MusicValidateS3m(c.bytes.data(), c.bytes.size()).error, "Invalid module file") << c.name;
  }
}

// Whatever order libopenmpt reports, the show sees an entry of the list.
TEST(MusicOrderIndex, IsAlwaysAnEntryOfTheOrderList) {
  const struct {
    int32_t reported;
    int orders;
    uint16_t position;
  } cases[] = {
      {0, 3, 0}, {2, 3, 2},     {3, 3, 2},  // one past the end, while nothing is left to play
      {4, 3, 2}, {65535, 3, 2}, {-1, 3, 0}, {INT32_MIN, 3, 0}, {0, 0, 0}, {5, 0, 0}, {255, 256, 255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MusicOrderIndex(c.reported, c.orders), c.position) << c.reported << " of " << c.orders;
  }
}

}  // namespace
