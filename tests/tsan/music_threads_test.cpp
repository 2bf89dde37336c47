// The sound layer on the real SDL backend: the module plays from SDL's audio thread (its
// disk driver, writing to /dev/null), and from the silent device, which the main flow
// pumps itself, while the main flow polls the position, stops and starts the song again. Built under
// ThreadSanitizer in the LUMBO_TSAN tree, where any unsynchronised access between the
// callback and the main flow fails the run.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <libopenmpt/libopenmpt.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lowlevel/platform.h"
#include "lowlevel/backend_sdl/sdl.h"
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

namespace {

// A Unix socket at `path`, listening with a queue of `backlog` unless `listening` is false
// (then bound only: what a server that has ended leaves behind, refusing every client).
int ServerSocketAt(const fs::path& path, bool listening) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  if (listening) {
    EXPECT_EQ(listen(fd, 1), 0);
  }
  return fd;
}

void SetOrUnset(const char* variable, const std::string& value) {
  if (value.empty()) {
    unsetenv(variable);
  } else {
    setenv(variable, value.c_str(), 1);
  }
}

}  // namespace

// Only a server that has ended gives its device up: one that is slow, stopped or never
// accepts still holds its socket open, and its clients queue.
TEST(SoundServerGone, OnlyAServerThatHasEndedIsGone) {
  const fs::path runtime = fs::temp_directory_path() / ("sound-server-gone-" + std::to_string(::getpid()));
  fs::create_directories(runtime / "pulse");
  const char* saved_runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept = saved_runtime ? saved_runtime : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  unsetenv("PIPEWIRE_RUNTIME_DIR");
  unsetenv("PIPEWIRE_REMOTE");
  unsetenv("PULSE_SERVER");
  struct Case {
    const char* what;
    const char* driver;
    const char* socket;  // under the runtime folder; nullptr: none
    bool listening;
    bool gone;
  };
  const Case cases[] = {
      {"PipeWire listening, never accepting", "pipewire", "pipewire-0", true, false},
      {"PipeWire ended, its socket left behind", "pipewire", "pipewire-0", false, true},
      {"PipeWire ended, its socket removed", "pipewire", nullptr, false, true},
      {"PulseAudio listening", "pulseaudio", "pulse/native", true, false},
      {"PulseAudio ended", "pulseaudio", "pulse/native", false, true},
      {"PulseAudio's socket removed", "pulseaudio", nullptr, false, true},
      {"a driver with no server", "disk", nullptr, false, false},
  };
  for (const Case& c : cases) {
    fs::remove(runtime / "pipewire-0");
    fs::remove(runtime / "pulse/native");
    int fd = c.socket ? ServerSocketAt(runtime / c.socket, c.listening) : -1;
    // A full queue: a stalled server's clients wait, they are not refused.
    int queued[3] = {-1, -1, -1};
    if (c.listening) {
      for (int& q : queued) {
        q = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, (runtime / c.socket).c_str(), sizeof address.sun_path - 1);
        connect(q, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      }
    }
    EXPECT_EQ(sdl::SoundServerGone(c.driver), c.gone) << c.what;
    for (int q : queued) {
      if (q >= 0) close(q);
    }
    if (fd >= 0) close(fd);
  }
  // The server named by the environment, as its client library finds it.
  const fs::path elsewhere = runtime / "elsewhere";
  int fd = ServerSocketAt(elsewhere, true);
  setenv("PULSE_SERVER", ("unix:" + elsewhere.string()).c_str(), 1);
  EXPECT_FALSE(sdl::SoundServerGone("pulseaudio")) << "PULSE_SERVER=unix:PATH";
  unsetenv("PULSE_SERVER");
  setenv("PIPEWIRE_REMOTE", elsewhere.c_str(), 1);
  EXPECT_FALSE(sdl::SoundServerGone("pipewire")) << "PIPEWIRE_REMOTE=PATH";
  unsetenv("PIPEWIRE_REMOTE");
  close(fd);
  SetOrUnset("XDG_RUNTIME_DIR", kept);
  fs::remove_all(runtime);
}

// SDL's disk driver writing to a full device reports the device removed at its first
// block: the show says so once, plays on silent, and the song reaches its next order on
// the song's time.
TEST_F(MusicThreads, ARemovedDeviceHandsTheSongToTheSilentDevice) {
  const fs::path file = fs::temp_directory_path() / ("music-removed-" + std::to_string(::getpid()) + ".s3m");
  const std::vector<uint8_t> bytes = ShortSong();
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
  MusicSetDefaults();
  MusicInit();
  ASSERT_FALSE(MusicSilent()) << "no device on SDL's disk driver";
  MusicModule module = MusicLoad(file.string().c_str());
  testing::internal::CaptureStderr();
  MusicPlay(module, 0);
  const int64_t start_ns = platform::NowNs();
  int64_t reached_ns = -1;
  int64_t latest_wake_ns = 0;  // the longest the main flow was kept from its poll
  while (platform::NowNs() < start_ns + 3'000'000'000 && reached_ns < 0) {
    MusicGetInfo();
    if (PlayInfo.position >= 1) reached_ns = platform::NowNs() - start_ns;
    const int64_t until = platform::NowNs() + 1'000'000;
    platform::WaitUntilNs(until);
    latest_wake_ns = std::max(latest_wake_ns, platform::NowNs() - until);
  }
  const bool silent = MusicSilent();
  MusicStop(module);
  MusicFree(module);
  MusicClose();
  const std::string said = testing::internal::GetCapturedStderr();
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  unsetenv("SDL_AUDIODRIVER");
  fs::remove(file);

  EXPECT_EQ(said, "lumbo: the sound device went away: the show plays on silent.\n");
  EXPECT_TRUE(silent) << "the song went on through the heard path";
  // Order 1 starts 0.48 s in; the silent device renders a block at a time (11.6 ms), the
  // device's one block before it went away, and however late the main flow was let run.
  std::ostringstream log;
  openmpt::module reference(bytes, log);
  const double order1_s = reference.set_position_order_row(1, 0);
  ASSERT_GT(reached_ns, 0) << "order 1 never reached";
  const double error_s = static_cast<double>(reached_ns) / 1e9 - order1_s;
  std::printf("order 1: %.3f s, reached at %+.4f s from it, the main flow up to %.4f s late\n", order1_s, error_s,
              static_cast<double>(latest_wake_ns) / 1e9);
  EXPECT_LT(std::abs(error_s), 0.06 + static_cast<double>(latest_wake_ns) / 1e9);
}

// A sound device takes 2048 frames at a time (46 ms): with every core busy, 512 ran dry. The
// latency the position is held back by is that block on a device that plays it whole, as
// SDL's disk driver does.
TEST_F(MusicThreads, ADeviceTakesItsSoundInBlocksOf2048Frames) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  MusicSetDefaults();
  MusicInit();
  const bool silent = MusicSilent();
  const int latency = platform::AudioLatencyFrames();
  MusicClose();
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_FALSE(silent) << "no device on SDL's disk driver";
  EXPECT_EQ(latency, 2048);
}

// What the heard position is held back by, without a server: the block a callback fills,
// but on PipeWire the graph's period when the block is longer.
TEST(DeviceLatency, TheWholeBlockButOnPipeWireItsGraphsPeriod) {
  const struct {
    const char* driver;
    int block_frames;
    int latency_frames;
  } cases[] = {
      {"pipewire", 2048, 1024},   {"pipewire", 1024, 1024}, {"pipewire", 512, 512},
      {"pulseaudio", 2048, 2048}, {"disk", 2048, 2048},     {nullptr, 2048, 2048},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sdl::DeviceLatencyFrames(c.driver, c.block_frames), c.latency_frames)
        << (c.driver ? c.driver : "no driver") << ", blocks of " << c.block_frames;
  }
}
