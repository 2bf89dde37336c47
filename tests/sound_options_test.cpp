// The listener's sound settings reach libopenmpt and the device: gain, stereo separation,
// interpolation, the mix rate, and the mute that silences the output within one buffer
// while the song plays on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "lowlevel/headless.h"
#include "lowlevel/platform.h"
#include "music/music.h"
#include "tests/test_support.h"
#include "tools/s3m/test_song.h"

namespace {

constexpr int BufferFrames = 512;  // the sound kit's block

struct Render {
  std::vector<int16_t> samples;     // interleaved stereo
  std::vector<uint16_t> positions;  // sampled every ProbeS
};

constexpr double ProbeS = 0.1;

// The song played from the start for `seconds` on the headless device with these settings;
// `during` runs at each probe with the probe's time.
template <typename During>
Render Play(const std::string& song, const MusicSoundOptions& options, double seconds, During during) {
  FreshShow();
  headless::SetTimeLimit(seconds + 10);
  MusicSetSoundOptions(options);
  MusicSetDefaults();
  MusicInit();
  MusicModule module = MusicLoad(song.c_str());
  MusicPlay(module, 0);
  Render render;
  for (int i = 1; i * ProbeS <= seconds + 1e-9; ++i) {
    platform::WaitUntilNs(static_cast<int64_t>(std::llround(i * ProbeS * 1e9)));
    MusicGetInfo();
    render.positions.push_back(PlayInfo.position);
    during(i * ProbeS);
  }
  render.samples = headless::RecordedAudio();
  MusicStop(module);
  MusicFree(module);
  MusicClose();
  return render;
}

Render Play(const std::string& song, const MusicSoundOptions& options, double seconds) {
  return Play(song, options, seconds, [](double) {});
}

std::string ShowSong() { return (BuiltDataDirectory() / "lumbo(c).s3m").string(); }

int Peak(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(int{s}));
  return peak;
}

size_t DifferingStereoFrames(const std::vector<int16_t>& samples) {
  size_t differing = 0;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) differing += samples[i] != samples[i + 1];
  return differing;
}

constexpr double SongSeconds = 8;

TEST(SoundOptions, SeparationZeroIsMonoAndTheDefaultIsNot) {
  const Render stereo = Play(ShowSong(), {}, SongSeconds);
  MusicSoundOptions mono_options;
  mono_options.stereo_separation_percent = 0;
  const Render mono = Play(ShowSong(), mono_options, SongSeconds);
  ASSERT_EQ(mono.samples.size(), stereo.samples.size());
  EXPECT_GT(Peak(mono.samples), 1000) << "heard, not silent";
  EXPECT_EQ(DifferingStereoFrames(mono.samples), 0u) << "left and right alike in every frame";
  EXPECT_GT(DifferingStereoFrames(stereo.samples), stereo.samples.size() / 4) << "the song itself is stereo";
  MusicSoundOptions wide_options;
  wide_options.stereo_separation_percent = 200;
  EXPECT_NE(Play(ShowSong(), wide_options, SongSeconds).samples, stereo.samples);
}

TEST(SoundOptions, MinusSixDecibelsHalvesThePeak) {
  const Render plain = Play(ShowSong(), {}, SongSeconds);
  MusicSoundOptions softer;
  softer.gain_millibel = -600;
  const Render quiet = Play(ShowSong(), softer, SongSeconds);
  const int plain_peak = Peak(plain.samples), quiet_peak = Peak(quiet.samples);
  ASSERT_LT(plain_peak, 32767) << "a clipped peak would say nothing of the gain";
  const double ratio = static_cast<double>(quiet_peak) / plain_peak;
  EXPECT_NEAR(ratio, std::pow(10.0, -6.0 / 20), 0.02) << plain_peak << " -> " << quiet_peak;
}

TEST(SoundOptions, EachInterpolationSoundsDifferent) {
  const int taps[] = {0, 1, 2, 4};
  std::vector<std::vector<int16_t>> renders;
  for (int t : taps) {
    MusicSoundOptions options;
    options.interpolation_taps = t;
    renders.push_back(Play(ShowSong(), options, 3).samples);
  }
  for (size_t a = 0; a < renders.size(); ++a) {
    for (size_t b = a + 1; b < renders.size(); ++b) {
      EXPECT_NE(renders[a], renders[b]) << "taps " << taps[a] << " and " << taps[b];
    }
  }
}

TEST(SoundOptions, DefaultsRenderWhatNoSettingsRender) {
  // The defaults set explicitly are libopenmpt's own: the show sounds as it always did.
  const Render plain = Play(ShowSong(), {}, 3);
  FreshShow();  // no MusicSetSoundOptions at all
  headless::SetTimeLimit(20);
  MusicSetDefaults();
  MusicInit();
  MusicModule module = MusicLoad(ShowSong().c_str());
  MusicPlay(module, 0);
  for (int i = 1; i <= 30; ++i) platform::WaitUntilNs(static_cast<int64_t>(std::llround(i * ProbeS * 1e9)));
  std::vector<int16_t> untouched = headless::RecordedAudio();
  MusicStop(module);
  MusicFree(module);
  MusicClose();
  EXPECT_EQ(plain.samples, untouched);
}

// Three orders of 16 rows at speed 3, tempo 125: 0.96 s an order.
constexpr double OrderSeconds = 16 * 3 * 2.5 / 125;

class SoundOptionsSong : public ::testing::Test {
 protected:
  void SetUp() override { scratch_.Write("song.s3m", s3m::WriteModule(s3m::TestSong(3, 16, 3, 125))); }
  ScratchDirectory scratch_;
};

TEST_F(SoundOptionsSong, RateSetsFramesASecondAndTheSongKeepsItsSpeed) {
  for (int rate : {44100, 48000}) {
    SCOPED_TRACE(rate);
    MusicSoundOptions options;
    options.rate_hz = rate;
    // 11 s, 11.46 orders: in order 2 on the fourth pass. A song mixed at one rate and
    // played at the other would be 9 % off and in order 0 of the fifth.
    const double seconds = 11.0;
    ASSERT_NEAR(std::fmod(seconds / OrderSeconds, 3), 2.46, 0.01);
    const Render render = Play("song.s3m", options, seconds);
    const double frames = static_cast<double>(render.samples.size() / 2);
    EXPECT_NEAR(frames, seconds * rate, BufferFrames);
    EXPECT_EQ(render.positions.back(), 2);
    EXPECT_GT(Peak(render.samples), 1000);
  }
}

TEST_F(SoundOptionsSong, MuteSilencesWithinOneBufferWhileTheSongPlaysOn) {
  const double mute_at = 1.0, unmute_at = 2.5, end = 4.0;
  const Render heard = Play("song.s3m", {}, end);
  bool muted_during = false;
  const Render muted = Play("song.s3m", {}, end, [&](double t) {
    if (std::abs(t - mute_at) < 1e-6) platform::SetAudioMuted(true);
    if (std::abs(t - unmute_at) < 1e-6) platform::SetAudioMuted(false);
    if (t > mute_at + 1e-6 && t < unmute_at - 1e-6) muted_during = muted_during || platform::AudioMuted();
  });
  EXPECT_TRUE(muted_during);
  ASSERT_EQ(muted.samples.size(), heard.samples.size());
  auto frame = [](double t) { return static_cast<size_t>(t * 44100); };
  const auto begin = muted.samples.begin();
  // Heard up to the mute, silent from one buffer after it to the unmute, then the song
  // again exactly where it would have been.
  EXPECT_TRUE(std::equal(begin, begin + 2 * static_cast<long>(frame(mute_at)), heard.samples.begin()));
  const size_t silent_from = frame(mute_at) + BufferFrames, silent_to = frame(unmute_at);
  EXPECT_TRUE(std::all_of(begin + 2 * static_cast<long>(silent_from), begin + 2 * static_cast<long>(silent_to),
                          [](int16_t s) { return s == 0; }));
  const std::vector<int16_t> heard_then(heard.samples.begin() + 2 * static_cast<long>(silent_from),
                                        heard.samples.begin() + 2 * static_cast<long>(silent_to));
  EXPECT_GT(Peak(heard_then), 1000) << "the song sounds in that stretch when not muted";
  const size_t back_from = frame(unmute_at) + BufferFrames;
  EXPECT_TRUE(std::equal(begin + 2 * static_cast<long>(back_from), muted.samples.end(),
                         heard.samples.begin() + 2 * static_cast<long>(back_from)));
  EXPECT_GT(Peak(std::vector<int16_t>(begin + 2 * static_cast<long>(back_from), muted.samples.end())), 1000);
  // The position the scenes follow moved on through the silence as it did when heard.
  EXPECT_EQ(muted.positions, heard.positions);
  EXPECT_NE(heard.positions[static_cast<size_t>(mute_at / ProbeS)],
            heard.positions[static_cast<size_t>(unmute_at / ProbeS) - 1]);
}

TEST_F(SoundOptionsSong, MuteOptionSilencesFromTheStart) {
  MusicSoundOptions options;
  options.muted = true;
  const Render render = Play("song.s3m", options, 2);
  EXPECT_TRUE(platform::AudioMuted());
  EXPECT_EQ(Peak(render.samples), 0);
  EXPECT_EQ(render.positions.back(), 2);
  FreshShow();
  EXPECT_FALSE(platform::AudioMuted()) << "a fresh run starts heard";
}

}  // namespace
