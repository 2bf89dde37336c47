// The sound tests' measure: a recording of a made-up song against that song, with the
// faults a sound path can add.
#include "tests/sound_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using sound_match::Sound;
constexpr int Rate = sound_match::RateHz;

// Three seconds of notes that change every 50 ms (a tone and its fifth, panned), with
// 20 ms of silence of its own at 2 s.
Sound MadeUpSong() {
  Sound song;
  uint32_t seed = 12345;
  double pitch = 220;
  for (int f = 0; f < 3 * Rate; ++f) {
    if (f % (Rate / 20) == 0) {
      seed = seed * 1103515245 + 12345;
      pitch = 110 + (seed >> 16) % 800;
    }
    double t = static_cast<double>(f) / Rate;
    bool rest = f >= 2 * Rate && f < 2 * Rate + Rate / 50;
    double left = rest ? 0 : 8000 * std::sin(2 * M_PI * pitch * t);
    double right = rest ? 0 : 6000 * std::sin(2 * M_PI * pitch * 1.5 * t);
    song.push_back(static_cast<int16_t>(left));
    song.push_back(static_cast<int16_t>(right));
  }
  return song;
}

Sound Silence(int frames) { return Sound(2 * static_cast<size_t>(frames), 0); }

Sound Join(const std::vector<Sound>& parts) {
  Sound all;
  for (const Sound& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Sound Frames(const Sound& sound, int from, int to) { return Sound(sound.begin() + 2 * from, sound.begin() + 2 * to); }

struct Case {
  std::string name;
  Sound recording;
  bool passes;
  size_t gaps;  // at least: after a shift, the song's own rest falls where the render sounds
  long drift;
};

TEST(SoundMatch, FindsTheFaultsOfASoundPath) {
  const Sound song = MadeUpSong();
  const int lead = Rate / 3;    // the recording starts before the song
  const int at = Rate * 3 / 2;  // where a fault comes
  const std::vector<Case> cases = {
      {"the song as it is", Join({Silence(lead), song}), true, 0, 0},
      // A buffer that came late: 10 ms of silence, the rest of the song after it.
      {"10 ms dropout", Join({Silence(lead), Frames(song, 0, at), Silence(441), Frames(song, at, 3 * Rate)}), false, 1,
       441},
      // 10 ms lost to silence, the song in its place after it.
      {"10 ms silenced", Join({Silence(lead), Frames(song, 0, at), Silence(441), Frames(song, at + 441, 3 * Rate)}),
       false, 1, 0},
      // Under 5 ms is no gap, but the block it falls in is not the song.
      {"3 ms silenced", Join({Silence(lead), Frames(song, 0, at), Silence(132), Frames(song, at + 132, 3 * Rate)}),
       false, 0, 0},
      // A buffer played twice: extra samples.
      {"buffer repeated",
       Join({Silence(lead), Frames(song, 0, at), Frames(song, at - 512, at), Frames(song, at, 3 * Rate)}), false, 0,
       512},
      // Cut short: what plays is the song, though less of it.
      {"cut short", Join({Silence(lead), Frames(song, 0, Rate * 3 / 2)}), true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sound_match::Match m = sound_match::Compare(song, c.recording, 0, lead, 4096, false);
    EXPECT_EQ(m.lag, lead);
    EXPECT_EQ(sound_match::Passes(m), c.passes) << "worst " << m.worst << " gaps " << m.gaps << " drift " << m.drift;
    EXPECT_GE(m.gaps, c.gaps);
    if (c.gaps == 0 && c.drift == 0) {
      EXPECT_EQ(m.gaps, 0u);
    }
    EXPECT_LE(std::labs(m.drift - c.drift), 2);
  }
}

// Without a hint the lag comes from the first sounds and is then refined.
TEST(SoundMatch, AlignsByTheFirstSound) {
  const Sound song = MadeUpSong();
  const Sound recording = Join({Silence(5000), song});
  size_t onset = sound_match::FirstSound(recording, 0) - sound_match::FirstSound(song, 0);
  sound_match::Match m = sound_match::Compare(song, recording, 0, static_cast<long>(onset) + 300, 4096, false);
  EXPECT_EQ(m.lag, 5000);
  EXPECT_TRUE(sound_match::Passes(m));
}

}  // namespace
