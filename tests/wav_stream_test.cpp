// The capture's audio.wav, written as it comes: the header's sizes, the sound cut or
// padded to the frames, and a file that stops at what a WAV file can hold.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "tests/test_support.h"
#include "tools/wav/wav_stream.h"

namespace fs = std::filesystem;

namespace {

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

std::vector<int16_t> Ramp(size_t count) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(i * 37 - 20000);
  return samples;
}

TEST(WavStream, CutsOrPadsToTheFramesAndSaysSoInTheHeader) {
  struct Case {
    size_t samples_added;  // interleaved values
    uint64_t frames;
    uint64_t limit;
    uint64_t data_bytes;
    bool truncated;
  };
  const Case cases[] = {
      {4000, 1000, WavMaxDataBytes, 4000, false},  // exactly as long
      {4000, 900, WavMaxDataBytes, 3600, false},   // the block rendered past the last refresh is cut
      {4000, 1500, WavMaxDataBytes, 6000, false},  // short: padded with silence
      {0, 0, WavMaxDataBytes, 0, false},           // nothing at all
      {4000, 1000, 2002, 2000, true},              // stops at the limit, whole frames only
      {1000, 1000, 2000, 2000, true},              // padded only up to the limit
  };
  ScratchDirectory dir;
  for (const Case& c : cases) {
    fs::path path = dir.path() / "audio.wav";
    WavStream wav(44100, c.limit);
    ASSERT_TRUE(wav.Open(path));
    std::vector<int16_t> samples = Ramp(c.samples_added);
    // In uneven pieces, as blocks and stretches of silence come.
    for (size_t at = 0; at < samples.size();) {
      size_t n = std::min<size_t>(samples.size() - at, 333);
      wav.Add(samples.data() + at, n);
      at += n;
    }
    ASSERT_TRUE(wav.Finish(c.frames));
    EXPECT_EQ(wav.truncated(), c.truncated) << c.frames;
    std::vector<uint8_t> file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 44 + c.data_bytes) << c.frames;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(file, 4), 36 + c.data_bytes);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(file, 16), 16u);
    EXPECT_EQ(Le32(file, 20), 1u | 2u << 16);  // PCM, stereo
    EXPECT_EQ(Le32(file, 24), 44100u);
    EXPECT_EQ(Le32(file, 28), 44100u * 4);
    EXPECT_EQ(Le32(file, 32), 4u | 16u << 16);
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(Le32(file, 40), c.data_bytes);
    for (size_t i = 0; i < c.data_bytes / 2; ++i) {
      int16_t expected = i < samples.size() ? samples[i] : 0;
      ASSERT_EQ(static_cast<int16_t>(file[44 + 2 * i] | file[45 + 2 * i] << 8), expected) << c.frames << " " << i;
    }
  }
}

TEST(WavStream, TheLimitIsTheLargestWholeFrameCountARiffSizeHolds) {
  EXPECT_EQ(WavMaxDataBytes % 4, 0u);
  EXPECT_LE(WavMaxDataBytes + 36, uint64_t{0xFFFFFFFF});
  EXPECT_GT(WavMaxDataBytes + 36 + 4, uint64_t{0xFFFFFFFF});
}

TEST(WavStream, ReportsAFileItCannotCreate) {
  WavStream wav(44100);
  EXPECT_FALSE(wav.Open("/nonexistent-directory/audio.wav"));
}

}  // namespace
