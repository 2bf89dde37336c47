// The mosaic scene: the nine tabled steps, the Escape abort and skip, the hold until
// order 2, and the rule for songs too short to give the logo's and the mosaic's cues.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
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
#include "music/test_hooks.h"
#include "scenes/blocks.h"
#include "scenes/pacing.h"
#include "scenes/scenes.h"
#include "show/driver_state.h"
#include "show/show.h"
#include "tests/test_support.h"
#include "tools/s3m/test_song.h"

namespace {

using Page = std::vector<uint8_t>;

// Neighbouring pixels differ, so a block of the wrong size or corner shows. Values 0..253.
Page MosaicPicture() {
  Page page(PageSize);
  uint32_t state = 11;
  for (auto& p : page) p = static_cast<uint8_t>((NextRandom(state) >> 24) % 254);
  page[0] = 17;
  page[81] = 0;  // step 1's second block is colour 0 over step 0's colour 17
  page[161] = 0;
  return page;
}

std::vector<uint8_t> MosaicPalette() {
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 11 + 5) % 64);
  return palette;
}

// The nine steps as tabled: W and H during each step.
struct StepSize {
  int w, h;
};
constexpr StepSize Steps[9] = {{160, 100}, {80, 50}, {40, 25}, {20, 12}, {10, 6}, {5, 3}, {2, 1}, {1, 0}, {0, 0}};

// Every pixel in the colour of its block's top-left picture pixel.
Page BlockImage(const Page& picture, StepSize s) {
  Page page(PageSize);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) page[y * 320 + x] = picture[(y - y % (s.h + 1)) * 320 + x - x % (s.w + 1)];
  return page;
}

// The scene holds the cleared Screen for refresh 1; step n is drawn at refresh
// n x MosaicStepRefreshes + 1 and shows from the next one on.
int64_t RefreshShowing(int step) { return int64_t{step} * MosaicStepRefreshes + 2; }

uint16_t PositionTwo() { return 2; }
// Order 1 until 1.5 s of virtual time, then order 2.
constexpr int64_t OrderTwoNs = 1'500'000'000;
uint16_t PositionByClock() { return platform::NowNs() < OrderTwoNs ? 1 : 2; }

std::string TextRow0() {
  std::string row;
  for (int c = 0; c < TextColumns; ++c) row += static_cast<char>(Vga.text[c] & 0xFF);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

class MosaicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshShow();
    headless::SetTimeLimit(60);
    scratch_.Write(
        "data.dat",
        BuildArchive({{MosaicPictureOffset, EncodeLiteralRecord(MosaicPicture().data(), MosaicPalette().data())}}));
    // As the driver leaves things for the scenes.
    InstallKeyboard();
    EnterGraphicsMode();
    Driver.graphics_mode = true;
    shown_.clear();
    headless::SetRefreshObserver([this](int64_t) { shown_.emplace_back(Vga.screen.begin(), Vga.screen.end()); });
  }
  void TearDown() override { headless::SetRefreshObserver(nullptr); }

  // Runs the scene; the exit code if it ended the run.
  std::optional<int> Run() {
    try {
      MosaicScene();
    } catch (const ShowExit& exit) {
      return exit.code;
    }
    return std::nullopt;
  }

  ScratchDirectory scratch_;
  std::vector<Page> shown_;  // the Screen at each refresh
};

TEST_F(MosaicTest, NineStepsAsTabledThenBlack) {
  MusicSetPositionSource(PositionTwo);
  EXPECT_EQ(Run(), std::nullopt);
  const Page picture = MosaicPicture();

  ASSERT_GT(shown_.size(), static_cast<size_t>(RefreshShowing(8)));
  for (int n = 0; n < 9; ++n) {
    EXPECT_EQ(shown_[RefreshShowing(n)], BlockImage(picture, Steps[n])) << "step " << n;
  }
  // Step 0: four flat rectangles split after x 160 and y 100.
  const Page& first = shown_[RefreshShowing(0)];
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      int corner = (y <= 100 ? 0 : 101) * 320 + (x <= 160 ? 0 : 161);
      ASSERT_EQ(first[y * 320 + x], picture[corner]) << x << "," << y;
    }
  }
  EXPECT_EQ(shown_[RefreshShowing(8)], picture);
  // Before the first step the cleared Screen is on the display for a refresh.
  EXPECT_EQ(shown_[RefreshShowing(0) - 1], Page(PageSize, 0));

  // Position 2 already: no wait after the steps, the palette black, the Screen cleared
  // and held so for one refresh.
  EXPECT_EQ(platform::NowNs(), RefreshStartNs(RefreshShowing(8) + 1));
  ASSERT_EQ(shown_.size(), static_cast<size_t>(RefreshShowing(8) + 2));
  EXPECT_EQ(shown_.back(), Page(PageSize, 0));
  EXPECT_EQ(DacAsBytes(), std::vector<uint8_t>(768, 0));
  EXPECT_EQ(PageOf(Screen), Page(PageSize, 0));
  EXPECT_EQ(PageOf(WorkPage), picture);
  EXPECT_EQ(PageOf(SourcePage), picture);
}

TEST_F(MosaicTest, HoldsTheWholePictureUntilOrderTwo) {
  MusicSetPositionSource(PositionByClock);
  EXPECT_EQ(Run(), std::nullopt);
  // The picture with its palette until order 2, then at once black.
  const int64_t hold_refresh = RefreshShowing(8) + 10;
  ASSERT_GT(shown_.size(), static_cast<size_t>(hold_refresh));
  EXPECT_EQ(shown_[hold_refresh], MosaicPicture());
  EXPECT_GE(platform::NowNs(), OrderTwoNs);
  // Then the black refresh that ends the scene.
  EXPECT_LE(platform::NowNs(), OrderTwoNs + headless::PollCostNs + RefreshStartNs(1) + 1);
  EXPECT_EQ(shown_.back(), Page(PageSize, 0));
  EXPECT_EQ(DacAsBytes(), std::vector<uint8_t>(768, 0));
  EXPECT_EQ(PageOf(Screen), Page(PageSize, 0));
}

TEST_F(MosaicTest, EscapeAbortsDuringAStepAndSkipsAtItsEnd) {
  const Page picture = MosaicPicture();
  auto within = [](int64_t refresh) { return RefreshStartNs(refresh) + 3'000'000; };
  struct Case {
    const char* name;
    int64_t press_ns;                    // -1: held before the scene starts
    std::optional<std::string> console;  // the abort's line, or none for the skip
    int last_step;                       // the step WorkPage holds at the end
  };
  const std::vector<Case> cases = {
      {"held at start", -1, "0", -1},
      {"pressed while step 3 is held", within(RefreshShowing(3) + 2), "4", 3},
      {"pressed while step 7 is held", within(RefreshShowing(7) + 4), "8", 7},
      {"pressed as step 2 reaches the display", within(RefreshShowing(2) - 1), std::nullopt, 2},
  };
  for (const auto& c : cases) {
    SetUp();
    MusicSetPositionSource(PositionByClock);
    if (c.press_ns < 0) {
      KeyboardIsr(0x01);
    } else {
      headless::AddKeyEvent(c.press_ns, ScanCode::Escape);
      headless::AddKeyEvent(c.press_ns + 2'000'000'000, ScanCode::Escape | ScanCode::Release);
    }
    const size_t console_before = ConsoleLog().size();
    std::optional<int> code = Run();

    if (c.console) {
      EXPECT_EQ(code, 0) << c.name;
      ASSERT_EQ(ConsoleLog().size(), console_before + 1) << c.name;
      EXPECT_EQ(ConsoleLog().back(), *c.console) << c.name;
      // The shutdown came before the line: text mode, keyboard handed back, the line on
      // the freshly cleared screen.
      EXPECT_EQ(Vga.mode, VideoMode::Text) << c.name;
      EXPECT_FALSE(KeyboardInstalled()) << c.name;
      EXPECT_EQ(TextRow0(), *c.console) << c.name;
      // The abort came at the first pixel of the next step; the rest is the step before.
      Page want = c.last_step < 0 ? Page(PageSize, 0) : BlockImage(picture, Steps[c.last_step]);
      want[0] = picture[0];
      EXPECT_EQ(PageOf(WorkPage), want) << c.name;
    } else {
      // No abort: the whole picture from the next refresh, held until order 2 as usual.
      EXPECT_EQ(code, std::nullopt) << c.name;
      EXPECT_EQ(ConsoleLog().size(), console_before) << c.name;
      EXPECT_EQ(PageOf(WorkPage), BlockImage(picture, Steps[c.last_step])) << c.name;
      ASSERT_GT(shown_.size(), static_cast<size_t>(RefreshShowing(c.last_step) + 1)) << c.name;
      EXPECT_EQ(shown_[RefreshShowing(c.last_step) + 1], picture) << c.name;
      EXPECT_GE(platform::NowNs(), OrderTwoNs) << c.name;
      EXPECT_EQ(PageOf(Screen), Page(PageSize, 0)) << c.name;
    }
  }
}

// What a tap of Escape from press_ns to release_ns does to the steps, found from the
// refresh starts alone: the first one at which it is down decides. At the refresh that
// first shows a step the end-of-step test skips to the whole picture; at every other
// the tap stands in the next step's drawing and aborts with that step's number.
struct TapResult {
  std::optional<std::string> abort;  // the console line
  int last_step;                     // the step WorkPage holds (8: every step ran)
  bool operator==(const TapResult&) const = default;
};

void PrintTo(const TapResult& r, std::ostream* os) {
  *os << (r.abort ? "abort \"" + *r.abort + "\"" : std::string("no abort")) << ", last step " << r.last_step;
}

TapResult ExpectedTap(int64_t press_ns, int64_t release_ns) {
  for (int64_t b = 0; b <= RefreshShowing(8); ++b) {
    if (RefreshStartNs(b) < press_ns || RefreshStartNs(b) >= release_ns) continue;
    if (b < RefreshShowing(0)) return {"0", -1};
    int s = 0;
    while (s < 8 && RefreshShowing(s + 1) <= b) ++s;
    if (b == RefreshShowing(s)) return {std::nullopt, s};
    return {std::to_string(s + 1), s};
  }
  return {std::nullopt, 8};
}

class EscapeTapSweep : public MosaicTest {
 protected:
  TapResult RunTap(int64_t press_ns, int64_t release_ns) {
    SetUp();
    MusicSetPositionSource(PositionTwo);
    headless::AddKeyEvent(press_ns, ScanCode::Escape);
    headless::AddKeyEvent(release_ns, ScanCode::Escape | ScanCode::Release);
    const size_t console_before = ConsoleLog().size();
    Run();
    if (ConsoleLog().size() > console_before) return {ConsoleLog().back(), LastStepInWorkPage()};
    return {std::nullopt, LastStepInWorkPage()};
  }

  // The last step WorkPage was drawn whole in; an abort draws one pixel of the next.
  static int LastStepInWorkPage() {
    const Page picture = MosaicPicture();
    Page work = PageOf(WorkPage);
    for (int s = 0; s < 9; ++s) {
      Page want = BlockImage(picture, Steps[s]);
      want[0] = work[0];
      if (work == want) return s;
    }
    return -1;
  }
};

// A tap lost is one that neither aborts nor skips: every step ran.
int LostTaps(const std::vector<TapResult>& results) {
  int lost = 0;
  for (const TapResult& r : results) lost += !r.abort && r.last_step == 8;
  return lost;
}

TEST_F(EscapeTapSweep, FiftyMillisecondTapsAcrossAStepAllAbortOrSkip) {
  // Twelve taps spread over the eight refreshes from the one that first shows step 3.
  const int64_t start = RefreshStartNs(RefreshShowing(3)) + 1'000'000;
  const int64_t span = RefreshStartNs(RefreshShowing(4)) - RefreshStartNs(RefreshShowing(3));
  std::vector<TapResult> results;
  for (int i = 0; i < 12; ++i) {
    const int64_t press = start + span * i / 12;
    const int64_t release = press + 50'000'000;
    results.push_back(RunTap(press, release));
    EXPECT_EQ(results.back(), ExpectedTap(press, release)) << "tap " << i;
  }
  EXPECT_EQ(LostTaps(results), 0);
}

TEST_F(EscapeTapSweep, TapsOfOneRefreshAreSeenWhereverTheyFall) {
  const int64_t refresh_ns = RefreshStartNs(1) + 1;
  const int64_t first = RefreshStartNs(RefreshShowing(5) - 1);
  const int64_t last = RefreshStartNs(RefreshShowing(6));
  std::vector<TapResult> results;
  for (int64_t press = first; press <= last; press += 997'000) {
    results.push_back(RunTap(press, press + refresh_ns));
    EXPECT_EQ(results.back(), ExpectedTap(press, press + refresh_ns)) << "press at " << press << " ns";
  }
  EXPECT_EQ(LostTaps(results), 0) << "of " << results.size();
}

// A module of `orders` positions, all the same empty 64-row pattern, no instruments.
std::vector<uint8_t> ShortSong(int orders, uint8_t speed, uint8_t tempo) {
  return s3m::WriteModule(s3m::TestSong(orders, 64, speed, tempo));
}

// Seconds one 64-row pattern lasts: a row is `speed` ticks of 2.5 / tempo seconds.
double PatternSeconds(int speed, int tempo) { return 64 * speed * 2.5 / tempo; }

// Songs too short to give the cues: the sound layer counts their restarts in PlayInfo.loops.
class ShortSongTest : public MosaicTest {
 protected:
  void Play(int orders, uint8_t speed, uint8_t tempo) {
    headless::SetRecordAudio(false);
    // Flat pictures small enough for the logo's record to follow the mosaic's.
    std::vector<uint8_t> flat = {0xFE, 0xFF, 0xFF, 255, 255, 0x05};
    flat.resize(flat.size() + 768, 20);
    scratch_.Write("data.dat", BuildArchive({{MosaicPictureOffset, flat}, {LogoPictureOffset, flat}}));
    scratch_.Write("short.s3m", ShortSong(orders, speed, tempo));
    MusicSetDefaults();
    MusicUseSilentDevice();
    MusicInit();
    module_ = MusicLoad("short.s3m");
    MusicPlay(module_, 0);
  }
  void TearDown() override {
    if (module_) {
      MusicStop(module_);
      MusicFree(module_);
      MusicClose();
    }
    MosaicTest::TearDown();
  }
  MusicModule module_ = nullptr;
};

TEST_F(ShortSongTest, OneOrderSongEndsTheLogoOnceItStartsOverAndTheMosaicAfterIt) {
  const double song_s = PatternSeconds(1, 255);
  Play(1, 1, 255);
  LogoScene();
  const double logo_end_s = static_cast<double>(platform::NowNs()) / 1e9;
  // Nine counted frames after the song started over, give or take a frame and a buffer.
  const double frame_s = LogoFrameRefreshes / RefreshHz;
  EXPECT_GT(logo_end_s, song_s + 8 * frame_s);
  EXPECT_LT(logo_end_s, song_s + 11 * frame_s);

  EXPECT_EQ(Run(), std::nullopt);
  EXPECT_EQ(PageOf(Screen), Page(PageSize, 0));
}

TEST_F(ShortSongTest, TwoOrderSongHoldsTheMosaicUntilItStartsOver) {
  const double song_s = 2 * PatternSeconds(3, 255);
  Play(2, 3, 255);
  EXPECT_EQ(Run(), std::nullopt);
  const double end_s = static_cast<double>(platform::NowNs()) / 1e9;
  // The position runs ahead of the virtual clock by up to one audio buffer.
  EXPECT_GT(end_s, song_s - 0.03);
  EXPECT_LT(end_s, song_s + 0.05);
  MusicGetInfo();
  EXPECT_EQ(PlayInfo.loops, 1);
}

}  // namespace
