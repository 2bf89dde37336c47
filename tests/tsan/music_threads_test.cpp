// The sound layer on the real SDL backend: the module plays from SDL's audio thread (its
// disk driver, writing to /dev/null), and from the silent device, which the main flow
// pumps itself, while the main flow polls the position, stops and starts the song again. Built under
// ThreadSanitizer in the SHOW_TSAN tree, where any unsynchronised access between the
// callback and the main flow fails the run.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "lowlevel/platform.h"
#include "music/music.h"
#include "tools/s3m/test_song.h"

namespace fs = std::filesystem;

namespace {

// Three orders of eight rows at speed 3, tempo 125: 0.48 s an order, 1.44 s the song.
std::vector<uint8_t> ShortSong() { return s3m::WriteModule(s3m::TestSong(3, 8, 3, 125)); }

struct Heard {
  std::set<uint16_t> positions;
  uint16_t loops = 0;
};

// MusicGetInfo from the main flow, between the backend's own waits, for `seconds`.
Heard Poll(double seconds) {
  Heard heard;
  const int64_t end = platform::NowNs() + static_cast<int64_t>(seconds * 1e9);
  while (platform::NowNs() < end) {
    MusicGetInfo();
    heard.positions.insert(PlayInfo.position);
    heard.loops = std::max(heard.loops, PlayInfo.loops);
    platform::WaitUntilNs(platform::NowNs() + 1'000'000);
  }
  return heard;
}

void PlayStopAndPlayAgain(bool silent_chosen) {
  const fs::path file = fs::temp_directory_path() / ("music-threads-" + std::to_string(::getpid()) + ".s3m");
  {
    std::vector<uint8_t> bytes = ShortSong();
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  MusicSetDefaults();
  if (silent_chosen) MusicUseSilentDevice();
  MusicInit();
  ASSERT_EQ(MusicSilent(), silent_chosen) << "no device on SDL's disk driver";
  MusicModule module = MusicLoad(file.string().c_str());
  MusicPlay(module, 0);
  Heard first = Poll(2.0);
  // Stopped and started again while the callback keeps running.
  MusicStop(module);
  MusicGetInfo();
  EXPECT_EQ(PlayInfo.position, 0);
  MusicPlay(module, 0);
  // The window's F8 on the main flow, while the callback renders: the song plays on.
  for (int i = 0; i < 10; ++i) {
    platform::SetAudioMuted(i % 2 == 0);
    Poll(0.05);
  }
  platform::SetAudioMuted(false);
  Heard second = Poll(1.0);
  MusicStop(module);
  MusicFree(module);
  MusicClose();
  fs::remove(file);

  // The song went through its orders and started over, in real time.
  EXPECT_EQ(first.positions, (std::set<uint16_t>{0, 1, 2}));
  EXPECT_GE(first.loops, 1);
  EXPECT_TRUE(second.positions.count(1)) << "the song did not play on after the restart";
}

class MusicThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The backend opens its window before the sound device; SDL's offscreen video driver
    // lets it do so without a display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  }
};

TEST_F(MusicThreads, SilentDevicePumpedByTheMainFlowPlaysStopsAndPlaysAgain) { PlayStopAndPlayAgain(true); }

TEST_F(MusicThreads, SdlAudioThreadAndMainFlowMeetOnlyThroughTheLockAndTheAtomics) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  PlayStopAndPlayAgain(false);
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
