// fuzz_seeds OUTPUT_DIR DATA_DIR: writes the fuzz targets' crafted seed inputs into
// OUTPUT_DIR/picture, OUTPUT_DIR/viewer and OUTPUT_DIR/module, from our own encoders and
// the S3M writer, plus picture seeds for each record of the built DATA_DIR/data.dat.
// Each seed is small and aimed at one edge of its reader.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/picture.h"
#include "tests/test_support.h"
#include "tools/s3m/s3m_writer.h"
#include "tools/s3m/test_song.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path Output;
int Written = 0;

void Seed(const std::string& folder, const std::string& name, const Bytes& bytes) {
  fs::create_directories(Output / folder);
  std::FILE* file = std::fopen((Output / folder / name).c_str(), "wb");
  if (file == nullptr || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", folder.c_str(), name.c_str());
    std::exit(1);
  }
  ++Written;
}

Bytes Cut(const Bytes& bytes, size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(std::min(size, bytes.size())));
}

// --- Picture records -------------------------------------------------------------------

// Builds a pixel stream item by item, keeping the position p as the decoder moves it.
struct Record {
  Bytes bytes;
  unsigned p = 0;

  Record(uint8_t short_marker, uint8_t long_marker) : bytes{short_marker, long_marker} {}
  void Literal(uint8_t v) {
    bytes.push_back(v);
    p = (p + 1) & 0xFFFF;
  }
  void Short(uint8_t n, uint8_t v) {
    bytes.insert(bytes.end(), {bytes[0], n, v});
    p = (p + n - 1) & 0xFFFF;
  }
  void Long(unsigned n, uint8_t v) {
    bytes.insert(bytes.end(), {bytes[1], static_cast<uint8_t>(n / 255), static_cast<uint8_t>(n % 255), v});
    p = (p + n - 1) & 0xFFFF;
  }
  // A long run that ends the stream: p lands on 63999.
  void Finish(uint8_t v) { Long(64000 - p, v); }
  // 768 palette bytes; above 63 when `wide`, which the DAC masks.
  Bytes WithPalette(bool wide) const {
    Bytes all = bytes;
    for (int i = 0; i < 768; ++i) all.push_back(static_cast<uint8_t>(wide ? i * 37 + 11 : (i * 5 + 1) % 64));
    return all;
  }
};

// The picture target's input: the offset, little-endian, then the archive.
Bytes PictureInput(uint32_t offset, const Bytes& archive) {
  Bytes input(4 + archive.size());
  for (int i = 0; i < 4; ++i) input[i] = static_cast<uint8_t>(offset >> (8 * i));
  std::copy(archive.begin(), archive.end(), input.begin() + 4);
  return input;
}

void PictureSeeds(const fs::path& data_dir) {
  Record whole(0xC1, 0xC2);
  whole.Finish(7);
  const Bytes tiny = whole.WithPalette(false);
  Seed("picture", "tiny-record", PictureInput(0, tiny));

  // Every kind of item once: literals, a short run, counts 1 and 0, a long run of 257.
  Record mixed(0xC1, 0xC2);
  mixed.Literal(5);
  mixed.Short(3, 9);
  mixed.Literal(7);
  mixed.Short(1, 0x44);
  mixed.Literal(8);
  mixed.Short(0, 0x55);
  mixed.Long(257, 0x66);
  mixed.Short(2, 0xC1);  // a single pixel equal to a marker
  mixed.Finish(0x77);
  const Bytes items = mixed.WithPalette(true);
  Seed("picture", "every-item", PictureInput(0, items));
  for (size_t cut :
       {size_t{1}, size_t{2}, size_t{4}, size_t{6}, items.size() - 768, items.size() - 400, items.size() - 1}) {
    Seed("picture", "every-item-cut-" + std::to_string(cut), PictureInput(0, Cut(items, cut)));
  }

  // Both markers the same: an item is a short run and then a long run.
  Record same(0x80, 0x80);
  same.bytes.insert(same.bytes.end(), {0x80, 3, 1, 0x01, 0x02, 2});  // 3 then 257
  same.p = 2 + 257 - 1;
  same.Literal(3);
  const unsigned rest = 64000 - same.p;  // count 1 leaves p, then the long run ends the stream
  same.bytes.insert(same.bytes.end(),
                    {0x80, 1, 4, static_cast<uint8_t>(rest / 255), static_cast<uint8_t>(rest % 255), 4});
  Seed("picture", "same-markers", PictureInput(0, same.WithPalette(false)));

  Record count0(0xC1, 0xC2);
  count0.Short(0, 9);  // p wraps to 65535 and the stream ends
  Seed("picture", "count-0-at-start", PictureInput(0, count0.WithPalette(false)));

  // Ends on a literal, which leaves pixel 63999 as it was.
  Record literal_end(0xC1, 0xC2);
  literal_end.Long(63991, 1);
  for (int i = 0; i < 9; ++i) literal_end.Literal(static_cast<uint8_t>(10 + i));
  Seed("picture", "literal-end", PictureInput(0, literal_end.WithPalette(false)));

  Record longest(0xC1, 0xC2);
  longest.Long(65280, 3);  // the largest count, far past the page
  Seed("picture", "longest-run", PictureInput(0, longest.WithPalette(false)));

  // A run from 63998 whose end wraps: nothing is written, and p wraps into the page again.
  Record wrap(0xC1, 0xC2);
  wrap.Long(63998 + 1, 2);
  wrap.Long(2000, 5);
  wrap.Literal(6);
  wrap.Finish(8);
  Seed("picture", "wrapping-run", PictureInput(0, wrap.WithPalette(false)));

  // Records at the archive's five offsets, loaded from each.
  const uint32_t offsets[] = {MosaicPictureOffset, LogoPictureOffset, TitleBarsPictureOffset, FontPictureOffset,
                              DisplacePictureOffset};
  std::vector<std::pair<uint32_t, Bytes>> records;
  for (uint32_t offset : offsets) records.push_back({offset, tiny});
  const Bytes five = BuildArchive(records);
  for (uint32_t offset : offsets)
    Seed("picture", "five-records-at-" + std::to_string(offset), PictureInput(offset, five));

  Seed("picture", "offset-at-end", PictureInput(static_cast<uint32_t>(tiny.size()), tiny));
  Seed("picture", "offset-past-end", PictureInput(static_cast<uint32_t>(tiny.size() + 9), tiny));
  Seed("picture", "offset-far", PictureInput(0xFFFFFFF0u, tiny));
  Seed("picture", "empty-archive", PictureInput(0, {}));
  Seed("picture", "two-bytes", {1, 0});

  // The show's own archive, from each of its records.
  const fs::path built = data_dir / PictureArchiveName;
  if (fs::is_regular_file(built)) {
    const Bytes archive = ReadFileBytes(built);
    for (uint32_t offset : offsets)
      Seed("picture", "built-at-" + std::to_string(offset), PictureInput(offset, archive));
  }
}

// --- Viewer texts ----------------------------------------------------------------------

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Full lines up to exactly `size` bytes; the last one may be cut.
Bytes LinesOfSize(size_t size) { return Cut(Text(NumberedText(static_cast<int>(size / 34 + 1))), size); }

void ViewerSeeds() {
  Seed("viewer", "empty", {});
  Seed("viewer", "one-line", Text(FileLine("HELLO")));
  Seed("viewer", "hundred-lines", Text(NumberedText(100)));
  std::string shifted = NumberedText(3);
  shifted += "THIRTY CHARACTERS ON THIS LINE'\r\n";    // 33 bytes
  shifted += "THIRTY-TWO CHARACTERS ON A LINE.'\r\n";  // 35 bytes
  shifted += NumberedText(20);
  Seed("viewer", "lines-of-33-and-35", Text(shifted));
  Seed("viewer", "apostrophes", Text(NumberedText(2) + FileLine("IT'S OURS, ISN'T IT") + NumberedText(16)));

  // Wide letters, the underscore that drops, the umlauts and codes past the letter strip.
  std::string glyphs = FileLine("first line is never shown");
  glyphs += FileLine("MWMWMWMWMWMWMWMWMWMWMWMWMWMWMWM");
  glyphs += FileLine("___ under_score _ 0123456789.,:;");
  glyphs += FileLine("-+!%() a\x84 A\x8E o\x94 O\x99 mixed Case");
  std::string high;
  for (int code = 91; code < 256; ++code) {
    high += static_cast<char>(code);
    if (high.size() == 31) glyphs += FileLine(high), high.clear();
  }
  glyphs += FileLine(high);
  glyphs += std::string("no line breaks at all, nor quote marks ") + '\0' + "after a NUL";
  Seed("viewer", "glyphs", Text(glyphs + NumberedText(14)));

  Seed("viewer", "exactly-50000", LinesOfSize(50000));
  Seed("viewer", "50001", LinesOfSize(50001));
  Seed("viewer", "60000", LinesOfSize(60000));
  // More quote marks than lines: LineCount runs far past what the buffer holds, and past
  // 32767 it wraps.
  Seed("viewer", "quotes-20000", Bytes(20000, '\''));
  Seed("viewer", "quotes-32767", Bytes(32767, '\''));
  Seed("viewer", "quotes-32768", Bytes(32768, '\''));
  Seed("viewer", "quotes-50000", Bytes(50000, '\''));
  // Page Down held in every frame, from the file's last bytes.
  Seed("viewer", "hundred-lines-page-down", Text(NumberedText(100) + "\xFF\xFF\x88\x88\x88"));
  Seed("viewer", "quotes-then-page-down", Text(std::string(3000, '\'') + "\x09\x07\x88\x88\x88"));
}

// --- Modules ---------------------------------------------------------------------------

std::vector<int8_t> Wave(int length, int period) {
  std::vector<int8_t> pcm;
  for (int i = 0; i < length; ++i) pcm.push_back(static_cast<int8_t>((i % period) * 200 / period - 100));
  return pcm;
}

s3m::Module BusySong() {
  s3m::Module song;
  song.title = "busy seed";
  song.initial_speed = 3;
  song.initial_tempo = 150;
  song.channels = {{.pan = 0}, {.pan = 15}, {.pan = 7}, {.pan = 8}};
  song.instruments = {{.name = "saw", .pcm = Wave(256, 32), .loop = true, .loop_begin = 0, .loop_end = 256},
                      {.name = "click", .pcm = Wave(40, 5), .c2_speed_hz = 22050, .volume = 40},
                      {.name = "silent"}};
  s3m::Pattern a, b;
  for (int row = 0; row < 64; row += 4) {
    a.at(row, row / 4 % 4) = {.note = s3m::Note(3 + row / 16, row % 12),
                              .instrument = static_cast<uint8_t>(1 + row / 4 % 2),
                              .volume = static_cast<uint8_t>(row)};
  }
  a.at(8, 1) = {.effect = 'D', .param = 0x0F};  // volume slide
  a.at(12, 2) = {.note = s3m::NoteCut};
  a.at(20, 3) = {.effect = 'A', .param = 4};     // speed
  a.at(30, 0) = {.effect = 'T', .param = 0x40};  // tempo
  b.at(0, 0) = {.note = s3m::Note(5, 7), .instrument = 3};
  b.at(10, 1) = {.effect = 'B', .param = 0};  // jump back to the first order
  song.patterns = {a, b};
  song.orders = {0, s3m::OrderMarker, 1, 0};
  return song;
}

uint16_t Read16(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }

void ModuleSeeds() {
  const Bytes small = s3m::WriteModule(s3m::TestSong(1, 16, 6, 125));
  const Bytes busy = s3m::WriteModule(BusySong());
  s3m::Module bare = s3m::TestSong(1, 16, 6, 125);
  bare.instruments.clear();
  bare.patterns[0].rows[0].clear();
  Seed("module", "small", small);
  Seed("module", "busy", busy);
  Seed("module", "no-instruments", s3m::WriteModule(bare));

  // Cut at the header's end, inside the lists, an instrument, a pattern and the samples.
  for (size_t cut : {size_t{0x2F}, size_t{0x5F}, size_t{0x60}, size_t{0x70}, busy.size() / 4, busy.size() / 2,
                     busy.size() * 3 / 4, busy.size() - 1}) {
    Seed("module", "busy-cut-" + std::to_string(cut), Cut(busy, cut));
  }

  // One field changed: not type 16, an AdLib instrument, a sample pointer past the end,
  // 16-bit stereo flags, a pattern length past the end.
  Bytes changed = small;
  changed[0x1D] = 17;
  Seed("module", "wrong-type", changed);
  const size_t orders = Read16(small, 0x20);
  const size_t instrument = Read16(small, 0x60 + orders) * size_t{16};
  changed = small;
  changed[instrument] = 2;
  Seed("module", "adlib-instrument", changed);
  changed = small;
  changed[instrument + 0x0D] = 0x7F;
  Seed("module", "sample-past-end", changed);
  changed = small;
  changed[instrument + 0x1F] = 6;
  Seed("module", "sixteen-bit-stereo", changed);
  changed = small;
  const size_t pattern = Read16(small, 0x60 + orders + 2) * size_t{16};
  changed[pattern + 1] = 0xFF;
  Seed("module", "pattern-past-end", changed);
  changed = small;
  changed[0x20] = 0xFF;
  changed[0x21] = 0xFF;
  Seed("module", "orders-past-end", changed);

  // A MOD header (31 instruments, "M.K." at 1080) as a renamed file would give.
  Bytes mod(1084 + 1024, 0);
  const std::string title = "renamed mod";
  std::copy(title.begin(), title.end(), mod.begin());
  mod[950] = 1;  // song length
  mod[1080] = 'M', mod[1081] = '.', mod[1082] = 'K', mod[1083] = '.';
  Seed("module", "mod-header", mod);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds OUTPUT_DIR DATA_DIR\n");
    return 2;
  }
  Output = argv[1];
  PictureSeeds(argv[2]);
  ViewerSeeds();
  ModuleSeeds();
  std::printf("fuzz_seeds: %d seeds in %s\n", Written, Output.c_str());
  return 0;
}
