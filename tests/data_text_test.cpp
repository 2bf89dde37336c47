// introtxt.txt's layout: 34-byte lines the viewer counts by their apostrophes.
#include <gtest/gtest.h>

#include "assets/show_files.h"
#include "tools/data/font_art.h"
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

// The slash is stored as the code whose cell holds its glyph.
TEST(DataText, ASlashBecomesItsCode) {
  std::string error;
  std::vector<uint8_t> out = Format("2:221/317.4", error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(std::string(out.begin(), out.begin() + 11), "2:221\\317.4");
  EXPECT_EQ(out[5], ViewerSlashCode);
}

// A person's plain text: the hidden line 0 is a blank one the tool adds, so their first
// line is the first seen; a refusal names their line as they count it.
TEST(DataText, APlainTextsFirstLineIsTheFirstShown) {
  Result<std::vector<uint8_t>> plain = FormatPlainText("HELLO\nWORLD\n");
  ASSERT_TRUE(plain.ok()) << plain.error;
  ASSERT_EQ(plain.value.size(), 3u * ViewerLineBytes);
  std::string text(plain.value.begin(), plain.value.end());
  EXPECT_EQ(text.substr(0, 34), std::string(31, ' ') + "'\r\n");
  EXPECT_EQ(text.substr(34, 34), "HELLO                          '\r\n");
  EXPECT_EQ(text.substr(68, 34), "WORLD                          '\r\n");
  Result<std::vector<uint8_t>> bad = FormatPlainText("fine\nwhat?\n");
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error.rfind("line 2 (what?)", 0), 0u) << bad.error;
  EXPECT_TRUE(bad.value.empty());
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
      {"a\\b", "'\\' is not in the font (a slash is)"},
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
  EXPECT_EQ(drawn, " !%()+,-.0123456789:;ABCDEFGHIJKLMNOPQRSTUVWXYZ\\_abcdefghijklmnopqrstuvwxyz");
  for (int code = 128; code < 256; ++code) {
    bool umlaut = code == 132 || code == 142 || code == 148 || code == 153;
    EXPECT_EQ(IsViewerCharacter(static_cast<uint8_t>(code)), umlaut) << code;
  }
  // And the font draws every one of them.
  for (int code = 0; code < 256; ++code) {
    uint8_t upper = static_cast<uint8_t>(code >= 'a' && code <= 'z' ? code - 32 : code);
    if (upper == 132) upper = 142;
    if (upper == 148) upper = 153;
    if (!IsViewerCharacter(static_cast<uint8_t>(code)) || code == ' ') continue;
    bool ink = false;
    for (int row = 0; row < 10; ++row) {
      for (int column = 0; column < 10; ++column) ink = ink || GlyphInk(upper, column, row);
    }
    EXPECT_TRUE(ink) << code;
  }
}

}  // namespace
