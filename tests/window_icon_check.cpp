// The icon built into the window is the desktop icons' art, pixel for pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lowlevel/window_icon.h"
#include "tools/data/icons.h"

namespace {

TEST(WindowIcon, IsTheSixtyFourPixelDesktopIcon) {
  ASSERT_EQ(WindowIconSize, 64);
  std::vector<uint8_t> desktop = MakeIcon(64);
  EXPECT_EQ(std::memcmp(WindowIconRgba, desktop.data(), desktop.size()), 0);
}

}  // namespace
