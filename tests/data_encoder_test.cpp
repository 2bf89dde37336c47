// The picture record writer against the show's own decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tools/data/encoder.h"

namespace {

// The palette steps by 7 modulo 64, which reaches every 6-bit value and makes the three channels
// of an entry differ, so swapped channels would be noticed.
Picture Filled(uint8_t v) {
  Picture p;
  p.page.fill(v);
  for (int i = 0; i < PaletteBytes; ++i) p.palette[i] = static_cast<uint8_t>((i * 7) % 64);
  return p;
}

// Decodes onto a page that holds a pattern no picture here has, so a position the
// stream forgot shows up.
void ExpectRoundTrip(const Picture& picture, const std::vector<uint8_t>& record) {
  std::array<uint8_t, PicturePixels> page;
  for (int i = 0; i < PicturePixels; ++i) page[i] = static_cast<uint8_t>(i * 37 + 11);
  std::array<uint8_t, PaletteBytes> palette{};
  size_t next = 0;
  // The byte source answers -1 once the record is used up, which keeps a faulty record from
  // reading out of bounds and lets the decoder report truncation.
  DecodeEnd end = DecodePictureRecord([&]() -> int { return next < record.size() ? record[next++] : -1; }, page.data(),
                                      [&](uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
                                        palette[index * 3] = r;
                                        palette[index * 3 + 1] = g;
                                        palette[index * 3 + 2] = b;
                                      });
  // A failed ASSERT leaves this helper but not the calling test, which goes on to its next case.
  ASSERT_EQ(end, DecodeEnd::Complete);
  // The palette starts right after the item that ends the stream: every byte is used.
  EXPECT_EQ(next, record.size());
  EXPECT_EQ(palette, picture.palette);
  // Comparing pixel by pixel names the first wrong position instead of printing two pages of 64000
  // values.
  for (int i = 0; i < PicturePixels; ++i) {
    ASSERT_EQ(page[i], picture.page[i]) << "pixel " << i;
  }
}

void ExpectRoundTrip(const Picture& picture) { ExpectRoundTrip(picture, EncodePictureRecord(picture)); }

TEST(DataEncoder, FlatPictureIsOneLongRun) {
  Picture p = Filled(9);
  std::vector<uint8_t> record = EncodePictureRecord(p);
  // Two marker bytes, one four-byte long run, then the palette. The exact size must hold before
  // the bytes below are indexed.
  ASSERT_EQ(record.size(), 2u + 4 + PaletteBytes);
  // 64000 pixels are stored with count 64001 = 250 * 255 + 251.
  EXPECT_EQ(record[2], record[1]);
  EXPECT_EQ(record[3], 250);
  EXPECT_EQ(record[4], 251);
  EXPECT_EQ(record[5], 9);
  ExpectRoundTrip(p, record);
}

TEST(DataEncoder, CountsAreOneMoreThanThePixelsAndShortStretchesAreLiterals) {
  Picture p = Filled(5);
  // 5 5 5 5 | 7 | 8 8 | 9 x 254 | 5 ... : runs of 4 and 254 pixels, three literals.
  std::fill(p.page.begin() + 4, p.page.begin() + 5, 7);
  std::fill(p.page.begin() + 5, p.page.begin() + 7, 8);
  std::fill(p.page.begin() + 7, p.page.begin() + 261, 9);
  RecordMarkers m{200, 201};
  std::vector<uint8_t> record = EncodeRecordWithMarkers(p, m);
  // After the two markers: 4 pixels give count 5, and 254 give 255, the largest count one byte
  // holds. The pair of 8s stays literal because two bytes are fewer than a three-byte run.
  std::vector<uint8_t> expected = {200, 201, 200, 5, 5, 7, 8, 8, 200, 255, 9};
  ASSERT_GE(record.size(), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + expected.size()), expected);
  ExpectRoundTrip(p, record);
}

// One pixel more than the longest short run, so this is the first length whose count no longer
// fits in a byte.
TEST(DataEncoder, StretchOf255IsALongRun) {
  Picture p = Filled(5);
  std::fill(p.page.begin(), p.page.begin() + 255, 9);
  std::vector<uint8_t> record = EncodeRecordWithMarkers(p, {200, 201});
  // Count 256 = 1 * 255 + 1 needs the long form.
  std::vector<uint8_t> expected = {200, 201, 201, 1, 1, 9};
  EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + expected.size()), expected);
  ExpectRoundTrip(p, record);
}

TEST(DataEncoder, MarkerValuedPixelsAreRuns) {
  Picture p = Filled(5);
  // A marker value cannot stand as a literal, since the decoder would take it for the start of a
  // run; even a single such pixel must be written as a run with count 2.
  p.page[10] = 200;                                          // a single short-marker pixel
  p.page[20] = 201;                                          // a single long-marker pixel
  std::fill(p.page.begin() + 30, p.page.begin() + 32, 200);  // two of them
  std::vector<uint8_t> record = EncodeRecordWithMarkers(p, {200, 201});
  // Traced: ten 5s (count 11), one 200 (2), nine 5s (10), one 201 (2), nine 5s (10), two 200s (3).
  // The short marker introduces each of them, including the run of the long marker's own value.
  std::vector<uint8_t> expected = {200, 201, 200, 11, 5, 200, 2, 200, 200, 10, 5, 200, 2, 201, 200, 10, 5, 200, 3, 200};
  EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + expected.size()), expected);
  ExpectRoundTrip(p, record);
}

// The bottom-right pixel changes only under a run; each way of reaching it.
TEST(DataEncoder, LastPixelComesOutRight) {
  struct Case {
    const char* name;
    uint8_t before_last, last;
    RecordMarkers markers;
  };
  const Case cases[] = {
      {"last two equal", 7, 7, {200, 201}},
      {"last differs, literal before it", 7, 8, {200, 201}},
      {"last is a marker value", 7, 200, {200, 201}},
      {"before last is the short marker", 200, 8, {200, 201}},
      {"before last is the long marker", 201, 8, {200, 201}},
      {"both marker values", 201, 200, {200, 201}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p = Filled(3);
    // Neighbours differ here, so the stream arrives at the last two pixels through literals. Pixel
    // 63997 is 2, unlike any before_last value, so pixel 63998 begins a stretch of its own.
    for (int i = 63900; i < 63998; ++i) p.page[i] = static_cast<uint8_t>(i % 5);
    p.page[63998] = c.before_last;
    p.page[63999] = c.last;
    ExpectRoundTrip(p, EncodeRecordWithMarkers(p, c.markers));
    // With markers the encoder picks from values the picture does not use, 200 and 201 become
    // ordinary pixels and the ending is encoded another way.
    ExpectRoundTrip(p);
  }
}

TEST(DataEncoder, LastStretchesOfEveryShortLength) {
  // Lengths 1 to 6 span the change from literals to runs: two equal pixels stay literal and four
  // become a run. The value 200 is the short marker, so it has to be a run at each length.
  for (int tail = 1; tail <= 6; ++tail) {
    for (uint8_t value : {uint8_t{4}, uint8_t{200}}) {
      SCOPED_TRACE(testing::Message() << "tail " << tail << " value " << int{value});
      Picture p = Filled(9);
      std::fill(p.page.end() - tail, p.page.end(), value);
      ExpectRoundTrip(p, EncodeRecordWithMarkers(p, {200, 201}));
    }
  }
}

TEST(DataEncoder, RandomPicturesRoundTrip) {
  // The fixed seed makes each run of the test draw the same pictures, so a failing trial can be
  // repeated.
  std::mt19937 random(1234);
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    Picture p;
    // From noise over every value to long stretches of a few.
    int values = trial < 4 ? 256 : 2 + trial * 3;
    // The first four trials have stretches of at most 1, 4, 7 and 10 pixels. The later ones use 14
    // to 35 values with up to 600 pixels, passing 254, so short and long runs both occur.
    int max_stretch = trial < 4 ? 1 + trial * 3 : 600;
    for (int i = 0; i < PicturePixels;) {
      uint8_t v = static_cast<uint8_t>(random() % values);
      int length = 1 + static_cast<int>(random() % max_stretch);
      // The inner bound clips the last stretch at the end of the page. Two stretches in a row may
      // draw the same value and merge into a longer one.
      for (int k = 0; k < length && i < PicturePixels; ++k) p.page[i++] = v;
    }
    for (uint8_t& c : p.palette) c = static_cast<uint8_t>(random() % 64);
    ExpectRoundTrip(p);
  }
}

TEST(DataEncoder, StructuredPicturesRoundTrip) {
  Picture stripes, checks, gradient;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Each row is one stretch of 320 pixels, so count 321 = 1 * 255 + 66 takes the long form.
      stripes.page[y * 320 + x] = static_cast<uint8_t>(y);
      // Runs of 8 pixels, except where one row of blocks meets the next: there the end of a line
      // and the start of the following line match and join into 16.
      checks.page[y * 320 + x] = static_cast<uint8_t>(((x / 8 + y / 8) % 2) * 255);
      // Every five columns hold four values, so stretches are one or two pixels long and all 256
      // values occur. No value is free to be a marker, so some pixels must be escaped as runs.
      gradient.page[y * 320 + x] = static_cast<uint8_t>(x * 256 / 320);
    }
  }
  ExpectRoundTrip(stripes);
  ExpectRoundTrip(checks);
  ExpectRoundTrip(gradient);
}

TEST(DataEncoder, MarkersAreValuesThePictureDoesNotUse) {
  Picture p;
  for (int i = 0; i < PicturePixels; ++i) p.page[i] = static_cast<uint8_t>(i % 256);
  for (int i = 0; i < PicturePixels; ++i) {
    // Turning 17 into 18 makes a pair with the 18 beside it, still short enough to remain
    // literals, so freeing the two values adds no runs.
    if (p.page[i] == 17 || p.page[i] == 99) p.page[i] = 18;
  }
  RecordMarkers m = ChooseMarkers(p);
  EXPECT_NE(m.short_marker, m.long_marker);
  // Either value may serve as the short marker, so the pair is compared in sorted order.
  EXPECT_EQ(std::min(m.short_marker, m.long_marker), 17);
  EXPECT_EQ(std::max(m.short_marker, m.long_marker), 99);
  // Every other pixel is a literal: 63998 of them, then the 4 bytes that end the stream.
  EXPECT_LE(EncodePictureRecord(p).size(), 2u + 64000 + 2 + PaletteBytes);
  ExpectRoundTrip(p);
}

TEST(DataEncoder, WithEveryValueUsedTheMarkersCostTheLeast) {
  std::mt19937 random(99);
  Picture p;
  // Each value turns up about 250 times, mostly alone. Were it a marker, each lone pixel would
  // grow from one byte to a three-byte run.
  for (int i = 0; i < PicturePixels; ++i) p.page[i] = static_cast<uint8_t>(random() % 256);
  // Values 40 and 41 come only in long stretches, where being a marker costs nothing.
  for (int i = 0; i < PicturePixels; ++i) {
    if (p.page[i] == 40 || p.page[i] == 41) p.page[i] = 42;
  }
  // Ten equal pixels take a three-byte run whether or not their value is a marker, so 40 and 41
  // are the cheapest pair although every value is in use.
  std::fill(p.page.begin() + 1000, p.page.begin() + 1010, 40);
  std::fill(p.page.begin() + 2000, p.page.begin() + 2010, 41);
  RecordMarkers m = ChooseMarkers(p);
  EXPECT_EQ(std::min(m.short_marker, m.long_marker), 40);
  EXPECT_EQ(std::max(m.short_marker, m.long_marker), 41);
  size_t best = EncodeRecordWithMarkers(p, m).size();
  for (int trial = 0; trial < 40; ++trial) {
    RecordMarkers other{static_cast<uint8_t>(random() % 256), static_cast<uint8_t>(random() % 256)};
    // Equal markers could not tell a short run from a long one, so such a pair is no valid rival.
    if (other.short_marker == other.long_marker) continue;
    // Ties are allowed: another pair may cost the same, but none drawn may cost less.
    EXPECT_LE(best, EncodeRecordWithMarkers(p, other).size());
  }
  ExpectRoundTrip(p);
}

TEST(DataEncoder, DecodeRecordBytesReportsATruncatedRecord) {
  Picture p = Filled(1);
  std::vector<uint8_t> record = EncodePictureRecord(p);
  DecodedRecord whole = DecodeRecordBytes(record.data(), record.size());
  EXPECT_EQ(whole.end, DecodeEnd::Complete);
  EXPECT_EQ(whole.bytes_read, record.size());
  // The cuts fall before the markers, between them, inside the long run after its first count
  // byte, and one byte short of a full palette. The reported bytes_read must equal the cut, so the
  // failed read itself is not counted.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{4}, record.size() - 1}) {
    DecodedRecord part = DecodeRecordBytes(record.data(), cut);
    EXPECT_EQ(part.end, DecodeEnd::Truncated) << cut;
    EXPECT_EQ(part.bytes_read, cut);
  }
}

}  // namespace
