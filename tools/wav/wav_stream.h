// audio.wav written as the show renders it, so that memory stays flat however long the
// show; the sizes in the header are known, and filled in, only at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

// The most sound a WAV file can hold: its RIFF size is 32 bits (6 h 45 min of 44100 Hz
// stereo), whole stereo frames.
constexpr uint64_t WavMaxDataBytes = (uint64_t{0xFFFFFFFF} - 36) / 4 * 4;

// 16-bit stereo PCM at `rate_hz`.
class WavStream {
 public:
  explicit WavStream(int rate_hz, uint64_t max_data_bytes = WavMaxDataBytes)
      : rate_hz_(rate_hz), max_data_bytes_(max_data_bytes / 4 * 4) {}

  // Creates the file with room for the header. False when it cannot be written.
  bool Open(const std::filesystem::path& path);
  // Interleaved samples; what would not fit in the file is dropped.
  void Add(const int16_t* samples, size_t count);
  // Cuts or pads the sound with silence to `frames` stereo frames (as much as fits), then
  // writes the header. False when a write failed.
  bool Finish(uint64_t frames);
  // Whether Finish had to leave frames out.
  bool truncated() const { return truncated_; }

 private:
  int rate_hz_;
  uint64_t max_data_bytes_;
  std::filesystem::path path_;
  std::ofstream out_;
  std::vector<char> buffer_;
  uint64_t written_ = 0;  // data bytes
  bool truncated_ = false;
};
