// The closing credits: the text put into TextBuffer, where the three lines land, the
// background they are drawn over, and the hold that no key shortens.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/scancodes.h"
#include "scenes/blocks.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "tests/test_support.h"

namespace {

using Page = std::vector<uint8_t>;

uint8_t BackgroundPixel(int o) { return static_cast<uint8_t>(o * 7 % 100); }

class CreditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshShow();
    InstallKeyboard();
    headless::SetTimeLimit(20);
    FillPage(WorkPage, 1);  // every cell solid ink: each drawn character is a 10x10 block
    for (int o = 0; o < PageSize; ++o) SourcePage[o] = BackgroundPixel(o);
    // What the viewer leaves: its text in the buffer, its last frame on the Screen.
    std::memset(TextBuffer, 0x55, TextBufferSize);
    std::memset(ComposePage, 0xEE, PageSize);
    std::memset(Screen, 0xEE, PageSize);
  }

  // The first column of rows y..y+9 that differs from the background.
  static int FirstInkedColumn(int y) {
    for (int x = 0; x < PageWidth; ++x) {
      for (int r = 0; r < 10; ++r) {
        const int o = (y + r) * PageWidth + x;
        if (Screen[o] != BackgroundPixel(o)) return x;
      }
    }
    return -1;
  }

  ScratchDirectory scratch_;
};

TEST_F(CreditsTest, PutsTheFirst124CharactersAndTwentySevenZeros) {
  CreditsScene();
  const std::string expected = std::string(34, ' ') + "code - zub" + std::string(25, ' ') + "music - tarvik 7" +
                               std::string(19, ' ') + "graphics - quandelor";
  ASSERT_EQ(expected.size(), 124u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(TextBuffer), 124), expected);
  for (int o = 124; o <= 150; ++o) EXPECT_EQ(TextBuffer[o], 0) << o;
  for (int o = 151; o < TextBufferSize; ++o) ASSERT_EQ(TextBuffer[o], 0x55) << o;
  EXPECT_EQ(TopLine, 1);
}

TEST_F(CreditsTest, ThreeLinesOverTheSavedBackground) {
  CreditsScene();
  EXPECT_EQ(FirstInkedColumn(68), 28);   // "C"
  EXPECT_EQ(FirstInkedColumn(88), 40);   // "M", widened
  EXPECT_EQ(FirstInkedColumn(108), 48);  // "G"

  // 8 + 13 + 18 characters with cells; every other pixel is the background, not the
  // viewer's frame.
  int inked = 0;
  for (int o = 0; o < PageSize; ++o) {
    const uint8_t v = BackgroundPixel(o);
    if (Screen[o] == v) continue;
    ++inked;
    EXPECT_EQ(Screen[o], static_cast<uint8_t>(2 * v + 16)) << o;
  }
  EXPECT_EQ(inked, 39 * 100);
  EXPECT_EQ(Page(ComposePage, ComposePage + PageSize), Page(Screen, Screen + PageSize));
  for (int o = 0; o < PageSize; ++o) ASSERT_EQ(SourcePage[o], BackgroundPixel(o)) << o;
}

TEST_F(CreditsTest, HoldsJustOver15000UnitsWhateverTheKeys) {
  headless::AddKeyEvent(100'000'000, ScanCode::Escape);  // Escape, held
  headless::TapKey(ScanCode::Enter, 0.5);
  headless::TapKey(ScanCode::Space, 1.0);
  headless::TapKey(ScanCode::Down, 1.5);
  const int32_t start = ReadTimeStamp();
  CreditsScene();
  EXPECT_EQ(ReadTimeStamp() - start, 15001);
}

}  // namespace
