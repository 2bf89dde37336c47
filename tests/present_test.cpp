// The presentation stage against the look it stands for: a nearest-neighbour copy at a
// whole multiple, sampled by a linear texture filter into the 4:3 box, black around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "lowlevel/present.h"
#include "lowlevel/vga.h"

namespace {

constexpr uint32_t Black = 0xFF000000u;

struct Source {
  int width, height;
  std::vector<uint8_t> indices;
  std::array<uint8_t, 768> dac;

  DisplayFrame Frame() const { return DisplayFrame{indices.data(), width, height, dac.data()}; }
  uint32_t Colour(int x, int y) const {
    const uint8_t* rgb = &dac[indices[static_cast<size_t>(y * width + x)] * 3];
    return Black | uint32_t{Dac6To8(rgb[0])} << 16 | uint32_t{Dac6To8(rgb[1])} << 8 | Dac6To8(rgb[2]);
  }
};

// Neighbours differ in every channel, so a skipped, doubled or swapped pixel shows.
Source MakeSource(int width, int height) {
  Source source{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height)), {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      source.indices[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(x * 7 + y * 13);
  uint32_t state = 12345;
  for (auto& component : source.dac) {
    state = state * 1664525u + 1013904223u;
    component = static_cast<uint8_t>(state >> 26);
  }
  return source;
}

// One channel of the sharp look at output (x, y) of the box, computed the long way: the
// whole-multiple texture, then the filter's sample at the output pixel's centre.
double Reference(const Source& source, const PresentRect& box, int x, int y, int shift, double gap = 1.0) {
  int kx = std::max(1, (box.w + source.width - 1) / source.width);
  int ky = std::max(1, (box.h + source.height - 1) / source.height);
  int up_w = source.width * kx, up_h = source.height * ky;
  double u = (x + 0.5) * up_w / box.w - 0.5, v = (y + 0.5) * up_h / box.h - 0.5;
  auto texel = [&](int tx, int ty) {
    tx = std::clamp(tx, 0, up_w - 1);
    ty = std::clamp(ty, 0, up_h - 1);
    double level = static_cast<double>((source.Colour(tx / kx, ty / ky) >> shift) & 0xFF);
    return ty % ky >= ky - ky / 2 ? std::floor(level * gap + 0.5) : level;
  };
  int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
  double fu = u - u0, fv = v - v0;
  double top = texel(u0, v0) * (1 - fu) + texel(u0 + 1, v0) * fu;
  double bottom = texel(u0, v0 + 1) * (1 - fu) + texel(u0 + 1, v0 + 1) * fu;
  return top * (1 - fv) + bottom * fv;
}

struct Size {
  int w, h;
};

const Size OutputSizes[] = {{960, 720}, {1280, 1024}, {1920, 1080}, {1000, 1000}, {321, 241},
                            {800, 600}, {1366, 768},  {2560, 1920}, {320, 240},   {1440, 1080}};

TEST(Present, LetterboxIsTheLargestCentred4To3Box) {
  struct Case {
    int out_w, out_h;
    PresentRect box;
  };
  const Case cases[] = {{960, 720, {0, 0, 960, 720}},
                        {1280, 1024, {0, 32, 1280, 960}},
                        {1920, 1080, {240, 0, 1440, 1080}},
                        {1000, 1000, {0, 125, 1000, 750}},
                        {321, 241, {0, 0, 321, 240}},
                        {2560, 1920, {0, 0, 2560, 1920}},
                        {1366, 768, {171, 0, 1024, 768}},
                        {1, 1, {0, 0, 1, 0}},
                        {0, 0, {0, 0, 0, 0}},
                        // An odd leftover: its spare pixel goes right of the box and below it.
                        {1367, 768, {171, 0, 1024, 768}},
                        {1025, 1001, {0, 116, 1025, 768}},
                        {2561, 1080, {560, 0, 1440, 1080}}};
  for (const Case& c : cases) {
    PresentRect box = LetterboxRect(c.out_w, c.out_h);
    EXPECT_EQ(box.x, c.box.x) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(box.y, c.box.y) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(box.w, c.box.w) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(box.h, c.box.h) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(Presenter().Box(320, 200, c.out_w, c.out_h).w, c.box.w);
  }
}

TEST(Present, ExpandDacCoversAll64Levels) {
  std::array<uint8_t, 768> dac{};
  for (int i = 0; i < 256; ++i) {
    dac[static_cast<size_t>(i * 3)] = static_cast<uint8_t>(i % 64);
    dac[static_cast<size_t>(i * 3 + 1)] = static_cast<uint8_t>(63 - i % 64);
    dac[static_cast<size_t>(i * 3 + 2)] = static_cast<uint8_t>(i / 4);
  }
  uint32_t colours[256];
  ExpandDac(dac.data(), colours);
  for (int i = 0; i < 256; ++i) {
    // The DAC's 6 bits drive the top of 8, the top two repeated below: 0 -> 0, 63 -> 255.
    auto level = [](int v) { return static_cast<uint32_t>(v << 2 | v >> 4); };
    uint32_t expected = Black | level(i % 64) << 16 | level(63 - i % 64) << 8 | level(i / 4);
    EXPECT_EQ(colours[i], expected) << i;
  }
}

// Both modes at every size: the bars black, every pixel of the box within two steps of the
// long way round per channel (weights in 1/256, each pass rounded; a GPU's filter keeps
// about the same precision, and the window allows 3).
TEST(Present, MatchesNearestUpThenLinearDownInBothModes) {
  for (Size mode : {Size{320, 200}, Size{720, 400}}) {
    Source source = MakeSource(mode.w, mode.h);
    Presenter presenter;
    for (Size out : OutputSizes) {
      std::vector<uint32_t> pixels(static_cast<size_t>(out.w * out.h), 0x12345678u);
      presenter.Draw(source.Frame(), pixels.data(), out.w, out.h, out.w);
      PresentRect box = LetterboxRect(out.w, out.h);
      int outside = 0, off = 0;
      double worst = 0;
      for (int y = 0; y < out.h; ++y) {
        for (int x = 0; x < out.w; ++x) {
          uint32_t pixel = pixels[static_cast<size_t>(y * out.w + x)];
          bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
          if (!inside) {
            outside += pixel != Black;
            continue;
          }
          if ((pixel >> 24) != 0xFF) ++off;
          for (int shift : {16, 8, 0}) {
            double want = Reference(source, box, x - box.x, y - box.y, shift);
            worst = std::max(worst, std::abs(static_cast<double>((pixel >> shift) & 0xFF) - want));
          }
        }
      }
      std::string where = std::to_string(mode.w) + " on " + std::to_string(out.w) + "x" + std::to_string(out.h);
      EXPECT_EQ(outside, 0) << where;
      EXPECT_EQ(off, 0) << where;
      EXPECT_LE(worst, 2.0) << where;
    }
  }
}

// At a whole multiple the look is plain nearest-neighbour: each source pixel a k x k block.
TEST(Present, WholeMultiplesAreExactBlocks) {
  struct Case {
    int src_w, src_h, out_w, out_h, k;
  };
  for (Case c : {Case{320, 200, 960, 720, 3}, Case{720, 400, 1440, 1080, 2}}) {
    Source source = MakeSource(c.src_w, c.src_h);
    std::vector<uint32_t> pixels(static_cast<size_t>(c.out_w * c.out_h));
    Presenter().Draw(source.Frame(), pixels.data(), c.out_w, c.out_h, c.out_w);
    int ky = (c.out_h + c.src_h - 1) / c.src_h;
    // Horizontally whole: columns match exactly wherever the row needs no blend.
    for (int sx : {0, 1, c.src_w / 2, c.src_w - 1}) {
      for (int dx = 0; dx < c.k; ++dx) {
        int x = sx * c.k + dx;
        EXPECT_EQ(pixels[static_cast<size_t>(x)], source.Colour(sx, 0)) << c.src_w << " column " << x;
      }
    }
    if (ky * c.src_h == c.out_h) {
      for (int sy : {0, 1, c.src_h - 1}) {
        int y = sy * ky + ky / 2;
        EXPECT_EQ(pixels[static_cast<size_t>(y * c.out_w + c.out_w - 1)], source.Colour(c.src_w - 1, sy));
      }
    }
  }
}

// The box's corners and edges are the source's, whatever the size: no part of the picture
// is cut off or left out.
TEST(Present, CornersOfTheBoxAreTheSourceCorners) {
  for (Size mode : {Size{320, 200}, Size{720, 400}}) {
    Source source = MakeSource(mode.w, mode.h);
    Presenter presenter;
    for (Size out : OutputSizes) {
      std::vector<uint32_t> pixels(static_cast<size_t>(out.w * out.h));
      presenter.Draw(source.Frame(), pixels.data(), out.w, out.h, out.w);
      PresentRect box = LetterboxRect(out.w, out.h);
      auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * out.w + x)]; };
      std::string where = std::to_string(mode.w) + " on " + std::to_string(out.w) + "x" + std::to_string(out.h);
      // Below one output pixel per source pixel the filter blends even at the edges.
      if (box.w < mode.w || box.h < mode.h) continue;
      int right = box.x + box.w - 1, bottom = box.y + box.h - 1;
      EXPECT_EQ(at(box.x, box.y), source.Colour(0, 0)) << where;
      EXPECT_EQ(at(right, box.y), source.Colour(mode.w - 1, 0)) << where;
      EXPECT_EQ(at(box.x, bottom), source.Colour(0, mode.h - 1)) << where;
      EXPECT_EQ(at(right, bottom), source.Colour(mode.w - 1, mode.h - 1)) << where;
    }
  }
}

// Rows wider than the output (a surface's pitch) keep what lies past the output's width.
TEST(Present, PitchLeavesThePaddingAlone) {
  Source source = MakeSource(320, 200);
  constexpr int w = 400, h = 300, pitch = 416;
  std::vector<uint32_t> pixels(static_cast<size_t>(pitch * h), 0x0BADF00Du);
  Presenter().Draw(source.Frame(), pixels.data(), w, h, pitch);
  for (int y = 0; y < h; ++y) {
    for (int x = w; x < pitch; ++x) ASSERT_EQ(pixels[static_cast<size_t>(y * pitch + x)], 0x0BADF00Du) << y;
  }
  std::vector<uint32_t> packed(static_cast<size_t>(w * h));
  Presenter().Draw(source.Frame(), packed.data(), w, h, w);
  for (int y = 0; y < h; ++y) {
    ASSERT_TRUE(std::equal(packed.begin() + y * w, packed.begin() + (y + 1) * w, pixels.begin() + y * pitch)) << y;
  }
}

// The same presenter follows the window from one size and mode to another.
TEST(Present, SizeAndModeChangesRebuildTheTables) {
  Source graphics = MakeSource(320, 200), text = MakeSource(720, 400);
  Presenter reused;
  for (Size out : {Size{1280, 1024}, Size{960, 720}, Size{1920, 1080}}) {
    for (const Source* source : {&graphics, &text}) {
      std::vector<uint32_t> a(static_cast<size_t>(out.w * out.h)), b(a.size());
      reused.Draw(source->Frame(), a.data(), out.w, out.h, out.w);
      Presenter().Draw(source->Frame(), b.data(), out.w, out.h, out.w);
      EXPECT_EQ(a, b) << source->width << " on " << out.w << "x" << out.h;
    }
  }
}

TEST(Present, AnOutputWithNoRoomForTheBoxIsBlack) {
  Source source = MakeSource(320, 200);
  // 1x2 has a 4:3 box 1 pixel wide and 0 high.
  std::vector<uint32_t> pixels(2, 0x12345678u);
  Presenter().Draw(source.Frame(), pixels.data(), 1, 2, 1);
  EXPECT_EQ(pixels, std::vector<uint32_t>(2, Black));
}

// A few changed source rows redraw only the output rows that show them, and the result is
// the whole picture of the new frame.
TEST(Present, DrawRowsRedrawsWhatShowsTheChangedRows) {
  struct Case {
    int src_w, src_h, out_w, out_h, first, last;
  };
  const Case cases[] = {{320, 200, 960, 720, 50, 52},     {320, 200, 1280, 1024, 0, 0},
                        {320, 200, 2560, 1920, 199, 199}, {720, 400, 960, 720, 100, 180},
                        {720, 400, 1366, 768, 399, 399},  {320, 200, 321, 241, 7, 9}};
  for (const Case& c : cases) {
    std::string where = std::to_string(c.src_w) + " on " + std::to_string(c.out_w) + "x" + std::to_string(c.out_h);
    Source before = MakeSource(c.src_w, c.src_h), after = before;
    for (int y = c.first; y <= c.last; ++y)
      for (int x = 0; x < c.src_w; ++x) after.indices[static_cast<size_t>(y * c.src_w + x)] ^= 0x5A;
    std::vector<uint32_t> pixels(static_cast<size_t>(c.out_w * c.out_h)), expected(pixels.size());
    Presenter presenter;
    presenter.Draw(before.Frame(), pixels.data(), c.out_w, c.out_h, c.out_w);
    std::vector<uint32_t> old = pixels;
    PresentRect written = presenter.DrawRows(after.Frame(), c.first, c.last, pixels.data(), c.out_w, c.out_h, c.out_w);
    Presenter().Draw(after.Frame(), expected.data(), c.out_w, c.out_h, c.out_w);
    EXPECT_EQ(pixels, expected) << where;
    EXPECT_EQ(written.x, 0) << where;
    EXPECT_EQ(written.w, c.out_w) << where;
    // Every output row that changed lies in the rows reported, and few others do.
    int changed_first = c.out_h, changed_last = -1;
    for (int y = 0; y < c.out_h; ++y) {
      if (!std::equal(old.begin() + y * c.out_w, old.begin() + (y + 1) * c.out_w, expected.begin() + y * c.out_w)) {
        changed_first = std::min(changed_first, y);
        changed_last = y;
      }
    }
    ASSERT_GE(changed_last, 0) << where;
    EXPECT_LE(written.y, changed_first) << where;
    EXPECT_GE(written.y + written.h - 1, changed_last) << where;
    EXPECT_LE(written.h, changed_last - changed_first + 3) << where;
  }
}

TEST(Present, DrawRowsAfterAChangeOfSizeDrawsEverything) {
  Source source = MakeSource(320, 200);
  Presenter presenter;
  std::vector<uint32_t> small(960 * 720), large(1280 * 1024, 0x12345678u), expected(large.size());
  presenter.Draw(source.Frame(), small.data(), 960, 720, 960);
  PresentRect written = presenter.DrawRows(source.Frame(), 10, 10, large.data(), 1280, 1024, 1280);
  Presenter().Draw(source.Frame(), expected.data(), 1280, 1024, 1280);
  EXPECT_EQ(large, expected);
  EXPECT_EQ(written.h, 1024);
}

// A text screen of black rows and rows of text in index 7, as the menu shows it.
Source TextScreen() {
  Source source{720, 400, std::vector<uint8_t>(720 * 400, 0), {}};
  for (int y : {40, 41, 42, 100, 101, 250})
    for (int x = 8; x < 200; x += 3) source.indices[static_cast<size_t>(y * 720 + x)] = 7;
  for (int i = 0; i < 3; ++i) source.dac[7 * 3 + i] = 42;
  return source;
}

// Rows change with their indices or with the colour of an index they hold; each run of
// them redrawn apart gives the whole picture drawn anew.
TEST(Present, ChangedRowsAreThoseOfOtherIndicesOrColours) {
  const struct {
    const char* name;
    int index_row;   // a row whose first pixel takes index 9, or -1
    int recoloured;  // an index given another colour, or -1
    std::vector<int> rows;
    size_t runs;  // of neighbouring changed rows
  } cases[] = {
      {"nothing", -1, -1, {}, 0},
      {"the text's colour (a fade)", -1, 7, {40, 41, 42, 100, 101, 250}, 3},
      {"a colour no row holds", -1, 200, {}, 0},
      {"black, held by every row", -1, 0, {}, 1},
      {"one pixel", 300, -1, {300}, 1},
      {"one pixel and the text's colour", 300, 7, {40, 41, 42, 100, 101, 250, 300}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Source before = TextScreen(), after = before;
    if (c.index_row >= 0) after.indices[static_cast<size_t>(c.index_row * 720)] = 9;
    if (c.recoloured >= 0) after.dac[static_cast<size_t>(c.recoloured * 3)] = 63;
    std::vector<int> expected = c.rows;
    if (c.recoloured == 0) {
      for (int y = 0; y < 400; ++y) expected.push_back(y);
    }
    std::vector<bool> changed = ChangedRows(after.Frame(), before.indices.data(), before.dac.data());
    ASSERT_EQ(changed.size(), 400u);
    std::vector<int> rows;
    for (int y = 0; y < 400; ++y) {
      if (changed[static_cast<size_t>(y)]) rows.push_back(y);
    }
    EXPECT_EQ(rows, expected);

    std::vector<uint32_t> pixels(1280 * 1024), whole(pixels.size());
    Presenter presenter;
    presenter.Draw(before.Frame(), pixels.data(), 1280, 1024, 1280);
    std::vector<PresentRect> bands = presenter.DrawChangedRows(after.Frame(), changed, pixels.data(), 1280, 1024, 1280);
    EXPECT_EQ(bands.size(), c.runs);
    Presenter().Draw(after.Frame(), whole.data(), 1280, 1024, 1280);
    EXPECT_EQ(pixels, whole);
  }
}

// The boxes of each scale and aspect, worked out by hand: integer takes the largest whole
// multiple down and the nearest whole multiple across for the aspect's pixel shape (5:6
// for 320x200 at 4:3, 20:27 for 720x400, 1:1 square).
TEST(Present, EachScaleAndAspectHasItsBox) {
  struct Case {
    ScaleMode scale;
    AspectMode aspect;
    int src_w, src_h, out_w, out_h;
    PresentRect box;
  };
  const ScaleMode S = ScaleMode::Sharp, I = ScaleMode::Integer, N = ScaleMode::Nearest, F = ScaleMode::Stretch;
  const AspectMode A = AspectMode::Vga4x3, Q = AspectMode::Square;
  const Case cases[] = {
      {S, A, 320, 200, 960, 720, {0, 0, 960, 720}},        {S, Q, 320, 200, 1920, 1080, {96, 0, 1728, 1080}},
      {S, Q, 720, 400, 960, 720, {0, 93, 960, 533}},       {N, A, 320, 200, 1920, 1080, {240, 0, 1440, 1080}},
      {N, Q, 320, 200, 960, 720, {0, 60, 960, 600}},       {N, A, 720, 400, 1280, 1024, {0, 32, 1280, 960}},
      {F, A, 320, 200, 1366, 768, {0, 0, 1366, 768}},      {F, Q, 720, 400, 1000, 1000, {0, 0, 1000, 1000}},
      {I, A, 320, 200, 960, 720, {0, 60, 960, 600}},       {I, A, 320, 200, 1280, 1024, {0, 12, 1280, 1000}},
      {I, A, 320, 200, 1920, 1080, {320, 40, 1280, 1000}}, {I, A, 320, 200, 1600, 1200, {0, 0, 1600, 1200}},
      {I, Q, 320, 200, 960, 720, {0, 60, 960, 600}},       {I, Q, 320, 200, 1920, 1080, {160, 40, 1600, 1000}},
      {I, A, 720, 400, 960, 720, {120, 160, 720, 400}},    {I, A, 720, 400, 1920, 1440, {240, 120, 1440, 1200}},
      {I, Q, 720, 400, 1920, 1080, {240, 140, 1440, 800}}, {I, A, 720, 400, 320, 240, {0, 0, 320, 240}},
      {I, Q, 320, 200, 639, 399, {159, 99, 320, 200}},
  };
  for (const Case& c : cases) {
    PresentOptions options;
    options.scale = c.scale;
    options.aspect = c.aspect;
    PresentRect box = Presenter(options).Box(c.src_w, c.src_h, c.out_w, c.out_h);
    std::string where = std::to_string(static_cast<int>(c.scale)) + "/" + std::to_string(static_cast<int>(c.aspect)) +
                        " " + std::to_string(c.src_w) + " on " + std::to_string(c.out_w) + "x" +
                        std::to_string(c.out_h);
    EXPECT_EQ(box.x, c.box.x) << where;
    EXPECT_EQ(box.y, c.box.y) << where;
    EXPECT_EQ(box.w, c.box.w) << where;
    EXPECT_EQ(box.h, c.box.h) << where;
  }
}

// Each mode's pixels against the look computed here the long way, both screen modes, the
// bars black.
TEST(Present, EachScaleDrawsItsLookInBothModes) {
  const Size sizes[] = {{960, 720}, {1920, 1080}, {1366, 768}, {1600, 1200}, {321, 241}};
  for (ScaleMode scale : {ScaleMode::Integer, ScaleMode::Nearest, ScaleMode::Stretch, ScaleMode::Sharp}) {
    for (AspectMode aspect : {AspectMode::Vga4x3, AspectMode::Square}) {
      // The default look has its own test above.
      if (scale == ScaleMode::Sharp && aspect == AspectMode::Vga4x3) continue;
      PresentOptions options;
      options.scale = scale;
      options.aspect = aspect;
      Presenter presenter(options);
      for (Size mode : {Size{320, 200}, Size{720, 400}}) {
        Source source = MakeSource(mode.w, mode.h);
        for (Size out : sizes) {
          std::vector<uint32_t> pixels(static_cast<size_t>(out.w * out.h), 0x12345678u);
          presenter.Draw(source.Frame(), pixels.data(), out.w, out.h, out.w);
          PresentRect box = presenter.Box(mode.w, mode.h, out.w, out.h);
          std::string where = std::to_string(static_cast<int>(scale)) + "/" + std::to_string(static_cast<int>(aspect)) +
                              " " + std::to_string(mode.w) + " on " + std::to_string(out.w) + "x" +
                              std::to_string(out.h);
          int outside = 0, wrong = 0;
          double worst = 0;
          bool filtered = scale == ScaleMode::Sharp || scale == ScaleMode::Stretch;
          for (int y = 0; y < out.h; ++y) {
            for (int x = 0; x < out.w; ++x) {
              uint32_t pixel = pixels[static_cast<size_t>(y * out.w + x)];
              if (x < box.x || x >= box.x + box.w || y < box.y || y >= box.y + box.h) {
                outside += pixel != Black;
              } else if (filtered) {
                for (int shift : {16, 8, 0}) {
                  double want = Reference(source, box, x - box.x, y - box.y, shift);
                  worst = std::max(worst, std::abs(static_cast<double>((pixel >> shift) & 0xFF) - want));
                }
              } else {
                // The source pixel under the output pixel's centre.
                int sx = static_cast<int>((x - box.x + 0.5) * mode.w / box.w);
                int sy = static_cast<int>((y - box.y + 0.5) * mode.h / box.h);
                wrong += pixel != source.Colour(sx, sy);
              }
            }
          }
          EXPECT_EQ(outside, 0) << where;
          EXPECT_EQ(wrong, 0) << where;
          EXPECT_LE(worst, 2.0) << where;
          // Under integer every source column is the same width and every row the same height.
          if (scale == ScaleMode::Integer && box.w >= mode.w && box.h >= mode.h) {
            EXPECT_EQ(box.w % mode.w, 0) << where;
            EXPECT_EQ(box.h % mode.h, 0) << where;
          }
        }
      }
    }
  }
}

// Scanlines: of the k rows of each source row the last k / 2 are the gap, at the chosen
// brightness; under sharp the gaps are smoothed with the rest.
TEST(Present, ScanlinesDarkenTheGapRows) {
  struct Case {
    ScaleMode scale;
    int src_w, src_h, out_w, out_h, percent, k;  // k: output rows per source row, 0: none
  };
  const Case cases[] = {
      {ScaleMode::Integer, 320, 200, 960, 720, 50, 3},   {ScaleMode::Integer, 320, 200, 1280, 1024, 0, 5},
      {ScaleMode::Integer, 720, 400, 1920, 1440, 75, 3}, {ScaleMode::Integer, 720, 400, 960, 720, 50, 1},
      {ScaleMode::Nearest, 320, 200, 800, 600, 50, 3},   {ScaleMode::Nearest, 320, 200, 960, 720, 50, 0},
      {ScaleMode::Sharp, 320, 200, 1600, 1200, 30, 6},   {ScaleMode::Integer, 320, 200, 640, 480, 100, 2},
  };
  for (const Case& c : cases) {
    std::string where = std::to_string(static_cast<int>(c.scale)) + " " + std::to_string(c.src_w) + " on " +
                        std::to_string(c.out_w) + "x" + std::to_string(c.out_h) + " at " + std::to_string(c.percent);
    Source source = MakeSource(c.src_w, c.src_h);
    PresentOptions options;
    options.scale = c.scale;
    options.scanlines = true;
    options.gap_percent = c.percent;
    Presenter presenter(options);
    std::vector<uint32_t> pixels(static_cast<size_t>(c.out_w * c.out_h)), plain(pixels.size());
    presenter.Draw(source.Frame(), pixels.data(), c.out_w, c.out_h, c.out_w);
    PresentOptions without = options;
    without.scanlines = false;
    Presenter(without).Draw(source.Frame(), plain.data(), c.out_w, c.out_h, c.out_w);
    PresentRect box = presenter.Box(c.src_w, c.src_h, c.out_w, c.out_h);
    auto weight = static_cast<uint32_t>(c.percent * 256 / 100);
    int wrong = 0, gaps = 0;
    for (int y = box.y; y < box.y + box.h; ++y) {
      int in_row = c.k > 0 ? (y - box.y) % c.k : 0;
      bool gap = c.k > 1 && in_row >= c.k - c.k / 2;
      gaps += gap;
      for (int x = box.x; x < box.x + box.w; ++x) {
        uint32_t bright = plain[static_cast<size_t>(y * c.out_w + x)];
        uint32_t want = bright;
        if (gap) {
          want = Black;
          for (int shift : {16, 8, 0}) want |= (((bright >> shift) & 0xFF) * weight + 128) >> 8 << shift;
        }
        wrong += pixels[static_cast<size_t>(y * c.out_w + x)] != want;
      }
    }
    EXPECT_EQ(wrong, 0) << where;
    EXPECT_EQ(gaps, c.k > 1 ? c.src_h * (c.k / 2) : 0) << where;
  }
}

// Under sharp at a size that is not a whole multiple, the gaps go through the filter.
TEST(Present, SharpScanlinesAreTheFilteredWholeMultiple) {
  for (Size mode : {Size{320, 200}, Size{720, 400}}) {
    Source source = MakeSource(mode.w, mode.h);
    for (Size out : {Size{960, 720}, Size{1280, 1024}}) {
      PresentOptions options;
      options.scanlines = true;
      options.gap_percent = 40;
      Presenter presenter(options);
      std::vector<uint32_t> pixels(static_cast<size_t>(out.w * out.h));
      presenter.Draw(source.Frame(), pixels.data(), out.w, out.h, out.w);
      PresentRect box = presenter.Box(mode.w, mode.h, out.w, out.h);
      double worst = 0;
      for (int y = box.y; y < box.y + box.h; ++y)
        for (int x = box.x; x < box.x + box.w; ++x)
          for (int shift : {16, 8, 0}) {
            double want = Reference(source, box, x - box.x, y - box.y, shift, 102.0 / 256);
            double got = (pixels[static_cast<size_t>(y * out.w + x)] >> shift) & 0xFF;
            worst = std::max(worst, std::abs(got - want));
          }
      EXPECT_LE(worst, 2.0) << mode.w << " on " << out.w << "x" << out.h;
    }
  }
}

// Redrawing a few rows gives the whole picture in every mode, scanlines too.
TEST(Present, DrawRowsMatchesDrawInEveryMode) {
  for (ScaleMode scale : {ScaleMode::Integer, ScaleMode::Nearest, ScaleMode::Stretch, ScaleMode::Sharp}) {
    for (bool scanlines : {false, true}) {
      PresentOptions options;
      options.scale = scale;
      options.scanlines = scanlines;
      Source before = MakeSource(320, 200), after = before;
      for (int y = 70; y <= 130; ++y)
        for (int x = 0; x < 320; ++x) after.indices[static_cast<size_t>(y * 320 + x)] ^= 0x33;
      std::vector<uint32_t> pixels(1280 * 1024), expected(pixels.size());
      Presenter presenter(options);
      presenter.Draw(before.Frame(), pixels.data(), 1280, 1024, 1280);
      presenter.DrawRows(after.Frame(), 70, 130, pixels.data(), 1280, 1024, 1280);
      Presenter(options).Draw(after.Frame(), expected.data(), 1280, 1024, 1280);
      EXPECT_EQ(pixels, expected) << static_cast<int>(scale) << " " << scanlines;
    }
  }
}

// The default look is the one the show has always had: these are the hashes of its output
// before the scale modes were added, both screen modes, at sizes with and without bars.
TEST(Present, TheDefaultLookIsUnchanged) {
  struct Case {
    int src_w, src_h, out_w, out_h;
    uint64_t hash;
  };
  const Case cases[] = {
#include "present_default_hashes.inc"
  };
  for (const Case& c : cases) {
    Source source = MakeSource(c.src_w, c.src_h);
    std::vector<uint32_t> pixels(static_cast<size_t>(c.out_w * c.out_h));
    Presenter().Draw(source.Frame(), pixels.data(), c.out_w, c.out_h, c.out_w);
    uint64_t hash = 1469598103934665603ull;  // FNV-1a over the bytes, low byte first
    for (uint32_t p : pixels)
      for (int b = 0; b < 4; ++b) {
        hash ^= (p >> (8 * b)) & 0xFF;
        hash *= 1099511628211ull;
      }
    EXPECT_EQ(hash, c.hash) << c.src_w << " on " << c.out_w << "x" << c.out_h;
  }
}

}  // namespace

// A new window surface goes out a band at a time: what was drawn shows only above the
// rows never shown, and each put adds the next band across the whole width.
TEST(Present, ShownRowsAndNextBandKeepToTheRowsShownAndAddOneBand) {
  using Rects = std::vector<PresentRect>;
  const struct {
    const char* name;
    Rects rects;
    int cold_from;
    int band_rows;
    Rects out;
    int cold_after;
  } cases[] = {
      {"the whole drawn, nothing shown yet", {{0, 0, 640, 480}}, 0, 100, {{0, 0, 640, 100}}, 100},
      {"nothing drawn: the next band", {}, 100, 100, {{0, 100, 640, 100}}, 200},
      {"rows across the edge cut at it", {{10, 50, 300, 100}}, 100, 100, {{10, 50, 300, 50}, {0, 100, 640, 100}}, 200},
      {"rows below the edge left to their band", {{0, 300, 640, 20}}, 100, 100, {{0, 100, 640, 100}}, 200},
      {"the last band stops at the foot", {{0, 0, 640, 480}}, 400, 100, {{0, 0, 640, 400}, {0, 400, 640, 80}}, 480},
      {"a band of no rows is one row", {}, 0, 0, {{0, 0, 640, 1}}, 1},
      {"all shown: as drawn", {{0, 300, 640, 20}}, 480, 100, {{0, 300, 640, 20}}, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int cold_from = c.cold_from;
    Rects out = ShownRowsAndNextBand(c.rects, cold_from, 640, 480, c.band_rows);
    ASSERT_EQ(out.size(), c.out.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(std::tie(out[i].x, out[i].y, out[i].w, out[i].h),
                std::tie(c.out[i].x, c.out[i].y, c.out[i].w, c.out[i].h));
    }
    EXPECT_EQ(cold_from, c.cold_after);
  }
}
