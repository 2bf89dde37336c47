// Key delivery on the real SDL backend, under SDL's dummy video driver: a tap whose press
// and release arrive in one batch of events (as a browser hands them over) still counts.
// F8, the window's mute, on the device SDL writes to a file.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "lowlevel/backend_sdl/sdl.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/private/state.h"

namespace {

constexpr uint8_t Key1 = 0x02;
constexpr uint8_t DownKey = 0x50;

void Push(SDL_Scancode code, bool down, bool repeat = false) {
  SDL_Event event{};
  event.key.repeat = repeat;
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.type = event.type;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = code;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// One of the show's timed waits (the viewer's frame), a few milliseconds long.
void ShortWait() { platform::WaitUntilNs(platform::NowNs() + 5'000'000); }

class SdlKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::VideoModeChanged();
  }
  void SetUp() override {
    InstallKeyboard();
    platform::Idle();  // whatever the window itself queued
    ShortWait();
  }
};

struct Waiter {
  const char* name;
  void (*wait)();
};

void PrintTo(const Waiter& waiter, std::ostream* out) { *out << waiter.name; }

class SdlKeysEachWait : public SdlKeys, public ::testing::WithParamInterface<Waiter> {};

TEST_P(SdlKeysEachWait, TapInOneBatchIsSeenOnceThenReleased) {
  Push(SDL_SCANCODE_1, true);
  Push(SDL_SCANCODE_1, false);
  GetParam().wait();
  EXPECT_EQ(KeyTable[Key1], 0x80) << "the press must outlast the wait it arrived in";
  GetParam().wait();
  EXPECT_EQ(KeyTable[Key1], 0) << "the release follows at the next wait";
}

TEST_P(SdlKeysEachWait, ExtendedKeyTapInOneBatch) {
  Push(SDL_SCANCODE_DOWN, true);
  Push(SDL_SCANCODE_DOWN, false);
  GetParam().wait();
  EXPECT_EQ(KeyTable[DownKey], 0x80);
  GetParam().wait();
  EXPECT_EQ(KeyTable[DownKey], 0);
}

TEST_P(SdlKeysEachWait, EscapeTapIsTheLastByteUntilTheNextWait) {
  Push(SDL_SCANCODE_ESCAPE, true);
  Push(SDL_SCANCODE_ESCAPE, false);
  GetParam().wait();
  EXPECT_TRUE(EscapeDown());
  GetParam().wait();
  EXPECT_FALSE(EscapeDown());
}

// Pressed again after its tap in the same batch: the key is down, and stays down until it
// comes up.
TEST_P(SdlKeysEachWait, PressReleasePressInOneBatchEndsHeld) {
  Push(SDL_SCANCODE_1, true);
  Push(SDL_SCANCODE_1, false);
  Push(SDL_SCANCODE_1, true);
  GetParam().wait();
  EXPECT_EQ(KeyTable[Key1], 0x80);
  GetParam().wait();
  EXPECT_EQ(KeyTable[Key1], 0x80) << "the tap's release was dropped by the press after it";
  GetParam().wait();
  EXPECT_EQ(KeyTable[Key1], 0x80);
  Push(SDL_SCANCODE_1, false);
  GetParam().wait();
  EXPECT_EQ(KeyTable[Key1], 0);
}

INSTANTIATE_TEST_SUITE_P(Waits, SdlKeysEachWait,
                         ::testing::Values(Waiter{"Idle", [] { platform::Idle(); }}, Waiter{"Timed", ShortWait}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The release arrives in a later batch of the same wait, before the show has looked.
TEST_F(SdlKeys, TapWithinOneWaitIsSeenOnceThenReleased) {
  Push(SDL_SCANCODE_1, true);
  SDL_TimerID timer = SDL_AddTimer(
      10,
      [](Uint32, void*) -> Uint32 {
        SDL_Event event{};
        event.type = event.key.type = SDL_KEYUP;
        event.key.keysym.scancode = SDL_SCANCODE_1;
        SDL_PushEvent(&event);
        return 0;
      },
      nullptr);
  ASSERT_NE(timer, 0);
  platform::WaitUntilNs(platform::NowNs() + 40'000'000);
  EXPECT_EQ(KeyTable[Key1], 0x80);
  ShortWait();
  EXPECT_EQ(KeyTable[Key1], 0);
}

TEST_F(SdlKeys, ReleaseAfterARepeatPassesStraightThrough) {
  Push(SDL_SCANCODE_DOWN, true);
  platform::Idle();
  Push(SDL_SCANCODE_DOWN, true, true);
  Push(SDL_SCANCODE_DOWN, false);
  platform::Idle();
  EXPECT_EQ(KeyTable[DownKey], 0) << "a long hold ends when the key comes up";
}

TEST_F(SdlKeys, PressAndReleaseInSeparateBatchesPassStraightThrough) {
  Push(SDL_SCANCODE_2, true);
  platform::Idle();
  EXPECT_EQ(KeyTable[0x03], 0x80);
  Push(SDL_SCANCODE_2, false);
  platform::Idle();
  EXPECT_EQ(KeyTable[0x03], 0);
}

TEST_F(SdlKeys, TwoTapsOfOneKeyInOneBatchEndReleased) {
  for (int i = 0; i < 2; ++i) {
    Push(SDL_SCANCODE_1, true);
    Push(SDL_SCANCODE_1, false);
  }
  platform::Idle();
  EXPECT_EQ(KeyTable[Key1], 0x80);
  platform::Idle();
  EXPECT_EQ(KeyTable[Key1], 0);
}

TEST_F(SdlKeys, ReleaseOfAKeyHeldFromAnEarlierBatchIsNotHeldBack) {
  Push(SDL_SCANCODE_1, true);
  platform::Idle();
  Push(SDL_SCANCODE_2, true);
  Push(SDL_SCANCODE_1, false);
  Push(SDL_SCANCODE_2, false);
  platform::Idle();
  EXPECT_EQ(KeyTable[Key1], 0) << "held since the last batch: released at once";
  EXPECT_EQ(KeyTable[0x03], 0x80) << "tapped in this batch: still down";
  platform::Idle();
  EXPECT_EQ(KeyTable[0x03], 0);
}

// The window loses the focus: the keys held in it come up, for the show never hears their
// releases, which go to the window that has the focus now.
TEST_F(SdlKeys, NoKeyStaysDownAfterTheFocusMovesAway) {
  Push(SDL_SCANCODE_1, true);
  Push(SDL_SCANCODE_DOWN, true);
  Push(SDL_SCANCODE_ESCAPE, true);
  platform::Idle();
  ASSERT_EQ(KeyTable[Key1], 0x80);
  ASSERT_EQ(KeyTable[DownKey], 0x80);
  ASSERT_TRUE(EscapeDown());
  SDL_Event event{};
  event.type = event.window.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // The show's window (SDL numbers its windows from 1).
  for (Uint32 id = 1; id < 16 && event.window.windowID == 0; ++id) {
    if (SDL_GetWindowFromID(id) != nullptr) event.window.windowID = id;
  }
  ASSERT_NE(event.window.windowID, 0u);
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  platform::Idle();
  EXPECT_EQ(KeyTable[Key1], 0);
  EXPECT_EQ(KeyTable[DownKey], 0);
  EXPECT_FALSE(EscapeDown());
  platform::Idle();
  EXPECT_EQ(KeyTable[Key1], 0);
}

// F8 is the window's own key: it turns the sound off and on, and the show never sees it.
TEST_F(SdlKeys, F8TogglesTheMuteAndNeverReachesTheShow) {
  ASSERT_FALSE(platform::AudioMuted());
  Push(SDL_SCANCODE_ESCAPE, true);
  platform::Idle();
  ASSERT_TRUE(EscapeDown());
  Push(SDL_SCANCODE_F8, true);
  Push(SDL_SCANCODE_F8, false);
  platform::Idle();
  EXPECT_TRUE(platform::AudioMuted());
  EXPECT_TRUE(EscapeDown()) << "no byte of F8's reached the keyboard port";
  EXPECT_EQ(KeyTable[0x42], 0);
  platform::Idle();
  EXPECT_EQ(KeyTable[0x42], 0);
  // A held F8 toggles once: its repeats are not presses.
  Push(SDL_SCANCODE_F8, true);
  Push(SDL_SCANCODE_F8, true, true);
  Push(SDL_SCANCODE_F8, true, true);
  Push(SDL_SCANCODE_F8, false);
  platform::Idle();
  EXPECT_FALSE(platform::AudioMuted());
  EXPECT_TRUE(EscapeDown());
  Push(SDL_SCANCODE_ESCAPE, false);
  platform::Idle();
}

std::atomic<int64_t> FramesRendered{0};

// A steady tone of constant samples, so every frame written says whether it was muted.
void ConstantSound(int16_t* frames, int count) {
  for (int i = 0; i < 2 * count; ++i) frames[i] = 1000;
  FramesRendered.fetch_add(count);
}

// Waits as long as the device goes on calling back, however slowly a busy machine lets it:
// only ten seconds without a single new frame is a device that stopped.
void WaitForFrames(int64_t frames) {
  using Clock = std::chrono::steady_clock;
  int64_t seen = FramesRendered.load();
  auto progress = Clock::now();
  while (seen < frames && Clock::now() - progress < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int64_t now = FramesRendered.load();
    if (now != seen) {
      seen = now;
      progress = Clock::now();
    }
  }
  ASSERT_GE(FramesRendered.load(), frames) << "the device stopped calling back";
}

// On a real device (SDL's file writer), the mute silences the very next buffer the device
// asks for, and lifting it brings the sound back at the next one.
TEST_F(SdlKeys, MuteSilencesTheDevicesNextBuffer) {
  constexpr int Buffer = 512;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("sdl-mute-" + std::to_string(::getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  FramesRendered = 0;
  ASSERT_TRUE(platform::OpenAudio(44100, Buffer, false, ConstantSound));
  WaitForFrames(8 * Buffer);
  platform::LockAudio();
  platform::SetAudioMuted(true);
  const int64_t muted_from = FramesRendered.load();
  platform::UnlockAudio();
  WaitForFrames(muted_from + 8 * Buffer);
  platform::LockAudio();
  platform::SetAudioMuted(false);
  const int64_t heard_from = FramesRendered.load();
  platform::UnlockAudio();
  WaitForFrames(heard_from + 8 * Buffer);
  platform::CloseAudio();
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  std::vector<int16_t> written;
  if (FILE* in = std::fopen(file.c_str(), "rb")) {
    int16_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, sizeof chunk[0], 4096, in)) > 0) written.insert(written.end(), chunk, chunk + got);
    std::fclose(in);
  }
  std::filesystem::remove(file);
  ASSERT_GE(written.size() / 2, static_cast<size_t>(heard_from + Buffer));
  size_t wrong = 0;
  for (size_t frame = 0; frame < written.size() / 2; ++frame) {
    const auto at = static_cast<int64_t>(frame);
    const int16_t expected = at >= muted_from && at < heard_from ? 0 : 1000;
    wrong += written[2 * frame] != expected || written[2 * frame + 1] != expected;
  }
  EXPECT_EQ(wrong, 0u) << "muted frames " << muted_from << " to " << heard_from << " of " << written.size() / 2;
}

// No device answers (SDL's dummy driver), so the sound kit falls back to the silent one:
// the window must still hear its keys afterwards, however often the device is opened.
TEST_F(SdlKeys, KeysStillArriveAfterTheSoundFallsBackToSilence) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    EXPECT_FALSE(platform::OpenAudio(44100, 512, false, ConstantSound));
    EXPECT_TRUE(platform::OpenAudio(44100, 512, true, ConstantSound));
    Push(SDL_SCANCODE_2, true);
    platform::Idle();
    EXPECT_EQ(KeyTable[0x03], 0x80);
    Push(SDL_SCANCODE_2, false);
    platform::Idle();
    EXPECT_EQ(KeyTable[0x03], 0);
    platform::CloseAudio();
  }
}

// SDL starts with no compose table (the show takes no text), and the user's own setting is
// as it was for whatever the show starts afterwards.
TEST(StartVideo, LeavesTheUsersComposeFileAsItWas) {
  for (const char* users : {static_cast<const char*>(nullptr), "/home/someone/.XCompose"}) {
    SCOPED_TRACE(users ? users : "not set");
    if (users) {
      setenv("XCOMPOSEFILE", users, 1);
    } else {
      unsetenv("XCOMPOSEFILE");
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(sdl::StartVideo(), 0) << SDL_GetError();
    const char* after = std::getenv("XCOMPOSEFILE");
    if (users) {
      ASSERT_NE(after, nullptr);
      EXPECT_STREQ(after, users);
    } else {
      EXPECT_EQ(after, nullptr) << after;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  unsetenv("XCOMPOSEFILE");
}

}  // namespace
