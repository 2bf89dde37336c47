// The text-mode font: the drawing turned into the right bytes at the right codes, and the
// glyphs standing on one common baseline.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "lowlevel/vga.h"

namespace {

const std::set<int> DrawnExtras = {132, 142, 148, 153, 176, 177, 178, 179, 191, 192, 196, 217, 218, 219};

bool HasInk(int code) {
  for (uint8_t row : TextFont[code]) {
    if (row != 0) return true;
  }
  return false;
}

int TopInkRow(int code) {
  for (int row = 0; row < 16; ++row) {
    if (TextFont[code][row] != 0) return row;
  }
  return -1;
}

int BottomInkRow(int code) {
  for (int row = 15; row >= 0; --row) {
    if (TextFont[code][row] != 0) return row;
  }
  return -1;
}

// Rows chosen on lopsided glyphs, so that a mirrored row, a shifted row or a glyph filed
// under its neighbour's code all show.
TEST(TextFont, KnownRowsHoldTheDrawnBytes) {
  struct Case {
    int code, row, bits;
  };
  const Case cases[] = {
      {'L', 4, 0xC0},   // ##......
      {'L', 12, 0xFE},  // #######.
      {'/', 3, 0x06},   // .....##.
      {'/', 12, 0x60},  // .##.....
      {'A', 3, 0x10},   // ...#....
      {'A', 8, 0xFE},   // #######.
      {'7', 6, 0x0C},   // ....##..
      {'a', 12, 0x76},  // .###.##.
      {'~', 3, 0x76},   // .###.##.
      {'~', 4, 0xDC},   // ##.###..
      {'_', 14, 0xFF},  // ########
      {132, 4, 0x6C},   // ä's dots: .##.##..
      {176, 0, 0x88},   // light shade: #...#...
      {176, 1, 0x22},   //              ..#...#.
      {218, 7, 0x1F},   // ┌: ...#####
      {217, 7, 0xF8},   // ┘: #####...
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextFont[c.code][c.row], c.bits) << "code " << c.code << " row " << c.row;
  }
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(TextFont[219][row], 0xFF) << "full block row " << row;
    EXPECT_EQ(TextFont[179][row], 0x18) << "vertical line row " << row;
    EXPECT_EQ(TextFont[196][row], row == 7 ? 0xFF : 0x00) << "horizontal line row " << row;
  }
}

TEST(TextFont, InkExactlyAtTheDrawnCodes) {
  for (int code = 0; code < 256; ++code) {
    const bool drawn = (code > ' ' && code < 127) || DrawnExtras.count(code) != 0;
    EXPECT_EQ(HasInk(code), drawn) << "code " << code;
  }
}

// A glyph drawn twice, or two that came out the same, would make text ambiguous;
// this includes the easily confused 0/O, 1/l/I/| and 5/S.
TEST(TextFont, EveryDrawnGlyphIsDistinct) {
  std::vector<int> codes;
  for (int code = '!'; code < 127; ++code) codes.push_back(code);
  codes.insert(codes.end(), DrawnExtras.begin(), DrawnExtras.end());
  for (size_t i = 0; i < codes.size(); ++i) {
    for (size_t j = i + 1; j < codes.size(); ++j) {
      bool same = true;
      for (int row = 0; row < 16; ++row) same = same && TextFont[codes[i]][row] == TextFont[codes[j]][row];
      EXPECT_FALSE(same) << "codes " << codes[i] << " and " << codes[j];
    }
  }
}

// Capitals and figures from row 3 to the baseline on row 12, small letters from row 6
// (ascenders from row 3) and descenders to row 14; letters and figures keep column 7
// clear so that neighbours stay two pixels apart.
TEST(TextFont, LettersAndFiguresShareTheBaselineAndHeights) {
  struct Span {
    std::string codes;
    int top, bottom;
  };
  const Span spans[] = {
      {"ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789", 3, 12},
      {"Q", 3, 13},
      {"bdfhkl", 3, 12},
      {"acemnorsuvwxz", 6, 12},
      {"gpqy", 6, 14},
  };  // i, j and t rise above the small letters by less than a full ascender; see below.
  for (const Span& span : spans) {
    for (char ch : span.codes) {
      const int code = static_cast<uint8_t>(ch);
      EXPECT_EQ(TopInkRow(code), span.top) << "'" << ch << "'";
      EXPECT_EQ(BottomInkRow(code), span.bottom) << "'" << ch << "'";
      for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(TextFont[code][row] & 0x01, 0) << "'" << ch << "' row " << row;
      }
    }
  }
  EXPECT_EQ(TopInkRow('i'), 3);
  EXPECT_EQ(BottomInkRow('i'), 12);
  EXPECT_EQ(TextFont['i'][5], 0) << "the dot stands apart from the stem";
  EXPECT_EQ(BottomInkRow('j'), 14);
  EXPECT_EQ(TextFont['j'][5], 0);
  EXPECT_EQ(BottomInkRow('t'), 12);
}

// No glyph reaches the top two rows or the bottom one, so lines of text never touch.
TEST(TextFont, PrintableGlyphsLeaveTheCellEdgesClear) {
  for (int code = ' '; code < 127; ++code) {
    EXPECT_EQ(TextFont[code][0], 0) << "code " << code;
    EXPECT_EQ(TextFont[code][1], 0) << "code " << code;
    EXPECT_EQ(TextFont[code][15], 0) << "code " << code;
  }
}

// The umlauts are their base letter with dots above: the same letter below the dots,
// clear rows between.
TEST(TextFont, UmlautsAreTheirBaseLetterWithDots) {
  struct Pair {
    int umlaut, base, dot_row;
  };
  const Pair pairs[] = {{132, 'a', 4}, {148, 'o', 4}, {142, 'A', 1}, {153, 'O', 1}};
  for (const Pair& p : pairs) {
    EXPECT_NE(TextFont[p.umlaut][p.dot_row], 0) << "code " << p.umlaut;
    for (int row = p.dot_row + 1; row < 16; ++row) {
      EXPECT_EQ(TextFont[p.umlaut][row], TextFont[p.base][row]) << "code " << p.umlaut << " row " << row;
    }
    for (int row = 0; row < p.dot_row; ++row) EXPECT_EQ(TextFont[p.umlaut][row], 0);
    EXPECT_EQ(TextFont[p.umlaut][p.dot_row + 1], 0) << "code " << p.umlaut;
  }
}

// Bit 7 is the leftmost pixel as the text screen draws it.
TEST(TextFont, TheTextScreenDrawsBitSevenLeftmost) {
  ResetVga();
  Vga.text[0] = static_cast<uint16_t>('L' | 0x07 << 8);
  std::vector<uint8_t> pixels(TextPixelWidth * TextPixelHeight);
  RenderTextScreen(Vga.text.data(), pixels.data());
  const uint8_t ink = 7;  // light grey
  const uint8_t* row4 = &pixels[4 * TextPixelWidth];
  const uint8_t* row12 = &pixels[12 * TextPixelWidth];
  const std::vector<uint8_t> want4 = {ink, ink, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> want12 = {ink, ink, ink, ink, ink, ink, ink, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(row4, row4 + 9), want4);
  EXPECT_EQ(std::vector<uint8_t>(row12, row12 + 9), want12);
}

}  // namespace
