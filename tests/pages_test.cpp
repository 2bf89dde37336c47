// Page operations: the in-place blur, the fade bounds, rectangle copies.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "lowlevel/lowlevel.h"
#include "tests/blur_oracle.h"

namespace {

// Each test fills whole pages held in vectors, runs one page routine on them and compares the
// result with values worked out by hand or by a plain loop. The blur and the fade change their
// page in place, so an input needed later is copied first or rebuilt. Pages are row-major, 320
// bytes a row, so a pixel sits at row * 320 + column.
std::vector<uint8_t> NewPage(uint8_t value = 0) { return std::vector<uint8_t>(PageSize, value); }

TEST(BlurPage, SinglePixelSpreadsUpAndLeftIntoFifteenPixels) {
  auto page = NewPage();
  page[100 * 320 + 160] = 255;
  BlurPage(page.data());

  struct Expected {
    int row, column, value;
  };
  // These values fit a truncated average of the four neighbours, taken from the bottom right
  // backwards: (101, 160) gets 255 / 4 = 63, (100, 161) likewise 63, then (100, 160) gets (63 +
  // 63) / 4 = 31.
  const Expected expected[] = {{98, 158, 1},   {98, 159, 2},   {98, 160, 3},  {98, 161, 3},   {99, 158, 2},
                               {99, 159, 5},   {99, 160, 11},  {99, 161, 15}, {100, 158, 3},  {100, 159, 11},
                               {100, 160, 31}, {100, 161, 63}, {101, 158, 3}, {101, 159, 15}, {101, 160, 63}};
  std::vector<uint8_t> want = NewPage();
  for (const auto& e : expected) want[e.row * 320 + e.column] = static_cast<uint8_t>(e.value);
  EXPECT_EQ(page, want);
}

TEST(BlurPage, MatchesThePlainLoopOnRandomPages) {
  auto page = NewPage();
  uint32_t state = 12345;
  // The state wraps modulo 2^32; its top byte is used because the low bits of such a generator
  // repeat after short periods.
  for (auto& p : page) p = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  auto plain = page;
  BlurPage(page.data());
  PlainBlurPage(plain.data());
  EXPECT_EQ(page, plain);
}

TEST(BlurPage, OneColourStaysAndEdgesAreNeverWritten) {
  auto page = NewPage(77);
  BlurPage(page.data());
  EXPECT_EQ(page, NewPage(77));

  // Distinct values on the never-written places: row 0, offset 320, row 199.
  auto marked = NewPage();
  for (int x = 0; x < 320; ++x) {
    // The cast wraps, so column 255 holds 0; the check below uses the same cast.
    marked[x] = static_cast<uint8_t>(x + 1);
    marked[199 * 320 + x] = static_cast<uint8_t>(x + 2);
  }
  marked[320] = 200;
  BlurPage(marked.data());
  for (int x = 0; x < 320; ++x) {
    EXPECT_EQ(marked[x], static_cast<uint8_t>(x + 1));
    EXPECT_EQ(marked[199 * 320 + x], static_cast<uint8_t>(x + 2));
  }
  EXPECT_EQ(marked[320], 200);
}

TEST(FadePage, LowersEveryPixelAndStopsAtZero) {
  auto page = NewPage();
  // Pairs of value before and after; 0 must stay 0, not wrap to 255.
  const std::array<std::array<int, 2>, 4> cases = {{{0, 0}, {1, 0}, {200, 199}, {255, 254}}};
  for (const auto& [before, after] : cases) {
    page.assign(PageSize, static_cast<uint8_t>(before));
    FadePage(page.data(), 1);
    EXPECT_EQ(page.front(), after);
    EXPECT_EQ(page.back(), after);
    EXPECT_EQ(page, NewPage(static_cast<uint8_t>(after)));
  }
  page.assign(PageSize, 5);
  FadePage(page.data(), 5);
  EXPECT_EQ(page, NewPage(0));
}

TEST(CopyRect, CopiesExactlyTheRowsAsked) {
  auto source = NewPage();
  // Each row holds its number plus one, 1 to 200, so no source byte can equal the 0xEE filler.
  for (int o = 0; o < PageSize; ++o) source[o] = static_cast<uint8_t>(o / 320 + 1);
  auto target = NewPage(0xEE);
  CopyRect(0, 10, 320, 3, 0, 197, source.data(), target.data());
  for (int row = 0; row < 200; ++row) {
    // Row 197 expects 11, the value of source row 10.
    uint8_t want = row >= 197 ? static_cast<uint8_t>(row - 197 + 10 + 1) : 0xEE;
    EXPECT_EQ(target[row * 320], want) << row;
    EXPECT_EQ(target[row * 320 + 319], want) << row;
  }
  auto partial = NewPage(0);
  CopyRect(4, 1, 6, 1, 100, 2, source.data(), partial.data());
  // Two columns on either side of 100..105 must stay 0.
  for (int x = 98; x < 108; ++x) EXPECT_EQ(partial[2 * 320 + x], (x >= 100 && x < 106) ? 2 : 0) << x;
}

TEST(ToAsciiz, CopiesAndTerminates) {
  char buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  EXPECT_EQ(ToAsciiz(buffer, ""), buffer);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 'x');
  // Twelve characters and the terminator take 13 of the 16 bytes.
  ToAsciiz(buffer, "lumbo(c).s3m");
  EXPECT_STREQ(buffer, "lumbo(c).s3m");
}

}  // namespace
