// Key delivery on the real SDL backend, under SDL's dummy video driver: a tap whose press
// and release arrive in one batch of events (as a browser hands them over) still counts.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/state.h"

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

INSTANTIATE_TEST_SUITE_P(Waits, SdlKeysEachWait,
                         ::testing::Values(Waiter{"Idle", [] { platform::Idle(); }},
                                           Waiter{"Timed", ShortWait}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The release arrives in a later batch of the same wait, before the show has looked.
TEST_F(SdlKeys, TapWithinOneWaitIsSeenOnceThenReleased) {
  Push(SDL_SCANCODE_1, true);
  SDL_TimerID timer = SDL_AddTimer(
      10, [](Uint32, void*) -> Uint32 {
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

}  // namespace
