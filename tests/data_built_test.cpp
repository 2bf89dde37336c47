// The show's own data files as the build writes them, and the rules each picture keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "assets/picture.h"
#include "assets/show_files.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/vga.h"
#include "scenes/blocks.h"
#include "show/show.h"
#include "tests/test_support.h"
#include "tools/data/archive.h"
#include "tools/data/art.h"
#include "tools/data/build.h"
#include "tools/data/font_art.h"
#include "tools/data/pictures.h"
#include "tools/data/viewer_text.h"

namespace {

struct Built {
  std::vector<uint8_t> archive = ReadFileBytes(BuiltDataDirectory() / "data.dat");
  std::array<RecordReport, 5> records;
  Built() {
    for (int i = 0; i < 5; ++i) records[i] = ReadArchiveRecord(archive, i);
  }
  const Picture& Of(int slot) const { return records[slot].decoded.picture; }
};

const Built& BuiltData() {
  static const Built built;
  return built;
}

enum Slot { Mosaic, Logo, TitleBars, Font, Displace };

// Perceived brightness (luma weights), 0 .. 6300.
int Brightness(const Picture& p, int index) {
  return 30 * p.palette[index * 3] + 59 * p.palette[index * 3 + 1] + 11 * p.palette[index * 3 + 2];
}

std::set<int> IndicesUsed(const Picture& p) { return std::set<int>(p.page.begin(), p.page.end()); }

TEST(DataBuilt, EveryRecordDecodesAndFitsItsSlot) {
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(ArchiveSlots[i].name);
    const RecordReport& r = BuiltData().records[i];
    EXPECT_EQ(r.decoded.end, DecodeEnd::Complete);
    EXPECT_EQ(r.error, "");
    EXPECT_LE(r.palette_high, 63);
    if (ArchiveSlots[i].room) {
      EXPECT_LE(r.decoded.bytes_read, *ArchiveSlots[i].room);
    }
    // The records are the encoder's for the pictures the tool draws.
    EXPECT_EQ(r.decoded.picture.page, MakeShowPictures()[i].page);
  }
  EXPECT_EQ(BuiltData().archive.size(), DisplacePictureOffset + BuiltData().records[Displace].decoded.bytes_read);
}

TEST(DataBuilt, TheShowLoadsEachPictureAndItsPalette) {
  FreshShow();
  ScratchDirectory dir;
  dir.Write("data.dat", BuiltData().archive);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(ArchiveSlots[i].name);
    FillPage(SourcePage, 77);  // what the stream does not write would keep this
    LoadPicture(ArchiveSlots[i].offset, SourcePage);
    EXPECT_TRUE(std::equal(SourcePage, SourcePage + PageSize, BuiltData().Of(i).page.begin()));
    EXPECT_TRUE(std::ranges::equal(DacAsBytes(), BuiltData().Of(i).palette));
  }
}

TEST(DataBuilt, TwoBuildsGiveTheSameBytes) {
  ScratchDirectory first;
  ASSERT_EQ(BuildDataFiles(first.path() / "a").error, "");
  ASSERT_EQ(BuildDataFiles(first.path() / "b").error, "");
  for (const char* name : {"data.dat", "introtxt.txt"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> a = ReadFileBytes(first.path() / "a" / name);
    EXPECT_EQ(a, ReadFileBytes(first.path() / "b" / name));
    EXPECT_EQ(a, ReadFileBytes(BuiltDataDirectory() / name));
  }
  // The soundtrack comes along once it is composed.
  EXPECT_EQ(std::filesystem::exists(first.path() / "a" / ModuleName),
            std::filesystem::exists(BuiltDataDirectory() / ModuleName));
  if (std::filesystem::exists(BuiltDataDirectory() / ModuleName)) {
    EXPECT_EQ(ReadFileBytes(first.path() / "a" / ModuleName), ReadFileBytes(first.path() / "b" / ModuleName));
  }
}

TEST(DataBuilt, MosaicPictureFillsTheScreenWithBoldShapes) {
  const Picture& p = BuiltData().Of(Mosaic);
  EXPECT_GE(IndicesUsed(p).size(), 64u);
  // The first mosaic step shows four blocks from these pixels: they are not all alike.
  std::set<int> corners = {PixelAt(p, 0, 0), PixelAt(p, 161, 0), PixelAt(p, 0, 101), PixelAt(p, 161, 101)};
  EXPECT_GE(corners.size(), 3u);
}

TEST(DataBuilt, LogoIs96x31InTheCornerOnZero) {
  const Picture& p = BuiltData().Of(Logo);
  int inside = 0, outside = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      bool in_logo = x < LogoWidth && y < LogoHeight;
      (in_logo ? inside : outside) += PixelAt(p, x, y) != 0;
    }
  }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, LogoWidth * LogoHeight / 3);
  EXPECT_LT(inside, LogoWidth * LogoHeight);  // colour 0 shows the trail through its holes
  // The logo reaches all four edges of its rectangle.
  auto any = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (PixelAt(p, x, y) != 0) return true;
    return false;
  };
  EXPECT_TRUE(any(0, 0, 0, 30));
  EXPECT_TRUE(any(95, 0, 95, 30));
  EXPECT_TRUE(any(0, 0, 95, 2));
  EXPECT_TRUE(any(0, 28, 95, 30));
}

// The scene draws the logo at random sizes about its middle: a tall edge near a side
// would be left beside the logo as a row of bracket-like copies. The outer columns hold
// only streaks along the middle row, which slide along themselves as the logo throbs.
TEST(DataBuilt, LogoSidesRunOutInStreaksAlongTheMiddleRow) {
  const Picture& p = BuiltData().Of(Logo);
  for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 8, 89, 90, 91, 92, 93, 94, 95}) {
    SCOPED_TRACE(x);
    int top = LogoHeight, bottom = -1;
    for (int y = 0; y < LogoHeight; ++y) {
      if (PixelAt(p, x, y) != 0) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(bottom, 0) << "the streak reaches the edge";
    EXPECT_LE(bottom - top + 1, 5);
    EXPECT_LE(top, 15);
    EXPECT_GE(bottom, 15);
  }
}

TEST(DataBuilt, LogoPaletteIsOneSmoothRampFromBlack) {
  const Picture& p = BuiltData().Of(Logo);
  EXPECT_EQ(Brightness(p, 0), 0);
  for (int i = 1; i < 256; ++i) {
    SCOPED_TRACE(i);
    // Fading lowers an index and blurring averages indices: a lower index is never
    // brighter, and no step between neighbours jumps.
    EXPECT_GE(Brightness(p, i), Brightness(p, i - 1));
    for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(p.palette[i * 3 + c] - p.palette[(i - 1) * 3 + c]), 2);
  }
  EXPECT_GE(Brightness(p, 255), 6000);
}

TEST(DataBuilt, TitleBarsHoldOnlyTheirRows) {
  const Picture& p = BuiltData().Of(TitleBars);
  for (int y = 0; y < 200; ++y) {
    bool bar = y < 16 || (y >= 18 && y < 34);
    int lit = 0;
    for (int x = 0; x < 320; ++x) lit += PixelAt(p, x, y) != 0;
    EXPECT_EQ(lit, bar ? 320 : 0) << "row " << y;
  }
}

TEST(DataBuilt, DisplacementPictureIsMirrorSymmetric) {
  const Picture& p = BuiltData().Of(Displace);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 160; ++x) ASSERT_EQ(PixelAt(p, x, y), PixelAt(p, 319 - x, y)) << x << "," << y;
}

// Pixels unlike all four neighbours: a checker's share of the picture.
double IsolatedShare(const Picture& p) {
  int alone = 0;
  for (int y = 1; y < 199; ++y) {
    for (int x = 1; x < 319; ++x) {
      int v = PixelAt(p, x, y);
      alone += v != PixelAt(p, x - 1, y) && v != PixelAt(p, x + 1, y) && v != PixelAt(p, x, y - 1) &&
               v != PixelAt(p, x, y + 1);
    }
  }
  return alone / (318.0 * 198.0);
}

// One artist's hand: both pictures checker their ramps somewhere, and neither is
// checkered all over (flat pictures showed 0.2 %, an ordered dither everywhere 33 %).
TEST(DataBuilt, MosaicAndBackdropAreDitheredOnlyWhereTheirRampsNeedIt) {
  for (int slot : {Mosaic, Displace}) {
    SCOPED_TRACE(slot);
    double share = IsolatedShare(BuiltData().Of(slot));
    EXPECT_GE(share, 0.02);
    EXPECT_LE(share, 0.25);
  }
}

TEST(DataArt, CheckeredLevelRoundsOutsideItsBandAndCheckersInside) {
  struct Case {
    double level, band;
    int even, odd;  // the index at x + y even and odd
  } cases[] = {
      {2.1, 0.4, 12, 12}, {2.5, 0.4, 12, 13}, {2.62, 0.4, 12, 13}, {2.8, 0.4, 13, 13},
      {2.5, 0, 13, 13},   {-3, 0.4, 10, 10},  {9, 0.4, 15, 15},    {5.5, 1, 15, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(CheckeredLevel(c.level, 10, 6, 4, 2, c.band), c.even);
    EXPECT_EQ(CheckeredLevel(c.level, 10, 6, 4, 3, c.band), c.odd);
  }
}

// The Screen keeps the backdrop's indices while the bars' and then the font's palette
// load, and the text ink turns v into 2v + 16.
TEST(DataBuilt, BarsFontAndBackdropShareOnePaletteDesign) {
  const Picture& bars = BuiltData().Of(TitleBars);
  const Picture& font = BuiltData().Of(Font);
  const Picture& backdrop = BuiltData().Of(Displace);
  std::set<int> used = IndicesUsed(backdrop);
  for (int v : IndicesUsed(bars)) used.insert(v);
  used.erase(0);  // bars rows that never show
  for (int v : used) {
    SCOPED_TRACE(v);
    EXPECT_LE(v, 119);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(bars.palette[v * 3 + c], backdrop.palette[v * 3 + c]);
      EXPECT_EQ(font.palette[v * 3 + c], backdrop.palette[v * 3 + c]);
    }
    // Ink: every channel at least as bright, the whole clearly brighter, or near white
    // where the picture itself is (the aurora, the lit windows); whether the text reads
    // is measured on the pages themselves (data_legibility_test).
    int ink = InkIndexOf(v);
    EXPECT_EQ(used.count(ink), 0u) << "ink lands on a picture colour";
    for (int c = 0; c < 3; ++c) EXPECT_GE(font.palette[ink * 3 + c], font.palette[v * 3 + c]);
    if (Brightness(font, ink) < 6300 * 85 / 100) {
      EXPECT_GE(Brightness(font, ink) - Brightness(font, v), 6300 / 5);
    }
  }
}

TEST(DataBuilt, FontSheetHasEveryGlyphInItsCell) {
  const Picture& p = BuiltData().Of(Font);
  struct Cell {
    uint8_t code;
    int strip_top, column;
  };
  std::vector<Cell> cells;
  for (char c = 'A'; c <= 'Z'; ++c) cells.push_back({static_cast<uint8_t>(c), 1, c - 'A'});
  cells.push_back({142, 1, 26});
  cells.push_back({153, 1, 28});
  cells.push_back({'\\', 1, 27});  // the slash, in the cell code 92 reads
  for (char c = '0'; c <= '9'; ++c) cells.push_back({static_cast<uint8_t>(c), 12, c - '0'});
  const std::string signs = ".,:;-+!%()_";
  for (size_t i = 0; i < signs.size(); ++i)
    cells.push_back({static_cast<uint8_t>(signs[i]), 12, 10 + static_cast<int>(i)});

  std::array<bool, PicturePixels> in_cell{};
  std::set<std::vector<bool>> shapes;
  for (const Cell& cell : cells) {
    SCOPED_TRACE(static_cast<int>(cell.code));
    std::vector<bool> shape;
    for (int r = 0; r < 10; ++r) {
      for (int c = 0; c < 10; ++c) {
        int x = 11 * cell.column + 1 + c, y = cell.strip_top + r;
        in_cell[y * 320 + x] = true;
        bool ink = PixelAt(p, x, y) != 0;
        EXPECT_EQ(ink, GlyphInk(cell.code, c, r)) << c << "," << r;
        shape.push_back(ink);
      }
    }
    EXPECT_GE(std::count(shape.begin(), shape.end(), true), 4);
    shapes.insert(shape);
  }
  EXPECT_EQ(shapes.size(), cells.size()) << "two glyphs look the same";
  for (int i = 0; i < PicturePixels; ++i) {
    if (!in_cell[i]) {
      ASSERT_EQ(p.page[i], 0) << "ink outside the cells at " << i;
    }
  }
  // The underscore sits low: drawn 6 rows down, its ink stays inside its own line.
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 10; ++c) {
      if (GlyphInk('_', c, r)) {
        EXPECT_LT(r + 6, 10);
      }
    }
  }
}

TEST(DataBuilt, ViewerTextIsOurOwnFixedLines) {
  std::vector<uint8_t> text = ReadFileBytes(BuiltDataDirectory() / "introtxt.txt");
  ASSERT_EQ(text.size() % ViewerLineBytes, 0u);
  size_t lines = text.size() / ViewerLineBytes;
  // A scene text: several screens, read in the few minutes the song keeps its groove.
  EXPECT_GE(lines, 60u);
  EXPECT_LE(lines, 250u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\''), static_cast<long>(lines));
  for (size_t n = 0; n < lines; ++n) {
    SCOPED_TRACE(n);
    const uint8_t* line = text.data() + n * ViewerLineBytes;
    for (int j = 0; j < ViewerLineChars; ++j) EXPECT_TRUE(IsViewerCharacter(line[j])) << int{line[j]};
    EXPECT_EQ(line[31], '\'');
    EXPECT_EQ(line[32], '\r');
    EXPECT_EQ(line[33], '\n');
  }
  // The keys the reader needs are explained in the first screenful.
  std::string first(text.begin(), text.begin() + 20 * ViewerLineBytes);
  for (const char* word : {"Up", "Down", "Page", "Escape"}) EXPECT_NE(first.find(word), std::string::npos) << word;
}

}  // namespace
