// The title bars: each retrace's Screen during the two slides, the hold, and the saved
// background.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/picture.h"
#include "assets/show_files.h"
#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/vga.h"
#include "scenes/blocks.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "tests/test_support.h"

namespace {

using Page = std::vector<uint8_t>;

// Every row of the bars picture differs from every other and from the displacement frame.
uint8_t PicturePixel(int x, int y) { return static_cast<uint8_t>(1 + (x + 7 * y) % 200); }
uint8_t DisplacePixel(int x, int y) { return static_cast<uint8_t>(201 + (x + 3 * y) % 50); }

bool RowEquals(const Page& page, int row, uint8_t (*pixel)(int, int), int source_row) {
  for (int x = 0; x < PageWidth; ++x) {
    if (page[row * PageWidth + x] != pixel(x, source_row)) return false;
  }
  return true;
}

class TitleBarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshShow();
    headless::SetTimeLimit(10);
    Page picture(PageSize);
    for (int y = 0; y < PageHeight; ++y) {
      for (int x = 0; x < PageWidth; ++x) picture[y * PageWidth + x] = PicturePixel(x, y);
    }
    for (int i = 0; i < 768; ++i) palette_[i] = static_cast<uint8_t>((i * 5 + 1) % 64);
    scratch_.Write(PictureArchiveName,
                   BuildArchive({{TitleBarsPictureOffset, EncodeLiteralRecord(picture.data(), palette_)}}));
    for (int y = 0; y < PageHeight; ++y) {
      for (int x = 0; x < PageWidth; ++x) Screen[y * PageWidth + x] = DisplacePixel(x, y);
    }
  }

  // Runs the scene, keeping the Screen of each of the first 33 refreshes it waits for and
  // the time stamp of the last of them.
  void RunScene() {
    // Past refresh 0 first, so that each of the scene's retrace waits meets one refresh.
    WaitRetrace();
    headless::SetRefreshObserver([this](int64_t) {
      if (steps_.size() == 33) return;
      steps_.emplace_back(Screen, Screen + PageSize);
      if (steps_.size() == 33) last_step_stamp_ = ReadTimeStamp();
    });
    TitleBarsScene();
    end_stamp_ = ReadTimeStamp();
  }

  ScratchDirectory scratch_;
  uint8_t palette_[768];
  std::vector<Page> steps_;
  int32_t last_step_stamp_ = 0;
  int32_t end_stamp_ = 0;
};

TEST_F(TitleBarsTest, TopBarSlidesDownWithRowFifteenLeading) {
  RunScene();
  ASSERT_EQ(steps_.size(), 33u);
  for (int i = 1; i <= 16; ++i) {
    const Page& screen = steps_[i - 1];
    for (int row = 0; row < i; ++row) {
      EXPECT_TRUE(RowEquals(screen, row, PicturePixel, 16 - i + row)) << "step " << i << " row " << row;
    }
    EXPECT_TRUE(RowEquals(screen, i - 1, PicturePixel, 15)) << "step " << i;
    for (int row = i; row < PageHeight; ++row) {
      EXPECT_TRUE(RowEquals(screen, row, DisplacePixel, row)) << "step " << i << " row " << row;
    }
  }
}

TEST_F(TitleBarsTest, BottomBarRisesAndItsFirstStepChangesNothing) {
  RunScene();
  ASSERT_EQ(steps_.size(), 33u);
  EXPECT_EQ(steps_[16], steps_[15]);
  for (int i = 2; i <= 17; ++i) {
    const Page& screen = steps_[15 + i];
    for (int row = 0; row < 16; ++row) EXPECT_TRUE(RowEquals(screen, row, PicturePixel, row));
    for (int row = 16; row < 201 - i; ++row) {
      EXPECT_TRUE(RowEquals(screen, row, DisplacePixel, row)) << "step " << i << " row " << row;
    }
    for (int row = 201 - i; row < PageHeight; ++row) {
      EXPECT_TRUE(RowEquals(screen, row, PicturePixel, 18 + row - (201 - i))) << "step " << i << " row " << row;
    }
  }
}

TEST_F(TitleBarsTest, HoldsJustOver2000UnitsThenSavesTheScreen) {
  RunScene();
  EXPECT_EQ(end_stamp_ - last_step_stamp_, 2001);

  const Page screen(Screen, Screen + PageSize);
  EXPECT_EQ(steps_.back(), screen);
  for (int row = 0; row < 16; ++row) EXPECT_TRUE(RowEquals(screen, row, PicturePixel, row));
  for (int row = 16; row < 184; ++row) EXPECT_TRUE(RowEquals(screen, row, DisplacePixel, row)) << row;
  for (int row = 184; row < 200; ++row) EXPECT_TRUE(RowEquals(screen, row, PicturePixel, row - 166)) << row;
  EXPECT_EQ(Page(SourcePage, SourcePage + PageSize), screen);
  const Page work(WorkPage, WorkPage + PageSize);
  for (int row = 0; row < PageHeight; ++row) EXPECT_TRUE(RowEquals(work, row, PicturePixel, row)) << row;
}

TEST_F(TitleBarsTest, NothingIsWrittenBelowTheScreen) {
  // The DAC follows the Screen in the display state: a row copied to row 200 would land
  // on the palette that LoadPicture has just set.
  RunScene();
  EXPECT_EQ(DacAsBytes(), std::vector<uint8_t>(palette_, palette_ + 768));
}

}  // namespace
