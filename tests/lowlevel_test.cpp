// Keyboard table, time stamps and waits, and the key mapping, on the headless backend.
#include <gtest/gtest.h>

#include "lowlevel/headless.h"
#include "lowlevel/keymap.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/private/state.h"
#include "lowlevel/vga.h"
#include "show/show.h"

namespace {

class LowLevel : public ::testing::Test {
 protected:
  void SetUp() override { ResetShow(); }
};

// The DAC's 6 bits widened by repeating their top bits: black stays 0, full 63 is 255,
// and every step up is a step up.
TEST(Dac6To8, EveryValueRepeatsItsTopBitsBelow) {
  for (int v = 0; v < 64; ++v) {
    EXPECT_EQ(Dac6To8(static_cast<uint8_t>(v)), (v << 2) | (v >> 4)) << v;
    if (v > 0) {
      EXPECT_GT(Dac6To8(static_cast<uint8_t>(v)), Dac6To8(static_cast<uint8_t>(v - 1))) << v;
    }
  }
  EXPECT_EQ(Dac6To8(0), 0);
  EXPECT_EQ(Dac6To8(63), 255);
}

TEST_F(LowLevel, WaitUnitsLastsStrictlyMoreThanItsCount) {
  struct Case {
    int32_t n;
    int32_t least, most;
  };
  // -5 returns at the first reading; 0 once the stamp has moved by one unit.
  const Case cases[] = {{-5, 0, 0}, {0, 1, 1}, {1, 2, 2}, {250, 251, 251}, {2000, 2001, 2001}, {15000, 15001, 15001}};
  for (const Case& c : cases) {
    int32_t start = ReadTimeStamp();
    WaitUnits(c.n);
    int32_t spent = ReadTimeStamp() - start;
    EXPECT_GE(spent, c.least) << c.n;
    EXPECT_LE(spent, c.most) << c.n;
  }
}

TEST_F(LowLevel, TimeStampUnitIs256PitPeriods) {
  // 1193182 Hz / 256: 4660.87 units a second, 256 units one 18.2065 Hz tick.
  platform::WaitUntilNs(1'000'000'000);
  EXPECT_EQ(ReadTimeStamp(), 4660);
  for (int32_t units : {1, 255, 256, 4660, 256000, 1'000'000, 400'000'000}) {
    EXPECT_EQ(TimeStampOfNs(NsOfTimeStamp(units)), units);
    EXPECT_EQ(TimeStampOfNs(NsOfTimeStamp(units) - 1), units - 1);
  }
}

TEST_F(LowLevel, WaitsKeepTheirLengthWhereTheStampWraps) {
  // Just before 2^31 units (5.3 days): the stamp turns negative, the waits go on.
  platform::WaitUntilNs(NsOfTimeStamp((int64_t{1} << 31) - 100));
  int32_t before = ReadTimeStamp();
  WaitUnits(250);
  int32_t after = ReadTimeStamp();
  EXPECT_LT(after, 0);
  EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(after) - static_cast<uint32_t>(before)), 251);
}

TEST_F(LowLevel, WaitRetraceReturnsAtTheStartOfTheNextRefresh) {
  WaitRetrace();
  EXPECT_EQ(platform::NowNs(), RefreshStartNs(1));
  WaitRetrace();
  EXPECT_EQ(platform::NowNs(), RefreshStartNs(2));
  platform::WaitUntilNs(RefreshStartNs(2) + 5);
  WaitRetrace();
  EXPECT_EQ(platform::NowNs(), RefreshStartNs(3));
  for (int i = 0; i < 70; ++i) WaitRetrace();
  // 73 refreshes at 70.086 Hz.
  EXPECT_NEAR(static_cast<double>(platform::NowNs()) / 1e9, 73 / 70.086, 1e-6);
}

TEST_F(LowLevel, KeyTableFollowsPressAndRelease) {
  InstallKeyboard();
  KeyboardIsr(0x48);
  EXPECT_EQ(KeyTable[0x48], 0x80);
  KeyboardIsr(0x48);  // a typematic repeat is a press
  EXPECT_EQ(KeyTable[0x48], 0x80);
  KeyboardIsr(0xC8);
  EXPECT_EQ(KeyTable[0x48], 0);
  // Extended keys: the E0h prefix lands in entry 60h as a release.
  KeyboardIsr(0x60);
  KeyboardIsr(0xE0);
  KeyboardIsr(0x50);
  EXPECT_EQ(KeyTable[0x60], 0);
  EXPECT_EQ(KeyTable[0x50], 0x80);
}

TEST_F(LowLevel, EscapeDownReadsTheLatestByteNotTheTable) {
  InstallKeyboard();
  KeyboardIsr(0x01);
  EXPECT_TRUE(EscapeDown());
  KeyboardIsr(0x39);  // Space tapped while Escape is still held
  EXPECT_FALSE(EscapeDown());
  EXPECT_EQ(KeyTable[0x01], 0x80);
  KeyboardIsr(0xB9);
  EXPECT_FALSE(EscapeDown());
  KeyboardIsr(0x01);
  KeyboardIsr(0x81);
  EXPECT_FALSE(EscapeDown());
}

TEST_F(LowLevel, InstallAndRestoreAreIdempotent) {
  RestoreKeyboard();  // without a prior install: nothing
  EXPECT_FALSE(KeyboardInstalled());
  KeyboardIsr(0x02);
  EXPECT_EQ(KeyTable[0x02], 0);  // no handler, no table update
  InstallKeyboard();
  KeyboardIsr(0x1E);
  InstallKeyboard();  // a second install only clears the table
  EXPECT_TRUE(KeyboardInstalled());
  EXPECT_EQ(KeyTable[0x1E], 0);
  KeyboardIsr(0x1E);
  RestoreKeyboard();
  RestoreKeyboard();
  EXPECT_FALSE(KeyboardInstalled());
  EXPECT_EQ(KeyTable[0x1E], 0x80);  // the table keeps its last contents
}

TEST_F(LowLevel, FocusLossReleasesEveryHeldKey) {
  InstallKeyboard();
  headless::AddKeyEvent(1'000'000, 0x50);
  headless::AddKeyEvent(1'000'000, 0x1D);
  headless::AddFocusLost(0.01);
  platform::WaitUntilNs(5'000'000);
  EXPECT_EQ(KeyTable[0x50], 0x80);
  platform::WaitUntilNs(20'000'000);
  EXPECT_EQ(KeyTable[0x50], 0);
  EXPECT_EQ(KeyTable[0x1D], 0);
}

TEST(KeyMap, PhysicalKeysReachTheirSet1Codes) {
  struct Case {
    int usage;
    uint8_t code;
    bool extended;
  };
  const Case cases[] = {
      {0x29, 0x01, false},  // Escape
      {0x1E, 0x02, false},  // 1
      {0x1F, 0x03, false},  // 2
      {0x59, 0x4F, false},  // keypad 1 / End
      {0x5A, 0x50, false},  // keypad 2 / Down
      {0x52, 0x48, true},   // grey Up on keypad 8's entry
      {0x51, 0x50, true},   // grey Down
      {0x4B, 0x49, true},   // Page Up
      {0x4E, 0x51, true},   // Page Down
      {0x4D, 0x4F, true},   // End
      {0x4A, 0x47, true},   // Home
      {0x28, 0x1C, false},  // Enter
      {0x58, 0x1C, true},   // keypad Enter
      {0x2C, 0x39, false},  // Space
      {0x14, 0x10, false},  // Q (by position: AZERTY's A)
      {0x1D, 0x2C, false},  // Z
      {0xE4, 0x1D, true},   // right Ctrl
      {0xE2, 0x38, false},  // left Alt
      {0x7F, 0x00, false},  // no PC key
  };
  for (const Case& c : cases) {
    Set1Key key = Set1KeyOfUsbUsage(c.usage);
    EXPECT_EQ(key.make_code, c.code) << std::hex << c.usage;
    EXPECT_EQ(key.extended, c.extended) << std::hex << c.usage;
  }
}

TEST_F(LowLevel, TextModeShowsColoursThroughTheirDacEntries) {
  EnterTextMode();
  // The EGA colours as mode 3 loads them: light grey in 7, brown in 20, white in 63.
  EXPECT_EQ(Vga.dac[7].red, 42);
  EXPECT_EQ(Vga.dac[20].green, 21);
  EXPECT_EQ(Vga.dac[63].blue, 63);
  WriteConsoleLine("");
  WriteConsoleLine(" H");  // light grey on black, row 1, column 1
  SetPaletteEntry(7, 10, 20, 30);
  headless::Frame frame = headless::CurrentFrame();
  ASSERT_TRUE(frame.text_mode);
  EXPECT_EQ(frame.width, 720);
  EXPECT_EQ(frame.height, 400);
  int ink = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 9; ++x) {
      bool set = x < 8 && (TextFont['H'][y] & (0x80 >> x));
      uint8_t pixel = frame.pixels[(16 + y) * 720 + 9 + x];
      EXPECT_EQ(pixel, set ? 7 : 0) << x << "," << y;  // ink through entry 7; the ninth column blank
      ink += set;
    }
  }
  EXPECT_GT(ink, 10);
  EXPECT_EQ(frame.dac[21], 10);
}

TEST_F(LowLevel, LineGraphicsJoinAcrossTheNinthColumn) {
  EnterTextMode();
  WriteConsoleLine(std::string("\xC4\xC4H"));  // two horizontal box lines, then a letter
  headless::Frame frame = headless::CurrentFrame();
  int joined = 0, letter_gap = 0;
  for (int y = 0; y < 16; ++y) {
    bool line_ink = TextFont[0xC4][y] & 1;
    EXPECT_EQ(frame.pixels[y * 720 + 8], line_ink ? 7 : 0) << y;
    joined += line_ink;
    letter_gap += frame.pixels[y * 720 + 2 * 9 + 8] != 0;
  }
  EXPECT_GT(joined, 0);
  EXPECT_EQ(letter_gap, 0);  // other codes keep the ninth column blank
}

TEST_F(LowLevel, GraphicsModeClearsTheScreenAndLoadsTheDefaultPalette) {
  Screen[0] = 9;
  EnterGraphicsMode();
  EXPECT_EQ(Screen[0], 0);
  EXPECT_EQ(Vga.dac[15].red, 63);   // white
  EXPECT_EQ(Vga.dac[31].red, 63);   // the grey ramp's top
  EXPECT_EQ(Vga.dac[32].blue, 63);  // blue begins the colour blocks
  for (int i = 248; i < 256; ++i) EXPECT_EQ(Vga.dac[static_cast<size_t>(i)], Rgb6{});
  SetPaletteEntry(5, 70, 63, 64);  // the DAC keeps six bits
  EXPECT_EQ(Vga.dac[5], (Rgb6{70 & 63, 63, 64 & 63}));
  EXPECT_EQ(Dac6To8(63), 255);
  EXPECT_EQ(Dac6To8(0), 0);
  EXPECT_EQ(Dac6To8(32), 130);
}

}  // namespace
