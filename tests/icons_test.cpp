// The desktop icons drawn from the logo: every size square, a rounded plate, the logo lit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/test_support.h"
#include "tools/data/icons.h"

namespace {

TEST(Icons, EachSizeIsAPlateWithTheLogoLitOnIt) {
  for (int size : IconSizes) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> rgba = MakeIcon(size);
    ASSERT_EQ(rgba.size(), static_cast<size_t>(size) * size * 4);
    auto at = [&](int x, int y) { return &rgba[(static_cast<size_t>(y) * size + x) * 4]; };
    // Rounded corners: mostly transparent at the very corners, opaque in the middle.
    for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
      EXPECT_LT(at(x, y)[3], 100);
    EXPECT_EQ(at(size / 2, size / 2)[3], 255);
    // The logo is there: bright pixels in the middle band, none in the top and bottom rows.
    int bright = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const uint8_t* p = at(x, y);
        bool lit = std::max({p[0], p[1], p[2]}) > 128;
        bright += lit;
        if (y < size / 8 || y >= size - size / 8) {
          EXPECT_FALSE(lit) << x << "," << y;
        }
      }
    }
    // A 96x31 logo across the plate lights about a twentieth of it, less at 16 px where
    // its outline takes a larger share.
    EXPECT_GT(bright, size * size / 25);
  }
}

// The lit part's height and width in pixels, lit meaning a bright, opaque pixel.
std::pair<int, int> LitExtent(const std::vector<uint8_t>& rgba, int size) {
  int top = size, bottom = -1, left = size, right = -1;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      if (std::max({p[0], p[1], p[2]}) <= 128 || p[3] < 255) continue;
      top = std::min(top, y), bottom = std::max(bottom, y);
      left = std::min(left, x), right = std::max(right, x);
    }
  }
  return {bottom - top + 1, right - left + 1};
}

// At 16 and 24 pixels the whole word would be lit a few pixels high: those sizes show a
// mark that is lit over most of the icon's height, drawn on whole pixels.
TEST(Icons, TheSmallSizesAreAMarkLitOverMostOfTheirHeight) {
  for (int size : {16, 24}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> rgba = MakeIcon(size);
    auto [height, width] = LitExtent(rgba, size);
    EXPECT_GE(height, size * 5 / 8);
    EXPECT_GE(width, size / 3);
    // Crisp: inside the plate each pixel is the mark's, its outline's or the plate's own, so
    // no pixel is a blend of the mark's gold with the black plate.
    int in_between = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
      int brightness = std::max({rgba[i], rgba[i + 1], rgba[i + 2]});
      in_between += rgba[i + 3] == 255 && brightness > 60 && brightness <= 128;
    }
    EXPECT_EQ(in_between, 0);
  }
  // From 32 pixels up it is the whole logo, as wide as the plate allows and so not as tall.
  auto [height, width] = LitExtent(MakeIcon(64), 64);
  EXPECT_GT(width, 64 / 2);
  EXPECT_LT(height, 64 / 2);
}

TEST(Icons, WrittenIntoTheHicolorLayout) {
  ScratchDirectory scratch;
  ASSERT_EQ(WriteIcons(scratch.path() / "icons", "lumbo"), "");
  for (int size : IconSizes) {
    std::string folder = std::to_string(size) + "x" + std::to_string(size);
    std::vector<uint8_t> png = ReadFileBytes(scratch.path() / "icons" / "hicolor" / folder / "apps" / "lumbo.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png[1], 'P');
    // IHDR's width and height, big-endian at bytes 16 and 20.
    EXPECT_EQ(png[18] << 8 | png[19], size);
    EXPECT_EQ(png[22] << 8 | png[23], size);
    EXPECT_EQ(png[25], 6);  // RGBA
  }
}

TEST(Icons, AFileInTheWayIsAFailureNamed) {
  ScratchDirectory scratch;
  scratch.Write("icons", std::string("not a folder"));
  std::string error = WriteIcons(scratch.path() / "icons", "lumbo");
  EXPECT_NE(error.find("cannot make"), std::string::npos) << error;
}

}  // namespace
