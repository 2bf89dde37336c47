// The picture record decoder and LoadPicture: reading order, runs, the end of the stream,
// the palette, and the run-time errors of a missing or short archive.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "assets/picture.h"
#include "lowlevel/console.h"
#include "lowlevel/exit.h"
#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/private/state.h"
#include "lowlevel/vga.h"
#include "scenes/blocks.h"
#include "show/driver_state.h"
#include "show/show.h"
#include "tests/test_support.h"

namespace {

constexpr uint8_t Untouched = 0xEE;  // what the page holds before a decode
constexpr int GuardedSize = 65536;   // room past the page to catch stray writes

struct Decoded {
  DecodeEnd end;
  size_t consumed;  // bytes taken from the record
  std::vector<uint8_t> page;
  std::vector<std::array<uint8_t, 4>> entries;  // index, red, green, blue, in call order
};

Decoded Decode(const std::vector<uint8_t>& record) {
  Decoded d{DecodeEnd::Complete, 0, std::vector<uint8_t>(GuardedSize, Untouched), {}};
  size_t next = 0;
  d.end = DecodePictureRecord([&]() -> int { return next < record.size() ? record[next++] : -1; }, d.page.data(),
                              [&](uint8_t i, uint8_t r, uint8_t g, uint8_t b) {
                                d.entries.push_back({i, r, g, b});
                              });
  d.consumed = next;
  for (int o = PageSize; o < GuardedSize; ++o) {
    if (d.page[o] != Untouched) {
      ADD_FAILURE() << "written past the page at " << o;
      break;
    }
  }
  return d;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// 768 palette bytes, each distinct from its neighbours (values 0..63).
std::vector<uint8_t> TestPalette() {
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 7 + 3) % 64);
  return palette;
}

// A page of distinct-looking values that leaves 254 and 255 free for the markers.
std::vector<uint8_t> TestPicture() {
  std::vector<uint8_t> page(PageSize);
  uint32_t state = 99;
  for (auto& p : page) p = static_cast<uint8_t>((NextRandom(state) >> 24) % 254);
  return page;
}

// Items whose stream is cut off: the decoder runs out of bytes, and the effects stay.
struct StreamCase {
  const char* name;
  std::vector<uint8_t> record;                    // markers and the start of a stream
  std::vector<std::pair<int, uint8_t>> expected;  // position, value; the rest stays Untouched
};

TEST(DecodePictureRecord, RunsLiteralsAndMarkers) {
  const std::vector<StreamCase> cases = {
      {"short run of count 3 leaves two pixels",
       {0xC1, 0xC2, 0x05, 0xC1, 0x03, 0x09, 0x07, 0xAA},
       {{0, 0x05}, {1, 0x09}, {2, 0x09}, {3, 0x07}, {4, 0xAA}}},
      {"count 1 leaves nothing, its value lasts until the next item",
       {0xC1, 0xC2, 0x11, 0xC1, 0x01, 0x55, 0xAA},
       {{0, 0x11}, {1, 0xAA}, {2, 0x55}}},
      {"count 1 then two literals",
       {0xC1, 0xC2, 0x11, 0xC1, 0x01, 0x55, 0xAA, 0xBB},
       {{0, 0x11}, {1, 0xAA}, {2, 0xBB}}},
      {"equal markers: a short run, then a long run from the following bytes",
       {0xC1, 0xC1, 0xC1, 0x02, 0x33, 0x00, 0x03, 0x44, 0xAA},
       {{0, 0x33}, {1, 0x44}, {2, 0x44}, {3, 0xAA}, {4, 0x44}}},
      {"a pixel equal to the long marker stored as a run of count 2",
       {0xC1, 0xC2, 0xC1, 0x02, 0xC2, 0x10},
       {{0, 0xC2}, {1, 0x10}, {2, 0xC2}}},
  };
  for (const auto& c : cases) {
    Decoded d = Decode(c.record);
    EXPECT_EQ(d.end, DecodeEnd::Truncated) << c.name;
    EXPECT_EQ(d.consumed, c.record.size()) << c.name;
    std::vector<uint8_t> want(GuardedSize, Untouched);
    for (auto [at, value] : c.expected) want[at] = value;
    EXPECT_EQ(d.page, want) << c.name;
    EXPECT_TRUE(d.entries.empty()) << c.name;
  }
}

TEST(DecodePictureRecord, LongRunCountsHTimes255PlusL) {
  // 01 02: 1 x 255 + 2 = 257, leaving 256 pixels; the next item starts at 256.
  Decoded d = Decode({0xC1, 0xC2, 0xC2, 0x01, 0x02, 0x44, 0xAA});
  for (int o = 0; o < 256; ++o) ASSERT_EQ(d.page[o], 0x44) << o;
  EXPECT_EQ(d.page[256], 0xAA);
  EXPECT_EQ(d.page[257], 0x44);  // the run's last position, until something overwrites it
  EXPECT_EQ(d.page[258], Untouched);
}

TEST(DecodePictureRecord, CountZeroAtPositionZeroEndsTheStream) {
  // One pixel at 0, then p = 65535: the next byte is already the red of entry 0.
  const auto palette = TestPalette();
  Decoded d = Decode(Concat({{0xC1, 0xC2, 0xC1, 0x00, 0x77}, palette, {0x99}}));
  EXPECT_EQ(d.end, DecodeEnd::Complete);
  EXPECT_EQ(d.consumed, 5u + 768u);
  EXPECT_EQ(d.page[0], 0x77);
  EXPECT_EQ(d.page[1], Untouched);
  EXPECT_EQ(d.page[63999], Untouched);
  ASSERT_EQ(d.entries.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(d.entries[i], (std::array<uint8_t, 4>{static_cast<uint8_t>(i), palette[3 * i], palette[3 * i + 1],
                                                    palette[3 * i + 2]}));
  }
}

TEST(DecodePictureRecord, StreamEndingWithALiteralLeavesTheLastPixel) {
  // 250 x 255 + 248 = 63998: pixels 0..63998, p = 63997; two literals bring p to 63999.
  const auto palette = TestPalette();
  Decoded d = Decode(Concat({{0xC1, 0xC2, 0xC2, 250, 248, 0x30, 0x10, 0x20}, palette}));
  EXPECT_EQ(d.end, DecodeEnd::Complete);
  EXPECT_EQ(d.consumed, 8u + 768u);
  EXPECT_EQ(d.page[63996], 0x30);
  EXPECT_EQ(d.page[63997], 0x10);
  EXPECT_EQ(d.page[63998], 0x20);
  EXPECT_EQ(d.page[63999], Untouched);
  ASSERT_EQ(d.entries.size(), 256u);
  EXPECT_EQ(d.entries[0], (std::array<uint8_t, 4>{0, palette[0], palette[1], palette[2]}));
}

TEST(DecodePictureRecord, RunsPastTheLastPixelAreDroppedAndWrappedRunsWriteNothing) {
  // Two short runs of 255 reach p = 508. A long run of 65280 from there ends at
  // 508 + 65280 - 65536 = 252, below p: it writes nothing, and p wraps to 251.
  Decoded wrapped = Decode({0xC1, 0xC2, 0xC1, 255, 0x01, 0xC1, 255, 0x02, 0xC2, 255, 255, 0x03, 0xAA});
  std::vector<uint8_t> want(GuardedSize, Untouched);
  for (int o = 0; o <= 253; ++o) want[o] = 0x01;
  for (int o = 254; o <= 509; ++o) want[o] = 0x02;
  want[251] = 0xAA;
  EXPECT_EQ(wrapped.page, want);

  // A run from 0 of 65280 covers the whole page; its positions past 63999 go nowhere
  // (Decode checks the guard bytes) and p = 65279 ends the stream.
  const auto palette = TestPalette();
  Decoded whole = Decode(Concat({{0xC1, 0xC2, 0xC2, 255, 255, 0x05}, palette}));
  EXPECT_EQ(whole.end, DecodeEnd::Complete);
  EXPECT_EQ(whole.consumed, 6u + 768u);
  for (int o = 0; o < PageSize; ++o) ASSERT_EQ(whole.page[o], 0x05) << o;
}

TEST(DecodePictureRecord, CutShortRecordsAreTruncatedWithTheirEffectsKept) {
  const auto palette = TestPalette();
  // Cut in the markers, inside a run item, and in the middle of the palette.
  EXPECT_EQ(Decode({0xC1}).end, DecodeEnd::Truncated);
  Decoded in_run = Decode({0xC1, 0xC2, 0x05, 0xC2, 0x01});
  EXPECT_EQ(in_run.end, DecodeEnd::Truncated);
  EXPECT_EQ(in_run.page[0], 0x05);
  EXPECT_EQ(in_run.page[1], Untouched);

  std::vector<uint8_t> record = Concat({{0xC1, 0xC2, 0xC1, 0x00, 0x77}, palette});
  record.resize(5 + 100 * 3 + 2);  // entry 100 lacks its blue
  Decoded in_palette = Decode(record);
  EXPECT_EQ(in_palette.end, DecodeEnd::Truncated);
  EXPECT_EQ(in_palette.entries.size(), 100u);
}

class LoadPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshShow();
    headless::SetTimeLimit(60);
  }

  // Runs LoadPicture as the show would, with the keyboard and the graphics mode in force,
  // and returns the exit code it ended with (-1 if it returned).
  int LoadEndingCode(uint32_t offset) {
    InstallKeyboard();
    EnterGraphicsMode();
    Driver.graphics_mode = true;
    try {
      LoadPicture(offset, SourcePage);
    } catch (const ShowExit& exit) {
      return exit.code;
    }
    return -1;
  }

  ScratchDirectory scratch_;
};

TEST_F(LoadPictureTest, LoadsPageAndPaletteAtTheirOffset) {
  const auto picture = TestPicture();
  const auto palette = TestPalette();
  auto other = picture;
  for (auto& p : other) p = static_cast<uint8_t>(253 - p);
  // Records longer than any read buffer, the second one at an odd offset.
  const uint32_t second = 64800 + 13;
  scratch_.Write("data.dat", BuildArchive({{0, EncodeLiteralRecord(other.data(), palette.data())},
                                           {second, EncodeLiteralRecord(picture.data(), palette.data())}}));

  LoadPicture(second, SourcePage);
  EXPECT_EQ(std::vector<uint8_t>(SourcePage, SourcePage + PageSize), picture);
  EXPECT_EQ(DacAsBytes(), palette);

  LoadPicture(0, WorkPage);
  EXPECT_EQ(std::vector<uint8_t>(WorkPage, WorkPage + PageSize), other);
}

TEST_F(LoadPictureTest, PositionsTheStreamDoesNotWriteKeepTheirValue) {
  const auto palette = TestPalette();
  scratch_.Write("data.dat", BuildArchive({{100, Concat({{0xC1, 0xC2, 0xC1, 0x00, 0x77}, palette})}}));
  FillPage(SourcePage, 0x3C);
  LoadPicture(100, SourcePage);
  EXPECT_EQ(SourcePage[0], 0x77);
  EXPECT_EQ(SourcePage[1], 0x3C);
  EXPECT_EQ(SourcePage[63999], 0x3C);
  EXPECT_EQ(DacAsBytes(), palette);
}

TEST_F(LoadPictureTest, FailuresEndTheRunWithTheirErrorNumberAfterTheShutdown) {
  const auto palette = TestPalette();
  const auto record = EncodeLiteralRecord(TestPicture().data(), palette.data());
  struct Case {
    const char* name;
    std::vector<uint8_t> archive;  // empty: no data.dat at all
    uint32_t offset;
    int error;
  };
  std::vector<uint8_t> cut_in_stream(record.begin(), record.begin() + 30000);
  std::vector<uint8_t> cut_in_palette(record.begin(), record.end() - 1);
  const std::vector<Case> cases = {
      {"missing file", {}, 0, 2},
      {"offset at the end", record, static_cast<uint32_t>(record.size()), 100},
      {"offset past the end", record, 1'000'000, 100},
      {"cut inside the pixel stream", cut_in_stream, 0, 100},
      {"cut inside the palette", cut_in_palette, 0, 100},
  };
  const std::regex report("Runtime error [0-9]{3} at [0-9A-F]{4}:[0-9A-F]{4}\\.");
  for (const auto& c : cases) {
    FreshShow();
    std::filesystem::remove("data.dat");
    if (!c.archive.empty()) scratch_.Write("data.dat", c.archive);

    EXPECT_EQ(LoadEndingCode(c.offset), c.error) << c.name;
    ASSERT_FALSE(ConsoleLog().empty()) << c.name;
    const std::string& line = ConsoleLog().back();
    EXPECT_TRUE(std::regex_match(line, report)) << c.name << ": " << line;
    char number[4];
    std::snprintf(number, sizeof number, "%03d", c.error);
    EXPECT_EQ(line.substr(14, 3), number) << c.name;
    // The shutdown came first: keyboard handed back, text mode set, and the line stands
    // on the freshly cleared text screen's first row.
    EXPECT_FALSE(KeyboardInstalled()) << c.name;
    EXPECT_EQ(Vga.mode, VideoMode::Text) << c.name;
    std::string row0;
    for (size_t i = 0; i < line.size(); ++i) row0 += static_cast<char>(Vga.text[i] & 0xFF);
    EXPECT_EQ(row0, line) << c.name;
  }
}

TEST_F(LoadPictureTest, ACutPaletteKeepsThePixelsAndTheEntriesAlreadySet) {
  const auto palette = TestPalette();
  auto record = EncodeLiteralRecord(TestPicture().data(), palette.data());
  record.resize(record.size() - 768 + 3 * 40 + 1);  // 40 whole entries, then one byte
  scratch_.Write("data.dat", record);
  const std::vector<uint8_t> before = DacAsBytes();

  // Without the graphics mode in force the shutdown leaves the DAC alone, so it shows
  // what the load had set when it failed.
  int code = -1;
  try {
    LoadPicture(0, SourcePage);
  } catch (const ShowExit& exit) {
    code = exit.code;
  }
  EXPECT_EQ(code, 100);
  EXPECT_EQ(std::vector<uint8_t>(SourcePage, SourcePage + PageSize), TestPicture());
  std::vector<uint8_t> want = before;
  std::copy(palette.begin(), palette.begin() + 3 * 40, want.begin());
  EXPECT_EQ(DacAsBytes(), want);
}

TEST_F(LoadPictureTest, ADirectoryInPlaceOfTheArchiveIsAccessDenied) {
  std::filesystem::create_directory("data.dat");
  EXPECT_EQ(LoadEndingCode(0), 5);
}

}  // namespace
