// The synthesized instruments: loops that close without a click, pitched ones that sound
// middle C at Note(4, 0), drums that are what they say, one-shots that end in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "tools/s3m/instruments.h"

namespace {

using s3m::Instrument;

struct Named {
  const char* name;
  Instrument (*make)();
};
const Named Looping[] = {{"bass", s3m::Bass}, {"pad", s3m::Pad}, {"lead", s3m::Lead}};
const Named OneShots[] = {{"kick", s3m::Kick},        {"snare", s3m::Snare}, {"closed hat", s3m::ClosedHat},
                          {"open hat", s3m::OpenHat}, {"pluck", s3m::Pluck}, {"crash", s3m::Crash},
                          {"clap", s3m::Clap}};

int Step(const std::vector<int8_t>& pcm, size_t from, size_t to) { return std::abs(pcm[to] - pcm[from]); }

// Normalised correlation of the signal with itself `lag` samples later.
double Correlation(const std::vector<int8_t>& pcm, size_t begin, size_t end, size_t lag) {
  double xy = 0, xx = 0, yy = 0;
  for (size_t i = begin; i + lag < end; ++i) {
    xy += pcm[i] * pcm[i + lag];
    xx += pcm[i] * pcm[i];
    yy += pcm[i + lag] * pcm[i + lag];
  }
  return xy / std::sqrt(xx * yy);
}

// The energy-weighted mean frequency: sqrt(sum of squared differences / sum of
// squares) is 2 pi f / rate for a sine of f, and weighs every part of a sound by its level.
double MeanFrequencyHz(const Instrument& in) {
  double dd = 0, xx = 0;
  for (size_t i = 1; i < in.pcm.size(); ++i) {
    double d = in.pcm[i] - in.pcm[i - 1];
    dd += d * d;
    xx += static_cast<double>(in.pcm[i]) * in.pcm[i];
  }
  return std::sqrt(dd / xx) * in.c2_speed_hz / (2 * 3.14159265358979);
}

TEST(Instruments, UseTheFullEightBitsAndAreTheSameEveryTime) {
  for (const auto& list : {std::vector<Named>(std::begin(Looping), std::end(Looping)),
                           std::vector<Named>(std::begin(OneShots), std::end(OneShots))}) {
    for (const Named& n : list) {
      Instrument in = n.make();
      EXPECT_EQ(in.name, n.name);
      ASSERT_FALSE(in.pcm.empty()) << n.name;
      EXPECT_LE(in.pcm.size(), 64000u) << n.name << ": ST3's longest sample";
      int peak = 0;
      for (int8_t v : in.pcm) peak = std::max(peak, std::abs(int{v}));
      EXPECT_GE(peak, 120) << n.name;
      EXPECT_EQ(n.make().pcm, in.pcm) << n.name;
    }
  }
}

TEST(Instruments, SustainedVoicesLoopWithoutAClick) {
  for (const Named& n : Looping) {
    SCOPED_TRACE(n.name);
    Instrument in = n.make();
    ASSERT_TRUE(in.loop);
    ASSERT_EQ(in.loop_end, in.pcm.size());
    ASSERT_LT(in.loop_begin + 1000, in.loop_end);
    // The step from the loop's last sample back to its first is no larger than any step
    // the waveform makes inside the loop, and it keeps the waveform's slope.
    int largest = 0, largest_bend = 0;
    for (size_t i = in.loop_begin + 1; i + 1 < in.loop_end; ++i) {
      largest = std::max(largest, Step(in.pcm, i, i + 1));
      largest_bend = std::max(largest_bend, std::abs(in.pcm[i + 1] - 2 * in.pcm[i] + in.pcm[i - 1]));
    }
    size_t b = in.loop_begin, e = in.loop_end;
    EXPECT_LE(Step(in.pcm, e - 1, b), largest);
    EXPECT_LE(std::abs(in.pcm[b] - 2 * in.pcm[e - 1] + in.pcm[e - 2]), largest_bend);
    EXPECT_LE(std::abs(in.pcm[b + 1] - 2 * in.pcm[b] + in.pcm[e - 1]), largest_bend);
  }
}

TEST(Instruments, PitchedVoicesHoldMiddleCAtTheirC2Speed) {
  const size_t period = s3m::PitchedPeriodSamples;
  EXPECT_NEAR(static_cast<double>(s3m::PitchedC2SpeedHz) / period, 261.63, 0.05);
  for (const Named& n : Looping) {
    SCOPED_TRACE(n.name);
    Instrument in = n.make();
    EXPECT_EQ(in.c2_speed_hz, s3m::PitchedC2SpeedHz);
    double whole = Correlation(in.pcm, in.loop_begin, in.loop_end, period);
    double half = Correlation(in.pcm, in.loop_begin, in.loop_end, period / 2);
    EXPECT_GT(whole, 0.9);
    EXPECT_GT(whole, half + 0.5) << "an octave up would repeat at half the period";
  }
  Instrument pluck = s3m::Pluck();
  EXPECT_EQ(pluck.c2_speed_hz, s3m::PitchedC2SpeedHz);
  EXPECT_GT(Correlation(pluck.pcm, 0, 4000, period), 0.8);
  // The chip loops one period exactly: the loop is the pitch.
  Instrument chip = s3m::Chip();
  EXPECT_EQ(chip.c2_speed_hz, s3m::PitchedC2SpeedHz);
  ASSERT_TRUE(chip.loop);
  EXPECT_EQ(chip.loop_end - chip.loop_begin, period);
  EXPECT_EQ(chip.loop_end, chip.pcm.size());
  EXPECT_EQ(chip.pcm[chip.loop_begin], chip.pcm[chip.loop_begin - period]);
  long sum = 0;
  for (size_t i = chip.loop_begin; i < chip.loop_end; ++i) sum += chip.pcm[i];
  EXPECT_LE(std::abs(sum), static_cast<long>(period)) << "no DC to thump at each note";
}

// The crash and the clap are the gritty ones: a quarter of the CD rate, few levels.
TEST(Instruments, TheGrittyDrumsHaveFewLevelsAtALowRate) {
  for (const Named& n : {Named{"crash", s3m::Crash}, Named{"clap", s3m::Clap}}) {
    SCOPED_TRACE(n.name);
    Instrument in = n.make();
    EXPECT_EQ(in.c2_speed_hz, s3m::GrittyDrumC2SpeedHz);
    std::set<int> levels(in.pcm.begin(), in.pcm.end());
    EXPECT_LE(levels.size(), 64u);
  }
  EXPECT_GT(s3m::Crash().pcm.size(), s3m::GrittyDrumC2SpeedHz) << "the crash rings for over a second";
}

TEST(Instruments, OneShotsEndInSilenceAndStartWithoutAJump) {
  for (const Named& n : OneShots) {
    SCOPED_TRACE(n.name);
    Instrument in = n.make();
    EXPECT_FALSE(in.loop);
    EXPECT_LE(std::abs(int{in.pcm.back()}), 1);
    EXPECT_LE(std::abs(int{in.pcm.front()}), 2);
  }
}

TEST(Instruments, DrumsGoFromLowToHigh) {
  Instrument kick = s3m::Kick(), snare = s3m::Snare(), hat = s3m::ClosedHat(), open = s3m::OpenHat();
  for (const Instrument* d : {&kick, &snare, &hat, &open}) EXPECT_EQ(d->c2_speed_hz, s3m::DrumC2SpeedHz);
  double k = MeanFrequencyHz(kick), s = MeanFrequencyHz(snare), h = MeanFrequencyHz(hat);
  EXPECT_LT(k, 200) << "a kick thumps below 160 Hz";
  EXPECT_LT(k * 4, s);
  EXPECT_LT(s * 2, h);
  EXPECT_GT(h, 7000) << "a hat sizzles above 7 kHz";
  EXPECT_GT(open.pcm.size(), 3 * hat.pcm.size()) << "the open hat rings on";
}

}  // namespace
