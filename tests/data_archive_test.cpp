// Packing, inspecting and unpacking data.dat, in the library and through lumbo-data.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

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
  // x / 107 gives 0 to 2 and y / 20 gives 0 to 9, so the sum spans 0 to 11 and the seed shifts it.
  // Each row is three runs of 106 or 107 pixels at three bytes each, about 1800 bytes for the page
  // plus 768 for the palette, under the 3254 bytes of the tightest slot.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) p.page[y * 320 + x] = static_cast<uint8_t>(x / 107 + y / 20 + seed);
  // The 768 entries pass through 0 to 63 twelve times; the seed moves the starting point, so each
  // picture's palette differs too and a mixed-up record shows.
  for (int i = 0; i < PaletteBytes; ++i) p.palette[i] = static_cast<uint8_t>((i + seed) % 64);
  return p;
}

// A picture whose record is about `bytes` long: flat, with a stretch of literals.
Picture OfRecordSize(size_t bytes) {
  Picture p;
  // For 3254 bytes this leaves 3254 - 774 = 2480 literals. The subtraction is unsigned, so `bytes`
  // must be at least 774, and the zeros that remain must be long enough to need the four-byte run.
  size_t literals = bytes - 2 - 4 - PaletteBytes;  // markers, literals, one long run of 0
  // Alternating 1 and 2 keeps neighbours unequal, so no two literals join into a run and each
  // costs exactly one byte.
  for (size_t i = 0; i < literals; ++i) p.page[i] = static_cast<uint8_t>(1 + i % 2);
  return p;
}

std::array<Picture, 5> FivePictures() { return {Patterned(0), Patterned(1), Patterned(2), Patterned(3), Patterned(4)}; }

TEST(DataArchive, RecordsStartAtTheShowsOffsets) {
  std::array<Picture, 5> pictures = FivePictures();
  PackResult packed = PackPictures(pictures);
  ASSERT_EQ(packed.error, "");
  // Offsets are written out here so that a changed slot table fails the test. Their differences
  // are the rooms the other tests use: 13936, 3254, 9756 and 4512 bytes.
  const uint32_t offsets[] = {0, 13936, 17190, 26946, 31458};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ArchiveSlots[i].offset, offsets[i]);
    std::vector<uint8_t> record = EncodePictureRecord(pictures[i]);
    // Stops the test before std::equal could read past the end of the archive.
    ASSERT_LE(offsets[i] + record.size(), packed.value.size());
    EXPECT_TRUE(std::equal(record.begin(), record.end(), packed.value.begin() + offsets[i])) << i;
    RecordReport report = ReadArchiveRecord(packed.value, i);
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(report.decoded.picture.page, pictures[i].page);
    EXPECT_EQ(report.decoded.picture.palette, pictures[i].palette);
  }
  // Nothing follows the last record: the archive's size is its offset plus its own length.
  EXPECT_EQ(packed.value.size(), offsets[4] + EncodePictureRecord(pictures[4]).size());
}

TEST(DataArchive, ARecordThatFillsItsSlotExactlyFits) {
  std::array<Picture, 5> pictures = FivePictures();
  // Slot 1 runs from 13936 to 17190, which is 3254 bytes.
  pictures[1] = OfRecordSize(3254);
  // Confirms the helper's size arithmetic first; a record one byte shorter would pass without
  // testing the boundary.
  ASSERT_EQ(EncodePictureRecord(pictures[1]).size(), 3254u);
  PackResult packed = PackPictures(pictures);
  EXPECT_EQ(packed.error, "");
  // Record 2 begins at the very next byte, so it would be the one damaged if record 1 ran over.
  EXPECT_EQ(ReadArchiveRecord(packed.value, 2).error, "");
}

TEST(DataArchive, ARecordTooLargeIsRefusedByNameAndBytesOver) {
  std::array<Picture, 5> pictures = FivePictures();
  // Slot 3 has 31458 - 26946 = 4512 bytes, so the message must name that picture and the 17 extra
  // bytes. A refusal also leaves the packed value empty rather than partly filled.
  pictures[3] = OfRecordSize(4512 + 17);
  PackResult packed = PackPictures(pictures);
  EXPECT_TRUE(packed.value.empty());
  EXPECT_NE(packed.error.find("font picture"), std::string::npos) << packed.error;
  EXPECT_NE(packed.error.find("17 bytes over"), std::string::npos) << packed.error;
}

TEST(DataArchive, TheLastRecordHasNoLimit) {
  std::array<Picture, 5> pictures = FivePictures();
  // The values cycle through 0, 3, ... 18 with no equal neighbours, so the page is stored almost
  // wholly as literals: about 64000 bytes, far more than any of the four limited slots holds.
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
  // Starts at the opposite of the expected result, so the check proves that InspectArchive sets
  // it; the damaged-archive test starts from true for the same reason.
  bool sound = false;
  std::string report = InspectArchive(packed.value, sound);
  EXPECT_TRUE(sound);
  // Records are numbered from 1 in the report though slots count from 0. The 12 colours and the
  // range 0..63 follow from Patterned, and 13936 is the first slot's room.
  for (const char* expected :
       {"1 mosaic picture at offset 0", "2 logo picture at offset 13936", "3 title-bars picture at offset 17190",
        "4 font picture at offset 26946", "5 displacement picture at offset 31458", "colours used: 12",
        "palette values 0..63", "slot: 13936 bytes"}) {
    EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
  }
}

TEST(DataArchive, InspectReportsATruncatedRecordAndBadPaletteWithoutFailing) {
  PackResult packed = PackPictures(FivePictures());
  // A record ends with its palette, so its last byte is the last channel of the last entry; 64 is
  // the first value beyond six bits.
  packed.value[13936 + EncodePictureRecord(Patterned(1)).size() - 1] = 64;  // logo, blue of 255
  // 100 bytes is less than the 768-byte palette, so the last record keeps its whole pixel stream
  // and loses palette entries.
  packed.value.resize(packed.value.size() - 100);                           // cuts the last record
  bool sound = true;
  std::string report = InspectArchive(packed.value, sound);
  EXPECT_FALSE(sound);
  EXPECT_NE(report.find("palette value 64 above 63 (entry 255)"), std::string::npos) << report;
  EXPECT_NE(report.find("truncated"), std::string::npos) << report;

  // An archive that ends before an offset: every later record is truncated at 0 bytes.
  std::vector<uint8_t> short_archive(packed.value.begin(), packed.value.begin() + 20000);
  // 20000 lies between the offsets 17190 and 26946, so the font and displacement records both
  // start beyond the end.
  report = InspectArchive(short_archive, sound);
  EXPECT_NE(report.find("the file ends 0 bytes into the record"), std::string::npos) << report;
}

TEST(DataPng, SixBitValuesSurviveTheEightBitPalette) {
  // The PNG round trip depends on this: palettes are widened to eight bits on writing and narrowed
  // on reading, and each of the 64 values must return to itself.
  for (int v = 0; v < 64; ++v) EXPECT_EQ(Dac8To6(Dac6To8(static_cast<uint8_t>(v))), v);
}

TEST(DataPng, WriteThenReadGivesThePictureBack) {
  ScratchDirectory dir;
  Picture p = Patterned(7);
  // Patterned(7) alone uses indices 7 to 18; these 256 extra pixels take the full range of indices
  // through the file.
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
  // A well-formed indexed PNG whose size is its one fault, so the reader must get past the format
  // checks to refuse it.
  ASSERT_EQ(WriteIndexedPng(dir.path() / "small.png", small.data(), 16, 16, p.palette.data()).error, "");
  dir.Write("text.png", std::string("not a picture"));
  Picture out;
  EXPECT_NE(ReadIndexedPng(dir.path() / "small.png").error.find("16x16, not 320x200"), std::string::npos);
  EXPECT_NE(ReadIndexedPng(dir.path() / "text.png").error.find("not a PNG"), std::string::npos);
  EXPECT_NE(ReadIndexedPng(dir.path() / "missing.png").error.find("cannot open"), std::string::npos);
}

// The tool itself: pack five PNGs, unpack them again, inspect the archive.
std::filesystem::path ShowDataTool() { return BuiltDataDirectory().parent_path() / "tools" / "data" / "lumbo-data"; }

int RunTool(const std::string& arguments, const std::filesystem::path& output) {
  // The redirection of stderr comes after that of stdout, so both land in the log, which each run
  // overwrites. Bare file names in the arguments resolve against the working directory, and the
  // tests look for the same files under dir.path(), so they count on the two being one directory.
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
    // The order of the names decides the slots, and the trailing space separates the last one from
    // the -o option.
    names += name + " ";
  }
  // Each stage reads what the previous one wrote, so a failed run ends the test and prints the
  // tool's log.
  ASSERT_EQ(RunTool("pack " + names + "-o data.dat", dir.path() / "log"), 0) << ReadText(dir.path() / "log");
  EXPECT_EQ(ReadFileBytes(dir.path() / "data.dat"), PackPictures(pictures).value);

  ASSERT_EQ(RunTool("unpack data.dat out", dir.path() / "log"), 0) << ReadText(dir.path() / "log");
  for (int i = 0; i < 5; ++i) {
    // Unpacking names its files after the slots, not after the in0.png to in4.png that were
    // packed.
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
  // Five bytes more than the first slot's 13936, the distance to the second offset.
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
  // A refused pack must leave no archive behind, not even a partial one.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data.dat"));
}

TEST(DataTool, InspectFailsOnADamagedArchive) {
  ScratchDirectory dir;
  std::vector<uint8_t> archive = PackPictures(FivePictures()).value;
  // The cut falls before offset 31458, so the displacement record has no bytes at all. The tool
  // must turn that into a failing exit status as well as a message.
  archive.resize(30000);
  dir.Write("data.dat", archive);
  EXPECT_NE(RunTool("inspect data.dat", dir.path() / "log"), 0);
  EXPECT_NE(ReadText(dir.path() / "log").find("error: truncated"), std::string::npos);
}

// What the tool is given that is not what it wants: one line naming it, exit code 1, and
// nothing written where it should not be. A FIFO, a device or a folder is never read (the
// command is bounded, so a tool that would wait or read for ever fails the case).
TEST(DataTool, InputsAndOutputsItShouldNotTakeAreRefusedInOneLine) {
  ScratchDirectory dir;
  std::string names;
  std::array<Picture, 5> pictures = FivePictures();
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(WriteIndexedPng(dir.path() / ("in" + std::to_string(i) + ".png"), pictures[i]).error, "");
  }
  dir.Write("data.dat", PackPictures(pictures).value);
  std::filesystem::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  std::fclose(std::fopen((dir.path() / "big").c_str(), "wb"));
  std::filesystem::resize_file(dir.path() / "big", (uint64_t{16} << 20) + 1);
  dir.Write("victim", std::string("mine"));
  std::filesystem::create_directory(dir.path() / "linked");
  std::filesystem::create_symlink("../victim", dir.path() / "linked" / "1-mosaic.png");
  std::filesystem::create_directory(dir.path() / "taken");
  dir.Write("taken/3-titlebars.png", std::string("kept"));
  std::filesystem::create_symlink("nowhere", dir.path() / "dangling");
  // An escape sequence that would retitle the terminal, then a line far too long.
  dir.Write("hostile.txt", "\x1b]0;owned\x07" + std::string(5000, 'a') + "\n");
  std::string many;
  for (int i = 0; i < 4000; ++i) many += "Line\n";
  dir.Write("long.txt", many);
  // A PNG whose text chunk says it holds 2 GB.
  std::vector<uint8_t> png = ReadFileBytes(dir.path() / "in0.png");
  png.resize(33);
  for (int b : {0x7F, 0xFF, 0xFF, 0x00, int{'t'}, int{'E'}, int{'X'}, int{'t'}, int{'a'}, int{'b'}, int{'c'}}) {
    png.push_back(static_cast<uint8_t>(b));
  }
  dir.Write("chunk.png", png);
  const std::string four = " in1.png in2.png in3.png in4.png -o packed.dat";

  struct Case {
    const char* args;
    const char* line;      // what stderr says, whole or as its start
    const char* unwritten;  // a file that must not be there afterwards
  };
  const Case cases[] = {
      {"inspect folder", "lumbo-data: cannot read folder: not a regular file\n", ""},
      {"text folder -o out.txt", "lumbo-data: cannot read folder: not a regular file\n", "out.txt"},
      {"unpack folder out", "lumbo-data: cannot read folder: not a regular file\n", "out"},
      {"legibility data.dat folder", "lumbo-data: cannot read folder: not a regular file\n", ""},
      {"inspect fifo", "lumbo-data: cannot read fifo: not a regular file\n", ""},
      {"inspect /dev/zero", "lumbo-data: cannot read /dev/zero: not a regular file\n", ""},
      {"inspect big", "lumbo-data: cannot read big: larger than 16 MiB, more than any input can be\n", ""},
      {"inspect missing", "lumbo-data: cannot read missing: No such file or directory\n", ""},
      {"pack folder in1.png in2.png in3.png in4.png -o packed.dat",
       "lumbo-data: the mosaic picture: cannot open folder: not a regular file\n", "packed.dat"},
      {"pack fifo in1.png in2.png in3.png in4.png -o packed.dat",
       "lumbo-data: the mosaic picture: cannot open fifo: not a regular file\n", "packed.dat"},
      {"pack chunk.png in1.png in2.png in3.png in4.png -o packed.dat", "lumbo-data: the mosaic picture: chunk.png: a chunk declares 2147483392 bytes, more than the file holds\n",
       "packed.dat"},
      {"unpack data.dat linked", "lumbo-data: linked/1-mosaic.png is there already: unpack writes only new files\n",
       ""},
      {"unpack data.dat taken", "lumbo-data: taken/3-titlebars.png is there already: unpack writes only new files\n",
       "taken/1-mosaic.png"},
      {"unpack data.dat dangling", "lumbo-data: cannot use dangling: a link to a folder that is not there\n",
       "nowhere"},
      {"unpack data.dat data.dat", "lumbo-data: cannot use data.dat: not a folder\n", ""},
      {"icons out ../../escaped", "lumbo-data: icons: '../../escaped' is not a name for the icon files", "out"},
      {"icons out ''", "lumbo-data: icons: '' is not a name for the icon files", "out"},
      {"icons out .hidden", "lumbo-data: icons: '.hidden' is not a name for the icon files", "out"},
      {"text hostile.txt -o out.txt",
       "lumbo-data: hostile.txt, line 1 (\\x1B]0;owned\\x07aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...): ",
       "out.txt"},
      {"text long.txt -o out.txt",
       "lumbo-data: long.txt: laid out it is more than the 50000 bytes the viewer reads; shorten it\n", "out.txt"},
      {"nonsense\x1b[2J", "lumbo-data: unknown command nonsense\\x1B[2J\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Under 1 GB of address space: an input cannot make the tool allocate gigabytes (the
    // sanitizer's shadow memory cannot live under such a limit).
#ifdef LUMBO_SANITIZED
    const std::string limit;
#else
    const std::string limit = "ulimit -v 1000000; ";
#endif
    const std::string command =
        limit + "timeout 20 " + ShowDataTool().string() + " " + c.args + " >/dev/null 2>log";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string log = ReadText(dir.path() / "log");
    EXPECT_EQ(log.substr(0, std::string_view(c.line).size()), c.line) << log.substr(0, 300);
    EXPECT_LT(log.size(), 2000u) << "the line echoes the input whole";
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << "an escape reached the terminal";
    if (*c.unwritten) {
      EXPECT_FALSE(std::filesystem::exists(dir.path() / c.unwritten)) << c.unwritten;
    }
  }
  EXPECT_EQ(ReadText(dir.path() / "victim"), "mine");
  EXPECT_EQ(ReadText(dir.path() / "taken" / "3-titlebars.png"), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escaped"));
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
