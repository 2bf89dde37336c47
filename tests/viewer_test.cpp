// The text viewer: loading introtxt.txt, the scroll keys and their limits, the frame's
// fourteen lines, the pace and Escape, driven through the headless backend's key script.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "assets/picture.h"
#include "assets/show_files.h"
#include "lowlevel/console.h"
#include "lowlevel/exit.h"
#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/scancodes.h"
#include "lowlevel/private/state.h"
#include "lowlevel/vga.h"
#include "scenes/blocks.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "tests/test_support.h"

namespace {

using Page = std::vector<uint8_t>;

constexpr uint8_t EscapeKey = ScanCode::Escape;
constexpr uint8_t UpKey = ScanCode::Up;
constexpr uint8_t PageUpKey = ScanCode::PageUp;
constexpr uint8_t DownKey = ScanCode::Down;
constexpr uint8_t PageDownKey = ScanCode::PageDown;

constexpr uint8_t Background = 3;
constexpr uint8_t InkedBackground = 2 * Background + 16;

int64_t Ns(double s) { return static_cast<int64_t>(s * 1e9); }

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshShow();
    InstallKeyboard();
    headless::SetTimeLimit(120);
    // A font whose every cell is solid ink, so that each drawn character is a 10x10 block.
    font_.assign(PageSize, 1);
    for (int i = 0; i < 768; ++i) palette_[i] = static_cast<uint8_t>((i * 7 + 2) % 64);
    scratch_.Write(PictureArchiveName,
                   BuildArchive({{FontPictureOffset, EncodeLiteralRecord(font_.data(), palette_)}}));
    FillPage(SourcePage, Background);
  }

  // Runs the scene, noting TopLine at every refresh.
  void RunScene() {
    headless::SetRefreshObserver([this](int64_t) {
      if (tops_.empty() || tops_.back() != TopLine) tops_.push_back(TopLine);
      timed_tops_.push_back({platform::NowNs(), TopLine});
    });
    TextViewerScene();
    end_stamp_ = ReadTimeStamp();
  }

  // TopLine as the last refresh at or before the time found it.
  int TopLineAt(double s) const {
    int top = 0;
    for (const auto& [ns, value] : timed_tops_) {
      if (ns <= Ns(s)) top = value;
    }
    return top;
  }

  static void Hold(uint8_t key, double from_s, double to_s) { headless::TapKey(key, from_s, to_s - from_s); }
  static void PressEscape(double at_s) { headless::AddKeyEvent(Ns(at_s), EscapeKey); }

  // The run ends with ShowExit after ShutDownShow and the report line.
  int ExitCodeOfLoad() {
    try {
      LoadViewerText();
    } catch (const ShowExit& exit) {
      return exit.code;
    }
    return -1;
  }

  ScratchDirectory scratch_;
  Page font_;
  uint8_t palette_[768];
  std::vector<int> tops_;  // TopLine as it changed, from the first refresh on
  std::vector<std::pair<int64_t, int>> timed_tops_;
  int32_t end_stamp_ = 0;
};

TEST_F(ViewerTest, LoadReadsTheFileTurnsQuoteMarksToZeroAndLoadsTheFont) {
  std::memset(TextBuffer, 0x55, TextBufferSize);
  const std::string text = FileLine("FIRST") + FileLine("IT'S OURS") + FileLine("LAST");
  scratch_.Write("introtxt.txt", text);
  LineCount = 0;
  LoadViewerText();

  EXPECT_EQ(LineCount, 4);  // three lines and the apostrophe in the second
  for (size_t o = 0; o < text.size(); ++o) {
    EXPECT_EQ(TextBuffer[o], text[o] == '\'' ? 0 : static_cast<uint8_t>(text[o])) << o;
  }
  for (int o = static_cast<int>(text.size()); o <= 32000; ++o) ASSERT_EQ(TextBuffer[o], 0) << o;
  for (int o = 32001; o < TextBufferSize; ++o) ASSERT_EQ(TextBuffer[o], 0x55) << o;
  EXPECT_EQ(Page(WorkPage, WorkPage + PageSize), font_);
  EXPECT_EQ(DacAsBytes(), std::vector<uint8_t>(palette_, palette_ + 768));
}

TEST_F(ViewerTest, FileLongerThanTheBufferIsReadAsFarAsItFits) {
  const std::string text = NumberedText(1500);  // 51000 bytes
  scratch_.Write("introtxt.txt", text);
  LoadViewerText();
  EXPECT_EQ(LineCount, 1470);  // the quote marks at 34r + 31 below 50000
  for (int o = 0; o < TextBufferSize; ++o) {
    ASSERT_EQ(TextBuffer[o], text[o] == '\'' ? 0 : static_cast<uint8_t>(text[o])) << o;
  }
}

TEST_F(ViewerTest, FileFailuresEndTheRunAfterTheShutdown) {
  struct Case {
    const char* what;
    int code;
    const char* line;
  };
  const Case cases[] = {
      {"missing", 2, "Runtime error 002 at 0003:0027."},
      {"directory", 5, "Runtime error 005 at 0003:0027."},
      {"no data.dat", 2, "Runtime error 002 at 0002:0031."},  // the font comes after the text
  };
  for (const auto& c : cases) {
    const std::string what = c.what;
    std::filesystem::remove_all(scratch_.path() / "introtxt.txt");
    if (what == "directory") std::filesystem::create_directory(scratch_.path() / "introtxt.txt");
    if (what == "no data.dat") {
      scratch_.Write("introtxt.txt", NumberedText(3));
      std::filesystem::remove(scratch_.path() / PictureArchiveName);
    }
    InstallKeyboard();
    ClearConsoleLog();
    EXPECT_EQ(ExitCodeOfLoad(), c.code) << what;
    EXPECT_FALSE(KeyboardInstalled()) << what;
    ASSERT_EQ(ConsoleLog().size(), 1u) << what;
    EXPECT_EQ(ConsoleLog().back(), c.line) << what;
  }
}

TEST_F(ViewerTest, KeysMoveTopLineWithinItsLimits) {
  struct Case {
    int line_count, top;
    std::vector<uint8_t> keys;
    int after;
  };
  const Case cases[] = {
      {20, 1, {DownKey}, 2},
      {20, 6, {DownKey}, 6},
      {20, 1, {PageDownKey}, 6},  // 1 is not below 20 - 28
      {100, 1, {PageDownKey}, 15},
      {100, 71, {PageDownKey}, 85},
      {100, 72, {PageDownKey}, 86},
      {100, 86, {PageDownKey}, 86},
      {100, 86, {PageUpKey}, 72},
      {100, 15, {PageUpKey}, 1},
      {100, 14, {PageUpKey}, 1},  // not above 14: straight to 1, not to 0
      {100, 16, {PageUpKey}, 2},
      {100, 2, {UpKey}, 1},
      {100, 1, {UpKey}, 1},
      {100, 50, {UpKey, DownKey}, 50},
      {100, 1, {UpKey, DownKey}, 2},  // Up first, which cannot act at 1
      {100, 86, {UpKey, DownKey}, 86},
      {100, 30, {PageUpKey, PageDownKey}, 30},
      {100, 30, {UpKey, PageUpKey, DownKey, PageDownKey}, 30},  // 29, 15, 16, 30
      {16, 1, {DownKey}, 2},
      {16, 2, {DownKey}, 2},
      {15, 1, {DownKey}, 1},
      {15, 1, {PageDownKey}, 1},
      {14, 1, {PageDownKey}, 1},  // 14 - 14 is 0: held at 1
      {0, 1, {DownKey}, 1},
      {0, 1, {PageDownKey}, 1},
      {-20, 1, {PageDownKey}, 1},  // signed: a negative count never scrolls
      {0, 1, {}, 1},
  };
  InstallKeyboard();
  for (const auto& c : cases) {
    LineCount = static_cast<int16_t>(c.line_count);
    TopLine = static_cast<int16_t>(c.top);
    for (uint8_t key : c.keys) KeyboardIsr(key);
    TextViewerFrame();
    for (uint8_t key : c.keys) KeyboardIsr(static_cast<uint8_t>(key | 0x80));
    EXPECT_EQ(TopLine, c.after) << "count " << c.line_count << " top " << c.top << " keys " << c.keys.size();
  }
}

TEST_F(ViewerTest, FrameDrawsFourteenLinesFromTopLineBetweenTheBars) {
  // File line r has an "A" at character r % 31, so line n shows it at position 1 + n % 31.
  std::string text;
  for (int r = 0; r < 40; ++r) {
    std::string line(31, ' ');
    line[r % 31] = 'A';
    text += FileLine(line);
  }
  scratch_.Write("introtxt.txt", text);
  std::memset(Screen, 0xEE, PageSize);
  PressEscape(0);  // ends the scene after its first frame
  RunScene();

  for (int top : {1, 5}) {
    if (top != 1) {
      TopLine = static_cast<int16_t>(top);
      TextViewerFrame();
    }
    Page expected(PageSize, Background);
    for (int i = 0; i < 14; ++i) {
      const int n = top + i;
      const int x = 10 * (1 + n % 31) - 2;
      for (int r = 0; r < 10; ++r) {
        std::memset(&expected[(28 + 10 * i + r) * PageWidth + x], InkedBackground, 10);
      }
    }
    EXPECT_EQ(Page(Screen, Screen + PageSize), expected) << "top " << top;
    EXPECT_EQ(Page(ComposePage, ComposePage + PageSize), expected) << "top " << top;
  }
  EXPECT_EQ(Page(SourcePage, SourcePage + PageSize), Page(PageSize, Background));
}

TEST_F(ViewerTest, EmptyFileShowsTheBackgroundAndNoKeyScrolls) {
  scratch_.Write("introtxt.txt", "");
  Hold(DownKey, 0.1, 0.5);
  Hold(PageDownKey, 0.6, 1.0);
  PressEscape(1.5);
  RunScene();
  EXPECT_EQ(LineCount, 0);
  EXPECT_EQ(tops_, std::vector<int>{1});
  EXPECT_EQ(Page(Screen, Screen + PageSize), Page(PageSize, Background));
}

TEST_F(ViewerTest, TwentyLinesScrollToSixAndNoFurther) {
  struct Case {
    uint8_t key;
    std::vector<int> tops;
  };
  const Case cases[] = {{DownKey, {1, 2, 3, 4, 5, 6}}, {PageDownKey, {1, 6}}};
  for (const auto& c : cases) {
    FreshShow();
    InstallKeyboard();
    headless::SetTimeLimit(120);
    FillPage(SourcePage, Background);
    tops_.clear();
    scratch_.Write("introtxt.txt", NumberedText(20));
    Hold(c.key, 0.1, 1.5);
    PressEscape(2.0);
    RunScene();
    EXPECT_EQ(tops_, c.tops) << int{c.key};
  }
}

TEST_F(ViewerTest, HundredLinesPageDownThenPageUp) {
  scratch_.Write("introtxt.txt", NumberedText(100));
  Hold(PageDownKey, 0.1, 1.5);
  Hold(PageUpKey, 2.0, 3.5);
  PressEscape(4.0);
  RunScene();
  EXPECT_EQ(tops_, (std::vector<int>{1, 15, 29, 43, 57, 71, 85, 86, 72, 58, 44, 30, 16, 2, 1}));
}

TEST_F(ViewerTest, UpAndDownTogetherOnlyMoveFromTheFirstLine) {
  scratch_.Write("introtxt.txt", NumberedText(100));
  Hold(UpKey, 0.1, 0.5);
  Hold(DownKey, 0.1, 0.5);  // both held: 1 becomes 2 and stays
  Hold(DownKey, 0.8, 1.1);  // Down alone scrolls on
  Hold(UpKey, 1.5, 2.5);
  Hold(DownKey, 1.5, 2.5);  // both held again: nothing moves
  PressEscape(3.0);
  RunScene();
  EXPECT_EQ(TopLineAt(0.7), 2);
  ASSERT_GE(tops_.size(), 4u);
  EXPECT_EQ(TopLineAt(1.4), tops_.back());
  std::vector<int> steps;
  for (int v = 1; v <= tops_.back(); ++v) steps.push_back(v);
  EXPECT_EQ(tops_, steps);
  EXPECT_EQ(TopLine, tops_.back());
}

TEST_F(ViewerTest, ShortAndLongFileLinesShiftEveryLaterLine) {
  // Line 1 of 33 or 35 bytes; lines 2 and 3 carry an "A" at their first character.
  struct Case {
    int line1_characters;
    int x;
  };
  const Case cases[] = {{30, -2}, {31, 8}, {32, 18}};
  for (const auto& c : cases) {
    const std::string text =
        FileLine("FIRST") + std::string(c.line1_characters, 'X') + "'\r\n" + FileLine("A") + FileLine("A");
    scratch_.Write("introtxt.txt", text);
    FreshShow();
    LoadViewerText();
    EXPECT_EQ(LineCount, 4);
    for (int n : {2, 3}) {
      ClearPage(ComposePage);
      DrawTextLine(n, 0, 50);
      std::vector<int> changed;
      for (int o = 0; o < PageSize; ++o) {
        if (ComposePage[o] != 0) changed.push_back(o);
      }
      std::vector<int> cell;
      for (int r = 0; r < 10; ++r) {
        for (int col = 0; col < 10; ++col) cell.push_back((50 + r) * PageWidth + c.x + col);
      }
      EXPECT_EQ(changed, cell) << c.line1_characters << " characters, line " << n;
    }
  }
}

TEST_F(ViewerTest, FramesLastJustOver250UnitsAndEscapeEndsTheOneItIsDownIn) {
  scratch_.Write("introtxt.txt", NumberedText(30));
  // Frames end at multiples of 251 units (about 53.85 ms): these taps fall between two
  // Escape tests.
  headless::TapKey(EscapeKey, 0.50, 0.01);     // pressed and released
  headless::AddKeyEvent(Ns(0.72), EscapeKey);  // pressed, then another key while it is down
  headless::TapKey(DownKey, 0.73, 0.01);
  headless::AddKeyEvent(Ns(0.90), EscapeKey | 0x80);
  PressEscape(1.2);
  RunScene();
  const int32_t pressed = TimeStampOfNs(Ns(1.2));
  EXPECT_EQ(end_stamp_ % 251, 0);
  EXPECT_GE(end_stamp_, pressed);
  EXPECT_LT(end_stamp_ - 251, pressed);
  EXPECT_EQ(TopLine, 1);  // the Down tap fell between two frames' reads and was missed
}

// Escape already down when the scene starts is found only after the first frame's pause:
// that frame is drawn, shown and held its full 251 units like any other.
TEST_F(ViewerTest, TheFrameInWhichEscapeIsFoundLastsItsFullPause) {
  scratch_.Write("introtxt.txt", NumberedText(30));
  KeyboardIsr(DownKey);
  KeyboardIsr(EscapeKey);
  const int32_t start = ReadTimeStamp();
  RunScene();
  EXPECT_EQ(end_stamp_ - start, 251);
  EXPECT_EQ(TopLine, 2);  // one frame, Down acting in it
  EXPECT_NE(PageOf(Screen), PageOf(SourcePage));
}

}  // namespace
