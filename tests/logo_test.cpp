// The logo scene: ZoomBlit's block layout, the smoothing pass, the placement table and
// the frame order, and the dissolve on the song's cue.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "assets/picture.h"
#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/vga.h"
#include "music/music.h"
#include "music/test_hooks.h"
#include "scenes/blocks.h"
#include "scenes/pacing.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "tests/blur_oracle.h"
#include "tests/test_support.h"

namespace {

using Page = std::vector<uint8_t>;

// A picture whose logo corner holds distinct colours with a few holes of colour 0, and
// whose remainder holds other values that must never be drawn. 254 and 255 stay free.
Page LogoPicture() {
  Page page(PageSize);
  uint32_t state = 7;
  for (int o = 0; o < PageSize; ++o) page[o] = static_cast<uint8_t>(200 + NextRandom(state) % 50);
  for (int y = 0; y < 31; ++y) {
    for (int x = 0; x < 96; ++x) {
      bool hole = (x * 7 + y * 3) % 23 == 0;
      page[y * 320 + x] = static_cast<uint8_t>(hole ? 0 : 1 + (x * 5 + y * 11) % 190);
    }
  }
  return page;
}

std::vector<uint8_t> LogoPalette() {
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 5 + 1) % 64);
  return palette;
}

// a / b to the nearest whole number, halves to the even one, in exact integers.
int64_t NearestRatio(int64_t a, int64_t b) {
  int64_t q = a / b, twice_rem = 2 * (a % b);
  if (twice_rem > b || (twice_rem == b && (q & 1))) ++q;
  return q;
}

// The logo at jitter r painted block by block in exact arithmetic: s = (63 + r)/45,
// e = (18 + r)/45, column k at dstX + k + nearest((k + 1) e), row m at dstY + m + nearest(m e).
void PaintExactLogo(int r, int dst_x, int dst_y, const Page& picture, Page& work) {
  const int64_t share = 18 + r;
  const int64_t block = NearestRatio(share, 45) + 2;
  for (int m = 0; m <= 30; ++m) {
    for (int k = 0; k <= 95; ++k) {
      uint8_t c = picture[m * 320 + k];
      if (c == 0) continue;
      int64_t left = dst_x + k + NearestRatio((k + 1) * share, 45);
      int64_t top = dst_y + m + NearestRatio(m * share, 45);
      for (int64_t y = top; y < top + block; ++y)
        for (int64_t x = left; x < left + block; ++x) work[y * 320 + x] = c;
    }
  }
}

// The placement of each jitter: 153 - floor(47 s), 92 - floor(15 s), and one more in dstY
// for r = 0, 6, 12, 18 and 24, where the original's s fell just short.
std::array<int, 2> ExpectedPlacement(int r) {
  int dst_x = 153 - (47 * (63 + r)) / 45;
  int dst_y = 92 - (15 * (63 + r)) / 45 + (r % 6 == 0 ? 1 : 0);
  return {dst_x, dst_y};
}

class LogoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshShow();
    headless::SetTimeLimit(120);
  }
  void WriteArchive() {
    scratch_.Write(
        "data.dat",
        BuildArchive({{LogoPictureOffset, EncodeLiteralRecord(LogoPicture().data(), LogoPalette().data())}}));
  }
  ScratchDirectory scratch_;
};

TEST_F(LogoTest, ZoomBlitPlacesTheDescribedBlocksForRZeroAndTwentySeven) {
  const Page picture = LogoPicture();
  std::copy(picture.begin(), picture.end(), SourcePage);

  // r = 0, s = 1.4: 2 x 2 blocks, columns from x 88, 90, 91, 93, 94, rows from y 72, 73, 75, 76, 78.
  ZoomBlit(0, 0, 95, 30, 88, 72, 63 / 45.0, 63 / 45.0);
  const int columns[] = {88, 90, 91, 93, 94};
  const int rows[] = {72, 73, 75, 76, 78};
  for (int m = 0; m < 5; ++m) {
    for (int k = 0; k < 5; ++k) {
      // Later blocks start further right or lower, so a block's top-left pixel stays its own.
      uint8_t c = picture[m * 320 + k];
      if (c == 0) continue;
      EXPECT_EQ(WorkPage[rows[m] * 320 + columns[k]], c) << k << "," << m;
    }
  }
  EXPECT_EQ(WorkPage[72 * 320 + 87], 0);  // nothing left of the first column
  EXPECT_EQ(WorkPage[71 * 320 + 88], 0);  // nothing above the first row

  // r = 27, s = 2: 3 x 3 blocks at x 60 + 2k, y 62 + 2m, each overlapping its right and lower
  // neighbours by one pixel, where the later block wins.
  ClearPage(WorkPage);
  ZoomBlit(0, 0, 95, 30, 59, 62, 90 / 45.0, 90 / 45.0);
  Page want(PageSize, 0);
  for (int m = 0; m <= 30; ++m) {
    for (int k = 0; k <= 95; ++k) {
      uint8_t c = picture[m * 320 + k];
      if (c == 0) continue;
      for (int y = 62 + 2 * m; y < 65 + 2 * m; ++y)
        for (int x = 60 + 2 * k; x < 63 + 2 * k; ++x) want[y * 320 + x] = c;
    }
  }
  EXPECT_EQ(PageOf(WorkPage), want);
}

TEST_F(LogoTest, ZoomBlitMatchesExactArithmeticForEveryJitterAndKeepsHoles) {
  const Page picture = LogoPicture();
  std::copy(picture.begin(), picture.end(), SourcePage);
  for (int r = 0; r < 30; ++r) {
    // A trail under the logo: the holes must leave it showing.
    Page trail(PageSize);
    for (int o = 0; o < PageSize; ++o) trail[o] = static_cast<uint8_t>(o % 7 + 1);
    auto [dst_x, dst_y] = ExpectedPlacement(r);
    Page want = trail;
    PaintExactLogo(r, dst_x, dst_y, picture, want);
    // s as a sum and as one quotient: the offsets must not depend on the last bit.
    for (double s : {1.4 + r / 45.0, (63 + r) / 45.0}) {
      std::copy(trail.begin(), trail.end(), WorkPage);
      ZoomBlit(0, 0, 95, 30, static_cast<int16_t>(dst_x), static_cast<int16_t>(dst_y), s, s);
      ASSERT_EQ(PageOf(WorkPage), want) << "r = " << r << ", s = " << s;
    }
  }
}

TEST_F(LogoTest, ZoomBlitCutsBlocksAtThePageEdges) {
  FillPage(SourcePage, 9);
  ZoomBlit(0, 0, 3, 3, 316, 196, 2.0, 2.0);  // blocks reaching past the right and bottom
  ZoomBlit(0, 0, 3, 3, -6, -6, 2.0, 2.0);    // and starting before the left and top
  // Blocks 3 x 3 at x 317 + 2k, y 196 + 2m: the corner is reached, nothing wraps into the
  // next row's first pixels.
  EXPECT_EQ(WorkPage[199 * 320 + 319], 9);
  EXPECT_EQ(WorkPage[197 * 320 + 0], 0);
  EXPECT_EQ(WorkPage[197 * 320 + 1], 0);
  // From (-6, -6): blocks at x -5 + 2k, y -6 + 2m; the last ones reach x 3 and y 2.
  EXPECT_EQ(WorkPage[0], 9);
  EXPECT_EQ(WorkPage[2 * 320 + 3], 9);
  EXPECT_EQ(WorkPage[0 * 320 + 4], 0);
  EXPECT_EQ(WorkPage[3 * 320 + 0], 0);
}

TEST(BlurNonZeroPixels, MatchesThePlainPassAndKeepsZerosAndEdges) {
  Page page(PageSize);
  uint32_t state = 3;
  for (auto& p : page) {
    uint32_t v = NextRandom(state) >> 24;
    p = v < 90 ? 0 : static_cast<uint8_t>(v);  // about a third left at 0
  }
  // Never written: row 0, the pixel at x 0 of row 1, and row 199.
  for (int x = 0; x < 320; ++x) {
    page[x] = static_cast<uint8_t>(x | 1);
    page[199 * 320 + x] = static_cast<uint8_t>(x | 1);
  }
  page[320] = 201;
  Page plain = page;
  Page before = page;
  BlurNonZeroPixels(page.data());
  PlainBlurNonZeroPixels(plain.data());
  EXPECT_EQ(page, plain);
  for (int o = 0; o < PageSize; ++o) {
    if (before[o] == 0) {
      ASSERT_EQ(page[o], 0) << o;
    }
  }
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 321, page.begin()));
  EXPECT_TRUE(std::equal(before.begin() + 199 * 320, before.end(), page.begin() + 199 * 320));
}

// Fifty passes, as the logo's trail gets: the values settle toward the averages while the
// zeros stay, and every pass must still be the plain one, byte for byte.
TEST(BlurNonZeroPixels, FiftyPassesMatchThePlainPass) {
  Page page(PageSize);
  uint32_t state = 17;
  for (auto& p : page) {
    uint32_t v = NextRandom(state) >> 24;
    p = v < 50 ? 0 : static_cast<uint8_t>(v);  // about one in five at 0
  }
  Page plain = page;
  for (int pass = 0; pass < 50; ++pass) {
    BlurNonZeroPixels(page.data());
    PlainBlurNonZeroPixels(plain.data());
    ASSERT_EQ(page, plain) << "pass " << pass;
  }
}

// The song position for the scene's MusicGetInfo calls: a script, then its last value.
std::vector<uint16_t> PositionScript;
size_t PositionCalls = 0;
uint16_t ScriptedPosition() {
  size_t i = PositionCalls++;
  return i < PositionScript.size() ? PositionScript[i] : PositionScript.back();
}

void ScriptPositions(std::vector<uint16_t> script) {
  PositionScript = std::move(script);
  PositionCalls = 0;
  MusicSetPositionSource(ScriptedPosition);
}

Page BlurredTimes(Page page, int times) {
  for (int i = 0; i < times; ++i) BlurPage(page.data());
  return page;
}

TEST_F(LogoTest, FramesFollowThePlacementTableInTheDescribedOrder) {
  // The generator's fixed sequence, drawn ahead: enough frames to meet every jitter.
  std::vector<int> jitters;
  bool seen[30] = {};
  int distinct = 0;
  while (distinct < 30) {
    int r = Random(30);
    jitters.push_back(r);
    if (!seen[r]) ++distinct;
    seen[r] = true;
  }
  const int quiet = static_cast<int>(jitters.size());  // frames before the cue
  for (int i = 0; i < 9; ++i) jitters.push_back(Random(30));

  // Each frame as it should be shown, from the tested parts and the table above.
  const Page picture = LogoPicture();
  std::vector<Page> expected;
  FreshShow();
  std::copy(picture.begin(), picture.end(), SourcePage);
  for (int r : jitters) {
    auto [dst_x, dst_y] = ExpectedPlacement(r);
    const double s = 1.4 + r / 45.0;
    ZoomBlit(0, 0, 95, 30, static_cast<int16_t>(dst_x), static_cast<int16_t>(dst_y), s, s);
    BlurNonZeroPixels(WorkPage);
    expected.push_back(PageOf(WorkPage));
    FadePage(WorkPage, 1);
    BlurPage(WorkPage);
    if (expected.size() > static_cast<size_t>(quiet)) BlurPage(SourcePage);
  }
  const Page last_work = PageOf(WorkPage);
  const Page dissolved = PageOf(SourcePage);

  FreshShow();  // the generator starts again from its fixed state
  WriteArchive();
  EnterGraphicsMode();
  std::vector<uint16_t> script(static_cast<size_t>(quiet), 0);
  script.push_back(1);
  ScriptPositions(script);
  // Frame n is on the Screen at refresh n x LogoFrameRefreshes (the scene starts at 0).
  std::vector<Page> shown;
  headless::SetRefreshObserver([&](int64_t refresh) {
    if (refresh > 0 && refresh % LogoFrameRefreshes == 0) shown.emplace_back(Vga.screen.begin(), Vga.screen.end());
  });
  LogoScene();
  headless::SetRefreshObserver(nullptr);

  EXPECT_EQ(PositionCalls, expected.size());
  ASSERT_EQ(shown.size(), expected.size());
  for (size_t f = 0; f < expected.size(); ++f) {
    ASSERT_EQ(shown[f], expected[f]) << "frame " << f + 1 << ", r = " << jitters[f];
  }
  EXPECT_EQ(PageOf(Screen), expected.back());
  EXPECT_EQ(PageOf(WorkPage), last_work);
  EXPECT_EQ(PageOf(SourcePage), dissolved);
  EXPECT_EQ(PageOf(SourcePage), BlurredTimes(picture, 9));
  EXPECT_EQ(DacAsBytes(), LogoPalette());
}

TEST_F(LogoTest, OnlyFramesAwayFromOrderZeroCountTowardsTheNine) {
  struct Case {
    const char* name;
    std::vector<uint16_t> positions;
    size_t frames;
  };
  const std::vector<Case> cases = {
      {"already past order 0", {1}, 9},
      {"cue after three frames", {0, 0, 0, 1}, 12},
      {"back at 0 during the dissolve", {0, 2, 0, 0, 3, 3, 0, 1, 1, 1, 1, 1, 0, 1}, 14},
  };
  WriteArchive();
  const Page nine_times = BlurredTimes(LogoPicture(), 9);
  for (const auto& c : cases) {
    // Twice in a row: the dissolve counter is back at 0 when the scene returns.
    for (int run = 0; run < 2; ++run) {
      ScriptPositions(c.positions);
      LogoScene();
      EXPECT_EQ(PositionCalls, c.frames) << c.name << ", run " << run;
      EXPECT_EQ(PageOf(SourcePage), nine_times) << c.name << ", run " << run;
    }
  }
}

}  // namespace
