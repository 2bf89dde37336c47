// The synthesized instruments: loops that close without a click, pitched ones that sound
// middle C at Note(4, 0) from the rates a 1995 sample had, drums that are what they say,
// one-shots cut down to what rings and ending in silence, each with its DOS file name.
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

// The correlation of the signal with itself a fractional number of samples later, the
// later copy read between samples.
double CorrelationAt(const std::vector<int8_t>& pcm, size_t begin, size_t end, double lag) {
  size_t whole = static_cast<size_t>(lag);
  double part = lag - static_cast<double>(whole);
  double xy = 0, xx = 0, yy = 0;
  for (size_t i = begin; i + whole + 1 < end; ++i) {
    double y = (1 - part) * pcm[i + whole] + part * pcm[i + whole + 1];
    xy += pcm[i] * y;
    xx += pcm[i] * pcm[i];
    yy += y * y;
  }
  return xy / std::sqrt(xx * yy);
}

// The pitch of a looped sample played at its c2spd: the lag, near `guess`, where it
// best matches itself, refined between samples.
double PitchHz(const Instrument& in, size_t begin, size_t end, double guess_samples) {
  double best_lag = guess_samples, best = -2;
  for (double lag = guess_samples * 0.9; lag <= guess_samples * 1.1; lag += 0.01) {
    double c = CorrelationAt(in.pcm, begin, end, lag);
    if (c > best) {
      best = c;
      best_lag = lag;
    }
  }
  return in.c2_speed_hz / best_lag;
}

double Cents(double hz, double reference_hz) { return 1200 * std::log2(hz / reference_hz); }

TEST(Instruments, PitchedVoicesHoldMiddleCAtTheirC2Speed) {
  std::vector<Named> pitched(std::begin(Looping), std::end(Looping));
  pitched.push_back({"pluck", s3m::Pluck});
  for (const Named& n : pitched) {
    SCOPED_TRACE(n.name);
    Instrument in = n.make();
    EXPECT_GE(in.c2_speed_hz, 8000u);
    EXPECT_LE(in.c2_speed_hz, 22100u) << "a rate of the time";
    size_t begin = in.loop ? in.loop_begin : 0, end = in.loop ? in.loop_end : std::min<size_t>(4000, in.pcm.size());
    double period = in.c2_speed_hz / s3m::MiddleCHz;
    EXPECT_NEAR(Cents(PitchHz(in, begin, end, period), s3m::MiddleCHz), 0, 10);
    double whole = CorrelationAt(in.pcm, begin, end, period);
    double half = CorrelationAt(in.pcm, begin, end, period / 2);
    EXPECT_GT(whole, in.loop ? 0.9 : 0.8);
    EXPECT_GT(whole, half + 0.5) << "an octave up would repeat at half the period";
  }
  // The chip loops one period exactly: the loop is the pitch.
  Instrument chip = s3m::Chip();
  ASSERT_TRUE(chip.loop);
  size_t period = chip.loop_end - chip.loop_begin;
  EXPECT_NEAR(Cents(static_cast<double>(chip.c2_speed_hz) / static_cast<double>(period), s3m::MiddleCHz), 0, 10);
  EXPECT_EQ(chip.loop_end, chip.pcm.size());
  EXPECT_EQ(chip.pcm[chip.loop_begin], chip.pcm[chip.loop_begin - period]);
  long sum = 0;
  for (size_t i = chip.loop_begin; i < chip.loop_end; ++i) sum += chip.pcm[i];
  EXPECT_LE(std::abs(sum), static_cast<long>(period)) << "no DC to thump at each note";
}

// Sampled and tuned by hand: no two rates alike among the pitched voices, none a round
// one, loops of odd lengths found by ear rather than powers of two.
TEST(Instruments, TunedByEarAndLoopedWhereTheEarFoundTheSeam) {
  std::set<uint32_t> rates;
  for (const Named& n : Looping) {
    SCOPED_TRACE(n.name);
    Instrument in = n.make();
    EXPECT_EQ((in.loop_end - in.loop_begin) % 2, 1u) << "an odd loop length";
    rates.insert(in.c2_speed_hz);
    for (uint32_t round : {8363u, 11025u, 16726u, 22050u, 33488u, 44100u}) EXPECT_NE(in.c2_speed_hz, round);
  }
  EXPECT_EQ(rates.size(), std::size(Looping));
}

// The crash and the clap are the gritty ones: a quarter of the CD rate, few levels.
TEST(Instruments, TheGrittyDrumsHaveFewLevelsAtALowRate) {
  for (const Named& n : {Named{"crash", s3m::Crash}, Named{"clap", s3m::Clap}}) {
    SCOPED_TRACE(n.name);
    Instrument in = n.make();
    EXPECT_EQ(in.c2_speed_hz, 11025u);
    std::set<int> levels(in.pcm.begin(), in.pcm.end());
    EXPECT_LE(levels.size(), 64u);
  }
  EXPECT_GT(s3m::Crash().pcm.size(), 11025u) << "the crash rings for over a second";
}

// Every sample as it was loaded from disk: an 8.3 upper-case name, each its own.
TEST(Instruments, CarryTheirDosFileNames) {
  std::set<std::string> names;
  for (const auto& list : {std::vector<Named>(std::begin(Looping), std::end(Looping)),
                           std::vector<Named>(std::begin(OneShots), std::end(OneShots))}) {
    for (const Named& n : list) {
      std::string file = n.make().file_name;
      EXPECT_EQ(file.substr(file.size() - 4), ".SMP") << n.name;
      names.insert(file);
    }
  }
  names.insert(s3m::Chip().file_name);
  EXPECT_EQ(names.size(), std::size(Looping) + std::size(OneShots) + 1);
  EXPECT_TRUE(names.count("KICK.SMP"));
}

TEST(Instruments, OneShotsEndInSilenceAndStartWithoutAJump) {
  for (const Named& n : OneShots) {
    SCOPED_TRACE(n.name);
    Instrument in = n.make();
    EXPECT_FALSE(in.loop);
    EXPECT_LE(std::abs(int{in.pcm.back()}), 1);
    EXPECT_LE(std::abs(int{in.pcm.front()}), 2);
    // Cut down to what rings: the last tenth of a second that the fade leaves is not
    // digital silence (a tail of zeros is a program's tell, not a sampler's).
    size_t tail = std::min<size_t>(in.c2_speed_hz / 10, in.pcm.size() / 4);
    size_t zeros = 0;
    for (size_t i = in.pcm.size() - tail; i < in.pcm.size(); ++i) zeros += in.pcm[i] == 0;
    EXPECT_LT(zeros, tail / 2) << "of the last " << tail << " samples";
  }
}

TEST(Instruments, DrumsGoFromLowToHigh) {
  Instrument kick = s3m::Kick(), snare = s3m::Snare(), hat = s3m::ClosedHat(), open = s3m::OpenHat();
  for (const Instrument* d : {&kick, &snare, &hat, &open}) {
    EXPECT_GE(d->c2_speed_hz, 8000u);
    EXPECT_LE(d->c2_speed_hz, 22100u) << "a rate of the time";
  }
  double k = MeanFrequencyHz(kick), s = MeanFrequencyHz(snare), h = MeanFrequencyHz(hat);
  // After its click, a kick is its thump.
  Instrument body{.pcm = std::vector<int8_t>(kick.pcm.begin() + kick.c2_speed_hz / 100, kick.pcm.end()),
                  .c2_speed_hz = kick.c2_speed_hz};
  EXPECT_LT(MeanFrequencyHz(body), 200) << "a kick thumps below 160 Hz";
  EXPECT_LT(k * 4, s);
  EXPECT_LT(s * 1.5, h);
  EXPECT_GT(h, 6000) << "a hat sizzles above 6 kHz";
  EXPECT_GT(open.pcm.size(), 3 * hat.pcm.size()) << "the open hat rings on";
  // A 909's kick has its click: its first 5 ms carry the highs a pure sine has not.
  Instrument click{.pcm = std::vector<int8_t>(kick.pcm.begin(), kick.pcm.begin() + kick.c2_speed_hz / 200),
                   .c2_speed_hz = kick.c2_speed_hz};
  EXPECT_GT(MeanFrequencyHz(click), 1000);
}

}  // namespace
