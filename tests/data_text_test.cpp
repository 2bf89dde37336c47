// introtxt.txt's layout: 34-byte lines the viewer counts by their apostrophes.
#include <gtest/gtest.h>

#include "assets/show_files.h"
#include "tools/data/viewer_text.h"

namespace {

std::vector<uint8_t> Format(std::string_view source, std::string& error) {
  Result<std::vector<uint8_t>> text = FormatViewerText(source);
  error = text.error;
  return text.value;
}

TEST(DataText, LinesArePaddedTo31ThenMarkerAndCrLf) {
  std::string error;
  std::vector<uint8_t> out = Format("HELLO\n\nexactly thirty-one characters..\n", error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(out.size(), 3u * ViewerLineBytes);
  std::string text(out.begin(), out.end());
  EXPECT_EQ(text.substr(0, 34), "HELLO                          '\r\n");
  EXPECT_EQ(text.substr(34, 34), std::string(31, ' ') + "'\r\n");
  EXPECT_EQ(text.substr(68, 34), "exactly thirty-one characters..'\r\n");
}

TEST(DataText, CrLfSourceAndNoFinalNewlineGiveTheSameLines) {
  std::string error_a, error_b;
  EXPECT_EQ(Format("A\r\nB\r\n", error_a), Format("A\nB", error_b));
  EXPECT_EQ(error_a, "");
}

TEST(DataText, UmlautsBecomeCodePage437) {
  std::string error;
  std::vector<uint8_t> out = Format("\xC3\xA4\xC3\x84\xC3\xB6\xC3\x96", error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{132, 142, 148, 153}));
}

TEST(DataText, RefusesWhatTheViewerWouldMisshow) {
  struct Case {
    std::string source;
    const char* why;
  };
  const Case cases[] = {
      {"ok\n" + std::string(32, 'A'), "line 2 ("},
      {std::string(32, 'A'), "32 characters, more than 31"},
      {"it's", "apostrophe"},
      {"what?", "'?' is not in the font"},
      {"a/b", "'/' is not in the font"},
      {"tab\there", "code 9 is not in the font"},
      {"\xC3\xA5", "not in the font"},  // a-ring: no glyph
      // 31 characters with three wide letters: the last glyph would cross column 319.
      {"MWM" + std::string(28, 'A'), "would wrap"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(Format(c.source, error).empty()) << c.source;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.source << ": " << error;
  }
}

TEST(DataText, WideLettersFitWhileTheLastGlyphStaysOnTheLine) {
  std::string error;
  // One M: the 31st glyph lands at x 310, whose cell ends at column 319.
  EXPECT_FALSE(Format("M" + std::string(30, 'A'), error).empty()) << error;
  // Two: at 312, so it is refused; a shorter line with the same letters is fine.
  EXPECT_TRUE(Format("MW" + std::string(29, 'A'), error).empty());
  EXPECT_FALSE(Format("MW" + std::string(28, 'A'), error).empty()) << error;
  // Trailing blanks draw nothing and never count.
  EXPECT_FALSE(Format("MWMW" + std::string(20, 'A') + "       ", error).empty()) << error;
}

TEST(DataText, TheDrawableAlphabet) {
  std::string drawn;
  for (int code = 0; code < 256; ++code) {
    if (IsViewerCharacter(static_cast<uint8_t>(code)) && code < 128) drawn += static_cast<char>(code);
  }
  EXPECT_EQ(drawn, " !%()+,-.0123456789:;ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
  for (int code = 128; code < 256; ++code) {
    bool umlaut = code == 132 || code == 142 || code == 148 || code == 153;
    EXPECT_EQ(IsViewerCharacter(static_cast<uint8_t>(code)), umlaut) << code;
  }
}

}  // namespace
