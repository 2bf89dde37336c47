// The legibility measure: WCAG contrast of every ink pixel against the mean luminance of
// the background around it, on every viewer page, and the backdrop's mean grey.
#include <gtest/gtest.h>

#include <algorithm>

#include "assets/show_files.h"
#include "tests/test_support.h"
#include "tools/data/archive.h"
#include "tools/data/build.h"
#include "tools/data/legibility.h"
#include "tools/data/viewer_text.h"
#include "tools/data/pictures.h"

namespace {

TEST(DataLegibility, LuminanceAndRatioFollowWcag) {
  EXPECT_DOUBLE_EQ(RelativeLuminance(0, 0, 0), 0.0);
  EXPECT_NEAR(RelativeLuminance(255, 255, 255), 1.0, 1e-12);
  EXPECT_NEAR(RelativeLuminance(128, 128, 128), 0.2158, 1e-4);  // gamma, not 128/255
  EXPECT_NEAR(RelativeLuminance(0, 255, 0), 0.7152, 1e-12);
  EXPECT_NEAR(ContrastRatio(1.0, 0.0), 21.0, 1e-12);
  EXPECT_DOUBLE_EQ(ContrastRatio(0.3, 0.3), 1.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(0.0, 1.0), ContrastRatio(1.0, 0.0));
}

// Index 1 black, 2 white, 3 mid grey; the page is black but for what a case puts in.
struct Fixture {
  std::vector<uint8_t> background = std::vector<uint8_t>(64000, 1);
  std::vector<uint8_t> frame = std::vector<uint8_t>(64000, 1);
  std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);
  Fixture() {
    for (int c = 0; c < 3; ++c) {
      palette[2 * 3 + c] = 63;
      palette[3 * 3 + c] = 32;
    }
  }
};

TEST(DataLegibility, TheBackgroundIsTheElevenByElevenRoundTheInk) {
  const double white = 1.0, grey = RelativeLuminance(130, 130, 130);  // 32 -> (32 << 2) | 2
  struct Case {
    int bright_x, bright_y;  // one white background pixel, or none at -1
    int ink_x, ink_y;
    double mean;  // the background luminance the ink is measured against
  };
  const Case cases[] = {
      {-1, -1, 100, 100, 0.0},          {105, 105, 100, 100, white / 121},  // the corner of the window counts
      {106, 100, 100, 100, 0.0},                                            // one further does not
      {100, 94, 100, 100, 0.0},         {5, 5, 0, 0, white / 36},           // at the page's corner only 6x6 lie on it
      {314, 194, 319, 199, white / 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bright_x << "," << c.bright_y << " ink " << c.ink_x << "," << c.ink_y);
    Fixture f;
    if (c.bright_x >= 0) {
      f.background[c.bright_y * 320 + c.bright_x] = 2;
      f.frame[c.bright_y * 320 + c.bright_x] = 2;
    }
    f.frame[c.ink_y * 320 + c.ink_x] = 3;
    std::vector<double> ratios = InkContrasts(f.background.data(), f.frame.data(), f.palette.data());
    ASSERT_EQ(ratios.size(), 1u);
    EXPECT_NEAR(ratios[0], ContrastRatio(grey, c.mean), 1e-9);
  }
}

TEST(DataLegibility, OnlyPixelsTheTextChangedAreInk) {
  Fixture f;
  for (int x = 0; x < 320; ++x) f.background[50 * 320 + x] = f.frame[50 * 320 + x] = 2;
  EXPECT_TRUE(InkContrasts(f.background.data(), f.frame.data(), f.palette.data()).empty());
  f.frame[10] = 2;
  f.frame[20] = 3;
  EXPECT_EQ(InkContrasts(f.background.data(), f.frame.data(), f.palette.data()).size(), 2u);
}

std::vector<uint8_t> BuiltArchive() { return ReadFileBytes(BuiltDataDirectory() / PictureArchiveName); }

TEST(DataLegibility, MeasuresEveryPageTheViewerCanShow) {
  const std::vector<uint8_t> archive = BuiltArchive();
  struct Case {
    int lines;
    size_t pages;
  };
  for (Case c : {Case{0, 1}, Case{3, 1}, Case{15, 1}, Case{20, 6}}) {
    SCOPED_TRACE(c.lines);
    std::string text = NumberedText(c.lines);
    LegibilityReport report = MeasureLegibility(archive, std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(report.error, "");
    ASSERT_EQ(report.pages.size(), c.pages);
    for (size_t i = 0; i < c.pages; ++i) EXPECT_EQ(report.pages[i].top_line, static_cast<int>(i) + 1);
    // Line 0 of the file is never shown: a single line draws nothing.
    if (c.lines == 0) {
      EXPECT_EQ(report.pages[0].ink_pixels, 0u);
    }
    if (c.lines == 20) {
      EXPECT_GT(report.pages[0].ink_pixels, 0u);
      EXPECT_LE(report.pages[0].least_ratio, report.pages[0].typical_ratio);
    }
  }
}

// The margins are where the ink of any page ends: a letter in the first position inks
// from column 9, its cell starting at 8; the 31st position of a line starts at 308, and
// each M or W before it pushes it 2 pixels on.
TEST(DataLegibility, TheMarginsAreTheOutermostInkOfAnyPage) {
  const std::vector<uint8_t> archive = BuiltArchive();
  struct Case {
    std::string line;  // the one shown line, under the hidden one
    int left, right;
  };
  const Case cases[] = {
      {"H", 9, 16},
      {std::string(30, ' ') + "H", 309, 316},
      {"MW" + std::string(27, ' ') + "H", 10, 310},  // M inks from its cell's edge
      {"", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Result<std::vector<uint8_t>> text = FormatPlainText(c.line);
    ASSERT_TRUE(text.ok()) << text.error;
    LegibilityReport report = MeasureLegibility(archive, text.value);
    EXPECT_EQ(report.ink_left, c.left);
    EXPECT_EQ(report.ink_right, c.right);
  }
}

TEST(DataLegibility, ABrightBackdropUnderTheTextFails) {
  std::array<Picture, 5> pictures = MakeShowPictures();
  // The backdrop's lightest snow everywhere: its ink tint cannot stand out.
  pictures[4].page.fill(SnowRampFirst + SnowRampCount - 1);
  PackResult packed = PackPictures(pictures);
  ASSERT_EQ(packed.error, "");
  std::vector<uint8_t> text = ReadFileBytes(BuiltDataDirectory() / ViewerTextName);
  LegibilityReport report = MeasureLegibility(packed.value, text);
  ASSERT_EQ(report.error, "");
  bool legible = true;
  std::string printed = FormatLegibility(report, legible);
  EXPECT_FALSE(legible);
  EXPECT_LT(report.pages[0].least_ratio, LegibleLeastRatio);
  EXPECT_GT(report.mean_grey, 200);
  EXPECT_NE(printed.find("TOO FAINT"), std::string::npos);
}

TEST(DataLegibility, ACutArchiveIsAnErrorNotAFigure) {
  std::vector<uint8_t> archive = BuiltArchive();
  archive.resize(DisplacePictureOffset + 100);
  LegibilityReport report = MeasureLegibility(archive, {});
  EXPECT_NE(report.error, "");
  EXPECT_TRUE(report.pages.empty());
  bool legible = true;
  FormatLegibility(report, legible);
  EXPECT_FALSE(legible);
}

// The show's own text over the show's own backdrop: every page reads, and the picture is lit.
TEST(DataLegibility, TheBuiltTextReadsOnEveryPageOverALitBackdrop) {
  std::vector<uint8_t> text = ReadFileBytes(BuiltDataDirectory() / ViewerTextName);
  LegibilityReport report = MeasureLegibility(BuiltArchive(), text);
  ASSERT_EQ(report.error, "");
  size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\''));
  EXPECT_EQ(report.pages.size(), std::max<size_t>(1, lines - 14));
  for (const PageLegibility& page : report.pages) {
    SCOPED_TRACE(page.top_line);
    EXPECT_GT(page.ink_pixels, 0u);
    EXPECT_GE(page.least_ratio, LegibleLeastRatio);
    EXPECT_GE(page.typical_ratio, LegibleTypicalRatio);
  }
  EXPECT_GE(report.mean_grey, LitBackdropMeanGrey);
  // Laid out with both margins alike, as a page is set.
  EXPECT_EQ(report.ink_left, 9);
  EXPECT_NEAR(319 - report.ink_right, report.ink_left, 1) << "ink reaches column " << report.ink_right;
  bool legible = false;
  FormatLegibility(report, legible);
  EXPECT_TRUE(legible);
}

}  // namespace
