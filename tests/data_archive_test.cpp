// Packing, inspecting and unpacking data.dat, in the library and through show-data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/test_support.h"
#include "tools/data/archive.h"
#include "tools/data/png_io.h"
#include "lowlevel/vga.h"

namespace {

// A picture of twelve values in blocks, small enough for every slot, and a palette that
// uses every 6-bit value.
Picture Patterned(int seed) {
  Picture p;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) p.page[y * 320 + x] = static_cast<uint8_t>(x / 107 + y / 20 + seed);
  for (int i = 0; i < PaletteBytes; ++i) p.palette[i] = static_cast<uint8_t>((i + seed) % 64);
  return p;
}

// A picture whose record is about `bytes` long: flat, with a stretch of literals.
Picture OfRecordSize(size_t bytes) {
  Picture p;
  size_t literals = bytes - 2 - 4 - PaletteBytes;  // markers, literals, one long run of 0
  for (size_t i = 0; i < literals; ++i) p.page[i] = static_cast<uint8_t>(1 + i % 2);
  return p;
}

std::array<Picture, 5> FivePictures() { return {Patterned(0), Patterned(1), Patterned(2), Patterned(3), Patterned(4)}; }

TEST(DataArchive, RecordsStartAtTheShowsOffsets) {
  std::array<Picture, 5> pictures = FivePictures();
  PackResult packed = PackPictures(pictures);
  ASSERT_EQ(packed.error, "");
  const uint32_t offsets[] = {0, 13936, 17190, 26946, 31458};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ArchiveSlots[i].offset, offsets[i]);
    std::vector<uint8_t> record = EncodePictureRecord(pictures[i]);
    ASSERT_LE(offsets[i] + record.size(), packed.value.size());
    EXPECT_TRUE(std::equal(record.begin(), record.end(), packed.value.begin() + offsets[i])) << i;
    RecordReport report = ReadArchiveRecord(packed.value, i);
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(report.decoded.picture.page, pictures[i].page);
    EXPECT_EQ(report.decoded.picture.palette, pictures[i].palette);
  }
  EXPECT_EQ(packed.value.size(), offsets[4] + EncodePictureRecord(pictures[4]).size());
}

TEST(DataArchive, ARecordThatFillsItsSlotExactlyFits) {
  std::array<Picture, 5> pictures = FivePictures();
  pictures[1] = OfRecordSize(3254);
  ASSERT_EQ(EncodePictureRecord(pictures[1]).size(), 3254u);
  PackResult packed = PackPictures(pictures);
  EXPECT_EQ(packed.error, "");
  EXPECT_EQ(ReadArchiveRecord(packed.value, 2).error, "");
}

TEST(DataArchive, ARecordTooLargeIsRefusedByNameAndBytesOver) {
  std::array<Picture, 5> pictures = FivePictures();
  pictures[3] = OfRecordSize(4512 + 17);
  PackResult packed = PackPictures(pictures);
  EXPECT_TRUE(packed.value.empty());
  EXPECT_NE(packed.error.find("font picture"), std::string::npos) << packed.error;
  EXPECT_NE(packed.error.find("17 bytes over"), std::string::npos) << packed.error;
}

TEST(DataArchive, TheLastRecordHasNoLimit) {
  std::array<Picture, 5> pictures = FivePictures();
  for (int i = 0; i < PicturePixels; ++i) pictures[4].page[i] = static_cast<uint8_t>(i % 7 * 3);
  EXPECT_EQ(PackPictures(pictures).error, "");
}

// A dot on a flat field counts; a checker of two shades, a line or a flat field does not.
TEST(DataArchive, LoneDotsAreSpeckleOnAFlatField) {
  Picture flat;
  EXPECT_EQ(LonePixelShare(flat, 0, 199), 0);
  Picture dots = flat;
  dots.page[50 * 320 + 50] = 3;
  dots.page[120 * 320 + 7] = 3;
  EXPECT_NEAR(LonePixelShare(dots, 0, 199), 2.0 / (318 * 198), 1e-12);
  EXPECT_NEAR(LonePixelShare(dots, 100, 149), 1.0 / (318 * 50), 1e-12);
  Picture checker = flat, line = flat;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) checker.page[y * 320 + x] = static_cast<uint8_t>((x + y) & 1);
  }
  for (int x = 0; x < 320; ++x) line.page[80 * 320 + x] = 5;
  EXPECT_EQ(LonePixelShare(checker, 0, 199), 0);
  EXPECT_EQ(LonePixelShare(line, 0, 199), 0);
}

TEST(DataArchive, InspectReportsEachRecord) {
  PackResult packed = PackPictures(FivePictures());
  bool sound = false;
  std::string report = InspectArchive(packed.value, sound);
  EXPECT_TRUE(sound);
  for (const char* expected :
       {"1 mosaic picture at offset 0", "2 logo picture at offset 13936", "3 title-bars picture at offset 17190",
        "4 font picture at offset 26946", "5 displacement picture at offset 31458", "colours used: 12",
        "palette values 0..63", "slot: 13936 bytes"}) {
    EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
  }
}

TEST(DataArchive, InspectReportsATruncatedRecordAndBadPaletteWithoutFailing) {
  PackResult packed = PackPictures(FivePictures());
  packed.value[13936 + EncodePictureRecord(Patterned(1)).size() - 1] = 64;  // logo, blue of 255
  packed.value.resize(packed.value.size() - 100);                           // cuts the last record
  bool sound = true;
  std::string report = InspectArchive(packed.value, sound);
  EXPECT_FALSE(sound);
  EXPECT_NE(report.find("palette value 64 above 63 (entry 255)"), std::string::npos) << report;
  EXPECT_NE(report.find("truncated"), std::string::npos) << report;

  // An archive that ends before an offset: every later record is truncated at 0 bytes.
  std::vector<uint8_t> short_archive(packed.value.begin(), packed.value.begin() + 20000);
  report = InspectArchive(short_archive, sound);
  EXPECT_NE(report.find("the file ends 0 bytes into the record"), std::string::npos) << report;
}

TEST(DataPng, SixBitValuesSurviveTheEightBitPalette) {
  for (int v = 0; v < 64; ++v) EXPECT_EQ(Dac8To6(Dac6To8(static_cast<uint8_t>(v))), v);
}

TEST(DataPng, WriteThenReadGivesThePictureBack) {
  ScratchDirectory dir;
  Picture p = Patterned(7);
  for (int i = 0; i < 256; ++i) p.page[i * 3] = static_cast<uint8_t>(i);  // every index
  ASSERT_EQ(WriteIndexedPng(dir.path() / "p.png", p).error, "");
  Result<Picture> read = ReadIndexedPng(dir.path() / "p.png");
  ASSERT_EQ(read.error, "");
  const Picture& back = read.value;
  EXPECT_EQ(back.page, p.page);
  EXPECT_EQ(back.palette, p.palette);
}

TEST(DataPng, RefusesFilesThatAreNotA320x200IndexedPng) {
  ScratchDirectory dir;
  Picture p;
  std::vector<uint8_t> small(16 * 16);
  ASSERT_EQ(WriteIndexedPng(dir.path() / "small.png", small.data(), 16, 16, p.palette.data()).error, "");
  dir.Write("text.png", std::string("not a picture"));
  Picture out;
  EXPECT_NE(ReadIndexedPng(dir.path() / "small.png").error.find("16x16, not 320x200"), std::string::npos);
  EXPECT_NE(ReadIndexedPng(dir.path() / "text.png").error.find("not a PNG"), std::string::npos);
  EXPECT_NE(ReadIndexedPng(dir.path() / "missing.png").error.find("cannot open"), std::string::npos);
}

// The tool itself: pack five PNGs, unpack them again, inspect the archive.
std::filesystem::path ShowDataTool() { return BuiltDataDirectory().parent_path() / "tools" / "data" / "show-data"; }

int RunTool(const std::string& arguments, const std::filesystem::path& output) {
  std::string command = ShowDataTool().string() + " " + arguments + " > " + output.string() + " 2>&1";
  return std::system(command.c_str());
}

std::string ReadText(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(DataTool, PackUnpackInspect) {
  ScratchDirectory dir;
  std::array<Picture, 5> pictures = FivePictures();
  std::string names;
  for (int i = 0; i < 5; ++i) {
    std::string name = "in" + std::to_string(i) + ".png";
    ASSERT_EQ(WriteIndexedPng(dir.path() / name, pictures[i]).error, "");
    names += name + " ";
  }
  ASSERT_EQ(RunTool("pack " + names + "-o data.dat", dir.path() / "log"), 0) << ReadText(dir.path() / "log");
  EXPECT_EQ(ReadFileBytes(dir.path() / "data.dat"), PackPictures(pictures).value);

  ASSERT_EQ(RunTool("unpack data.dat out", dir.path() / "log"), 0) << ReadText(dir.path() / "log");
  for (int i = 0; i < 5; ++i) {
    Result<Picture> read = ReadIndexedPng(dir.path() / "out" / (std::string(ArchiveSlots[i].file_stem) + ".png"));
    ASSERT_EQ(read.error, "");
    const Picture& back = read.value;
    EXPECT_EQ(back.page, pictures[i].page) << i;
    EXPECT_EQ(back.palette, pictures[i].palette) << i;
  }

  ASSERT_EQ(RunTool("inspect data.dat", dir.path() / "log"), 0);
  EXPECT_NE(ReadText(dir.path() / "log").find("5 displacement picture at offset 31458"), std::string::npos);
}

TEST(DataTool, PackRefusesAPictureOverItsSlot) {
  ScratchDirectory dir;
  std::array<Picture, 5> pictures = FivePictures();
  pictures[0] = OfRecordSize(13936 + 5);
  std::string names;
  for (int i = 0; i < 5; ++i) {
    std::string name = "in" + std::to_string(i) + ".png";
    ASSERT_EQ(WriteIndexedPng(dir.path() / name, pictures[i]).error, "");
    names += name + " ";
  }
  EXPECT_NE(RunTool("pack " + names + "-o data.dat", dir.path() / "log"), 0);
  std::string log = ReadText(dir.path() / "log");
  EXPECT_NE(log.find("mosaic picture"), std::string::npos) << log;
  EXPECT_NE(log.find("5 bytes over"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data.dat"));
}

TEST(DataTool, InspectFailsOnADamagedArchive) {
  ScratchDirectory dir;
  std::vector<uint8_t> archive = PackPictures(FivePictures()).value;
  archive.resize(30000);
  dir.Write("data.dat", archive);
  EXPECT_NE(RunTool("inspect data.dat", dir.path() / "log"), 0);
  EXPECT_NE(ReadText(dir.path() / "log").find("error: truncated"), std::string::npos);
}

// A person's own text through the tool: their first line comes second in the file, after
// the blank one the viewer never shows; a bad line is named as they count it.
TEST(DataTool, TextPutsTheAuthorsFirstLineFirstOnScreen) {
  ScratchDirectory dir;
  dir.Write("mine.txt", std::string("Terveisiä from Oulu\nnetmail 2:221/317.4\n"));
  ASSERT_EQ(RunTool("text mine.txt -o introtxt.txt", dir.path() / "log"), 0) << ReadText(dir.path() / "log");
  std::string text = ReadText(dir.path() / "introtxt.txt");
  ASSERT_EQ(text.size(), 3u * ViewerLineBytes);
  EXPECT_EQ(text.substr(0, ViewerLineBytes), std::string(31, ' ') + "'\r\n");
  EXPECT_EQ(text.substr(ViewerLineBytes, 19), "Terveisi\x84 from Oulu");
  EXPECT_EQ(text.substr(2 * ViewerLineBytes, 19), "netmail 2:221\\317.4");

  dir.Write("bad.txt", std::string("fine\nwhat now?\n"));
  EXPECT_NE(RunTool("text bad.txt -o out.txt", dir.path() / "log"), 0);
  std::string log = ReadText(dir.path() / "log");
  EXPECT_NE(log.find("line 2 (what now?)"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.txt"));
}

}  // namespace
