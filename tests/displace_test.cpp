// The displacement scene: the mirror pass, the random field, the target arithmetic of
// each frame with its wrap and rejections, and twenty frames held to the refresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "assets/picture.h"
#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/private/state.h"
#include "lowlevel/vga.h"
#include "scenes/blocks.h"
#include "scenes/pacing.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "tests/test_support.h"

namespace {

using Page = std::vector<uint8_t>;

// Values 1..253 that differ from their neighbours across and down.
Page DisplacePicture() {
  Page page(PageSize);
  uint32_t state = 5;
  for (auto& p : page) p = static_cast<uint8_t>(1 + (NextRandom(state) >> 24) % 253);
  return page;
}

constexpr uint8_t Kept = 0xFE;  // ComposePage before the frame: a rejected target keeps it

// One frame as stated, pixel by pixel with two divisions each; 15 past the field's end.
void PlainFrame(int k, const Page& field, const Page& source, Page& compose) {
  for (int p = 0; p < PageSize; ++p) {
    int dx = (field[p] - 15) / k;
    int dy = ((p + 1 < PageSize ? field[p + 1] : 15) - 15) / k;
    int t = p + dx + 320 * dy;
    int h = t < 0 ? t + 65536 : t >= 65536 ? t - 65536 : t;
    if (h >= 1 && h <= 63999) compose[p] = source[h];
  }
}

class DisplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshShow();
    headless::SetTimeLimit(60);
  }
};

TEST_F(DisplaceTest, TargetsWrapModulo65536AndRejectZeroAndPastThePage) {
  struct Case {
    const char* name;
    int k;
    std::vector<std::pair<int, uint8_t>> field;  // offset, value; elsewhere 15
    int p;
    int source;  // the offset whose colour pixel p takes, or -1: it keeps its value
  };
  const std::vector<Case> cases = {
      {"row 0 col 100, dy -15: t -4700 gives row 190 col 36", 1, {{101, 0}}, 100, 190 * 320 + 36},
      {"row 4 col 0, dy -5: t -320 rejected", 1, {{1281, 10}}, 4 * 320, -1},
      {"p 63998, dx 15 dy 15: t 68813 gives row 10 col 77", 1, {{63998, 30}, {63999, 30}}, 63998, 10 * 320 + 77},
      {"t -1537 wraps to 63999", 1, {{64, 10}}, 63, 63999},
      {"t -1536 wraps to 64000, rejected", 1, {{65, 10}}, 64, -1},
      {"t 65536 wraps to 0, rejected", 1, {{63937, 20}}, 63936, -1},
      {"t 65537 wraps to 1", 1, {{63938, 20}}, 63937, 1},
      {"t 0 rejected", 1, {{15, 0}}, 15, -1},
      {"t 64005 rejected", 1, {{63990, 30}}, 63990, -1},
      {"k 2: value 0 gives dx -7", 2, {{5000, 0}}, 5000, 4993},
      {"k 2: value 30 gives dx 7", 2, {{5000, 30}}, 5000, 5007},
      {"k 2: value 0 below gives dy -7", 2, {{5001, 0}}, 5000, 5000 - 7 * 320},
      {"k 2: value 14 gives 0, not -1", 2, {{5000, 14}, {5001, 16}}, 5000, 5000},
      {"k 16: the largest value moves nothing", 16, {{5000, 30}, {5001, 0}}, 5000, 5000},
      {"pixel 63999 has no vertical displacement", 1, {}, 63999, 63999},
      {"pixel 0 never takes its own colour", 1, {}, 0, -1},
  };
  const Page source = DisplacePicture();
  for (const auto& c : cases) {
    std::copy(source.begin(), source.end(), SourcePage);
    std::fill(WorkPage, WorkPage + PageSize, 15);
    for (auto [at, value] : c.field) WorkPage[at] = value;
    std::fill(ComposePage, ComposePage + PageSize, Kept);
    DisplaceFrame(static_cast<int16_t>(c.k));
    EXPECT_EQ(ComposePage[c.p], c.source < 0 ? Kept : source[c.source]) << c.name;
  }
}

TEST_F(DisplaceTest, AllFifteenFieldShowsThePictureButPixelZero) {
  const Page source = DisplacePicture();
  std::copy(source.begin(), source.end(), SourcePage);
  std::fill(WorkPage, WorkPage + PageSize, 15);
  for (int k : {1, 2, 20}) {
    ClearPage(ComposePage);
    DisplaceFrame(static_cast<int16_t>(k));
    Page want = source;
    want[0] = 0;
    EXPECT_EQ(PageOf(ComposePage), want) << "k = " << k;
  }
}

TEST_F(DisplaceTest, EveryFrameEqualsThePlainCodeOnRandomFields) {
  const Page source = DisplacePicture();
  Page field(PageSize);
  uint32_t state = 77;
  for (auto& f : field) f = static_cast<uint8_t>((NextRandom(state) >> 16) % 31);
  // The extremes at the corners, where the wrap and the rejections happen.
  for (int o = 0; o < 700; ++o) field[o] = static_cast<uint8_t>(o % 2 ? 0 : 30);
  for (int o = 63300; o < PageSize; ++o) field[o] = static_cast<uint8_t>(o % 3 ? 30 : 0);
  std::copy(source.begin(), source.end(), SourcePage);
  std::copy(field.begin(), field.end(), WorkPage);
  Page plain(PageSize, 0);
  for (int k = 1; k <= 20; ++k) {
    DisplaceFrame(static_cast<int16_t>(k));
    PlainFrame(k, field, source, plain);
    ASSERT_EQ(PageOf(ComposePage), plain) << "k = " << k;
  }
}

TEST_F(DisplaceTest, SceneMirrorsFillsTheFieldAndShowsTwentyFramesSettling) {
  const Page picture = DisplacePicture();
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 13 + 2) % 64);
  ScratchDirectory scratch;
  scratch.Write("data.dat",
                BuildArchive({{DisplacePictureOffset, EncodeLiteralRecord(picture.data(), palette.data())}}));
  EnterGraphicsMode();
  std::vector<Page> shown;  // frame n is on the Screen at refresh n x DisplaceFrameRefreshes
  headless::SetRefreshObserver([&](int64_t refresh) {
    if (refresh > 0 && refresh % DisplaceFrameRefreshes == 0) shown.emplace_back(Vga.screen.begin(), Vga.screen.end());
  });
  DisplaceScene();
  headless::SetRefreshObserver(nullptr);

  Page mirrored = picture;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 160; ++x) mirrored[y * 320 + 319 - x] = picture[y * 320 + x];
  EXPECT_EQ(PageOf(SourcePage), mirrored);
  EXPECT_EQ(SourcePage[50 * 320 + 160], picture[50 * 320 + 159]);
  EXPECT_EQ(SourcePage[50 * 320 + 319], picture[50 * 320 + 0]);

  // The field: the generator's values 0..30, one a pixel in increasing order.
  const Page field = PageOf(WorkPage);
  ResetRandom();
  Page drawn(PageSize);
  for (auto& d : drawn) d = static_cast<uint8_t>(Random(31));
  EXPECT_EQ(field, drawn);
  EXPECT_EQ(*std::max_element(field.begin(), field.end()), 30);
  EXPECT_EQ(*std::min_element(field.begin(), field.end()), 0);

  Page plain(PageSize, 0);  // ComposePage is all 0 at entry and never cleared
  ASSERT_EQ(shown.size(), 20u);
  for (int k = 1; k <= 20; ++k) {
    PlainFrame(k, field, mirrored, plain);
    ASSERT_EQ(shown[k - 1], plain) << "frame " << k;
  }
  EXPECT_EQ(shown[15], shown[19]);  // from frame 16 on every pixel is in its own place
  Page settled = mirrored;
  settled[0] = plain[0];
  EXPECT_EQ(PageOf(Screen), settled);
  EXPECT_EQ(PageOf(ComposePage), settled);
  EXPECT_EQ(DacAsBytes(), palette);
  // Twenty frames of DisplaceFrameRefreshes each, from virtual time 0.
  EXPECT_EQ(platform::NowNs(), RefreshStartNs(20 * DisplaceFrameRefreshes));
}

}  // namespace
