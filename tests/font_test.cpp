// The bitmap font: cell placement with the running offset, the character table, the ink
// mapping, linear addressing at the row ends and the bounds of pages and buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lowlevel/lowlevel.h"
#include "scenes/blocks.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "tests/test_support.h"

namespace {

constexpr int LineY = 50;

std::vector<uint8_t> NewPage(uint8_t value = 0) { return std::vector<uint8_t>(PageSize, value); }

// Ink or not by a fixed pseudo-random pattern, so that every cell (and every block read
// past the strips) looks different from every other.
void FillPatternFont(uint8_t* page) {
  uint32_t state = 2024;
  for (int o = 0; o < PageSize; ++o) {
    state = state * 1103515245u + 12345u;
    page[o] = (state >> 16) & 1 ? static_cast<uint8_t>(1 + (state >> 24) % 255) : 0;
  }
}

// Ink only in the 10x10 cell of one letter-strip column.
void FillOneCellFont(uint8_t* page, int column) {
  ClearPage(page);
  for (int r = 0; r < 10; ++r) std::memset(page + (1 + r) * PageWidth + 11 * column + 1, 9, 10);
}

// Writes text into line n's positions from position 0 on.
void PutLine(int n, const std::string& positions) {
  std::memcpy(TextBuffer + 34 * n - 1, positions.data(), positions.size());
}

// Offsets that a 10x10 cell with its top left at (x, y) covers, by linear addressing.
std::vector<int> CellOffsets(int x, int y) {
  std::vector<int> offsets;
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 10; ++c) offsets.push_back((y + r) * PageWidth + x + c);
  }
  return offsets;
}

std::vector<int> ChangedOffsets(const uint8_t* page, uint8_t background) {
  std::vector<int> offsets;
  for (int o = 0; o < PageSize; ++o) {
    if (page[o] != background) offsets.push_back(o);
  }
  return offsets;
}

// Columns of row y that ink changed.
std::vector<int> ChangedColumns(const uint8_t* page, int y, uint8_t background) {
  std::vector<int> columns;
  for (int x = 0; x < PageWidth; ++x) {
    if (page[y * PageWidth + x] != background) columns.push_back(x);
  }
  return columns;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> values;
  for (int v = first; v <= last; ++v) values.push_back(v);
  return values;
}

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshShow(); }
};

TEST(DrawGlyph, InkMapsEachValueToTwiceItPlusSixteen) {
  struct Case {
    int before, after;
  };
  const Case cases[] = {{0, 16}, {119, 254}, {120, 0}, {200, 160}, {255, 14}};
  auto font = NewPage(1);
  for (const auto& [before, after] : cases) {
    auto target = NewPage(static_cast<uint8_t>(before));
    DrawGlyph(0, 1, 1, 10, 10, 100, 100, font.data(), target.data());
    EXPECT_EQ(target[100 * 320 + 100], after) << before;
    EXPECT_EQ(target[109 * 320 + 109], after) << before;
    EXPECT_EQ(ChangedOffsets(target.data(), static_cast<uint8_t>(before)).size(), 100u) << before;
  }
}

TEST(DrawGlyph, PixelsEqualToTheKeyAreTransparent) {
  auto font = NewPage();
  // A checkerboard of key values and ink in the cell at (1, 1).
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 10; ++c) font[(1 + r) * 320 + 1 + c] = (r + c) % 2 ? 7 : 3;
  }
  auto target = NewPage(5);
  DrawGlyph(3, 1, 1, 10, 10, 40, 60, font.data(), target.data());
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 10; ++c) {
      EXPECT_EQ(target[(60 + r) * 320 + 40 + c], (r + c) % 2 ? 26 : 5) << r << "," << c;
    }
  }
  EXPECT_EQ(ChangedOffsets(target.data(), 5).size(), 50u);
}

TEST(DrawGlyph, CellsContinueOnTheNextRowPastTheRightEdge) {
  auto font = NewPage(1);
  auto target = NewPage();
  DrawGlyph(0, 1, 1, 10, 10, 315, 50, font.data(), target.data());
  EXPECT_EQ(ChangedOffsets(target.data(), 0), CellOffsets(315, 50));
  EXPECT_EQ(ChangedColumns(target.data(), 50, 0), Range(315, 319));
  EXPECT_EQ(ChangedColumns(target.data(), 60, 0), Range(0, 4));

  // Negative x begins at the right edge one row higher.
  target = NewPage();
  DrawGlyph(0, 1, 1, 10, 10, -3, 50, font.data(), target.data());
  EXPECT_EQ(ChangedOffsets(target.data(), 0), CellOffsets(-3, 50));
  EXPECT_EQ(ChangedColumns(target.data(), 49, 0), Range(317, 319));
  EXPECT_EQ(ChangedColumns(target.data(), 59, 0), Range(0, 6));
}

TEST(DrawGlyph, TheFontSideIsAddressedLinearlyToo) {
  // Ink only at row 2, columns 0..4: a cell read from column 315 of row 1 finds it in
  // the second half of its first row.
  auto font = NewPage();
  std::memset(font.data() + 2 * 320, 1, 5);
  auto target = NewPage();
  DrawGlyph(0, 315, 1, 10, 10, 100, 100, font.data(), target.data());
  EXPECT_EQ(ChangedOffsets(target.data(), 0), Range(100 * 320 + 105, 100 * 320 + 109));
}

TEST(DrawGlyph, PixelsOutsideEitherPageAreSkipped) {
  // Exactly-sized pages: any access outside them shows under the address sanitizer.
  struct Case {
    int font_y, x, y;
    size_t changed;
  };
  const Case cases[] = {
      {1, 100, -5, 50},     // rows -5..-1 above the page
      {1, 100, 195, 50},    // rows 200..204 below it
      {1, -2, 0, 98},       // the first two pixels lie before offset 0
      {1, 318, 199, 2},     // the first row's last pixels wrap past offset 63999
      {-3, 100, 100, 70},   // font rows -3..-1 do not exist
      {195, 100, 100, 50},  // font rows 200..204 do not exist
  };
  auto font = NewPage(1);
  for (const auto& [font_y, x, y, changed] : cases) {
    auto target = NewPage();
    DrawGlyph(0, 1, font_y, 10, 10, x, y, font.data(), target.data());
    EXPECT_EQ(ChangedOffsets(target.data(), 0).size(), changed) << font_y << " " << x << " " << y;
  }
}

TEST_F(FontTest, WideLettersMoveThemselvesAndEverythingAfter) {
  FillPage(WorkPage, 1);
  PutLine(1, " MWA");
  DrawTextLine(1, 0, LineY);
  std::vector<int> expected = Range(10, 19);          // M
  for (int x : Range(22, 41)) expected.push_back(x);  // W at 22, A at 32
  EXPECT_EQ(ChangedColumns(ComposePage, LineY, 0), expected);
  EXPECT_EQ(ChangedOffsets(ComposePage, 0).size(), 300u);
}

TEST_F(FontTest, ThirtyOneNarrowLettersEndAtColumn317) {
  FillPage(WorkPage, 1);
  PutLine(1, " " + std::string(31, 'B'));
  DrawTextLine(1, 0, LineY);
  for (int r = 0; r < 10; ++r) EXPECT_EQ(ChangedColumns(ComposePage, LineY + r, 0), Range(8, 317));
  EXPECT_EQ(ChangedOffsets(ComposePage, 0).size(), 3100u);
}

TEST_F(FontTest, WideLettersPushTheLastCellPastTheRowEnd) {
  // Only the "A" cell has ink: the last position's cell starts at 308 + 2 per wide letter.
  FillOneCellFont(WorkPage, 0);
  for (int wide : {0, 2, 3, 6, 12}) {
    ClearPage(ComposePage);
    std::string line = " ";  // appended: " " + a temporary is a false -Wrestrict in GCC 12 -O3
    line.append(static_cast<size_t>(wide), wide % 2 ? 'W' : 'm');
    line.resize(31, ' ');
    PutLine(1, line + "A");
    DrawTextLine(1, 0, LineY);
    EXPECT_EQ(ChangedOffsets(ComposePage, 0), CellOffsets(308 + 2 * wide, LineY)) << wide;
    if (wide == 2) {
      // Columns 312..319, and the rest at the left edge one row lower.
      EXPECT_EQ(ChangedColumns(ComposePage, LineY, 0), Range(312, 319));
      EXPECT_EQ(ChangedColumns(ComposePage, LineY + 10, 0), Range(0, 1));
    }
  }
}

TEST_F(FontTest, UnderscoreDropsIntoTheNextLineAndIsRemappedTwiceThere) {
  FillPage(WorkPage, 1);
  FillPage(ComposePage, 3);
  PutLine(1, " _");
  PutLine(2, " A");
  DrawTextLine(1, 0, LineY);
  DrawTextLine(2, 0, LineY + 10);
  struct Case {
    int row, value;
  };
  const Case cases[] = {{LineY + 5, 3},   {LineY + 6, 22},  {LineY + 9, 22},  {LineY + 10, 60},
                        {LineY + 15, 60}, {LineY + 16, 22}, {LineY + 19, 22}, {LineY + 20, 3}};
  for (const auto& [row, value] : cases) {
    for (int x = 8; x <= 17; ++x) EXPECT_EQ(ComposePage[row * 320 + x], value) << row << "," << x;
    EXPECT_EQ(ComposePage[row * 320 + 7], 3) << row;
    EXPECT_EQ(ComposePage[row * 320 + 18], 3) << row;
  }
}

// The drop belongs to "_" alone: the cells after it on the same line stand on the line.
TEST_F(FontTest, GlyphsAfterAnUnderscoreStayOnTheLine) {
  FillPage(WorkPage, 1);
  PutLine(1, " _A_B");
  DrawTextLine(1, 0, LineY);
  std::vector<int> expected;
  for (const auto& [x, y] : {std::pair{8, LineY + 6}, {18, LineY}, {28, LineY + 6}, {38, LineY}}) {
    for (int o : CellOffsets(x, y)) expected.push_back(o);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ChangedOffsets(ComposePage, 0), expected);
}

// The character table as the font's layout gives it: strip top, column and drop.
struct Cell {
  int strip_top, column, drop;
};

std::optional<Cell> ExpectedCell(int code) {
  if (code >= 'a' && code <= 'z') code -= 32;
  if (code >= 'A' && code <= 'Z') return Cell{1, code - 'A', 0};
  if (code == 132 || code == 142) return Cell{1, 26, 0};
  if (code == 148 || code == 153) return Cell{1, 28, 0};
  if (code >= '0' && code <= '9') return Cell{12, code - '0', 0};
  const std::string figures = ".,:;-+!%()_";
  if (auto at = figures.find(static_cast<char>(code)); code != 0 && at != std::string::npos) {
    return Cell{12, 10 + static_cast<int>(at), code == '_' ? 6 : 0};
  }
  if (code >= 91) return Cell{1, code - 65, 0};
  return std::nullopt;
}

TEST_F(FontTest, EveryCodeDrawsTheCellOfTheTableOrNothing) {
  FillPatternFont(WorkPage);
  int drawn = 0;
  for (int code = 0; code < 256; ++code) {
    ClearPage(ComposePage);
    TextBuffer[34] = static_cast<uint8_t>(code);  // line 1, position 1
    DrawTextLine(1, 0, LineY);

    auto expected = NewPage();
    if (auto cell = ExpectedCell(code)) {
      ++drawn;
      const bool wide = code == 'M' || code == 'W' || code == 'm' || code == 'w';
      const int x = 8 + (wide ? 2 : 0);
      for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 10; ++c) {
          const int font = (cell->strip_top + r) * 320 + 11 * cell->column + 1 + c;
          if (WorkPage[font] != 0) expected[(LineY + cell->drop + r) * 320 + x + c] = 16;
        }
      }
    }
    ASSERT_EQ(std::vector<uint8_t>(ComposePage, ComposePage + PageSize), expected) << "code " << code;
  }
  // 256 codes less the 45 without a cell: 0..32, 34..36, 38, 39, 42, 47, 60..64.
  EXPECT_EQ(drawn, 256 - 45);
}

TEST_F(FontTest, LowerCaseDrawsAsUpperCase) {
  FillPatternFont(WorkPage);
  const std::string upper = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string lower = upper;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
  PutLine(1, upper);
  DrawTextLine(1, 0, LineY);
  const std::vector<uint8_t> drawn_upper(ComposePage, ComposePage + PageSize);
  ClearPage(ComposePage);
  PutLine(1, lower);
  DrawTextLine(1, 0, LineY);
  EXPECT_EQ(std::vector<uint8_t>(ComposePage, ComposePage + PageSize), drawn_upper);
}

// Draws line n of a buffer full of "A"s, and the same positions as line 1 of a buffer
// holding "A" only where `positions` says: the two must agree.
TEST_F(FontTest, OnlyPositionsInsideTheBufferDraw) {
  struct Case {
    int n;
    int first, last;
  };  // positions expected to draw
  const Case cases[] = {
      {1, 0, 31},    {0, 1, 31},  // position 0 would be offset -1
      {963, 0, 31},               // offsets 32741..32772, across 32767
      {1470, 0, 20},              // offsets 49979..49999 exist, 50000..50010 do not
      {1471, 1, 0},               // none
      {-3, 1, 0},                 // none
      {1928, 1, 0},               // 34 * 1928 = 65552: a 16-bit product would read offsets 15..46
  };
  FillPage(WorkPage, 1);
  for (const auto& [n, first, last] : cases) {
    std::memset(TextBuffer, 'A', TextBufferSize);
    ClearPage(ComposePage);
    DrawTextLine(n, 0, LineY);
    const std::vector<uint8_t> drawn(ComposePage, ComposePage + PageSize);

    std::memset(TextBuffer, 0, TextBufferSize);
    for (int j = first; j <= last; ++j) TextBuffer[33 + j] = 'A';
    ClearPage(ComposePage);
    DrawTextLine(1, 0, LineY);
    EXPECT_EQ(drawn, std::vector<uint8_t>(ComposePage, ComposePage + PageSize)) << "line " << n;
    EXPECT_EQ(ChangedOffsets(drawn.data(), 0).size(), 100u * (last >= first ? last - first + 1 : 0)) << "line " << n;
  }
}

TEST_F(FontTest, LinesOfBlanksAndCodesWithoutCellsDrawNothing) {
  FillPage(WorkPage, 1);
  FillPage(ComposePage, 77);
  const std::string no_cells = std::string("\0 \"#$&'*/<=>?@\r\n", 16) + std::string(16, ' ');
  PutLine(1, no_cells);
  DrawTextLine(1, 0, LineY);
  EXPECT_TRUE(ChangedOffsets(ComposePage, 77).empty());
}

}  // namespace
