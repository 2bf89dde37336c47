/*
 * Streams samples to disk behind a blank 44-byte header, which is filled in once the length is
 * settled. Open comes first, then Add as often as needed, then Finish once. The running count of
 * data bytes decides whether Finish pads or cuts.
 */
#include "tools/wav/wav_stream.h"

#include <algorithm>
#include <cstring>

namespace fs = std::filesystem;

namespace {

void PutLe(char* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

bool WavStream::Open(const fs::path& path) {
  path_ = path;
  out_.open(path, std::ios::binary | std::ios::trunc);
  char header[44] = {};
  out_.write(header, sizeof header);
  return static_cast<bool>(out_);
}

void WavStream::Add(const int16_t* samples, size_t count) {
  // The count never passes the limit, so the subtraction cannot wrap; with 6 bytes left, 5 samples
  // become 3.
  count = static_cast<size_t>(std::min<uint64_t>(count, (max_data_bytes_ - written_) / 2));
  buffer_.resize(count * 2);
  for (size_t i = 0; i < count; ++i) PutLe(buffer_.data() + 2 * i, static_cast<uint16_t>(samples[i]), 2);
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  written_ += count * 2;
}

bool WavStream::Finish(uint64_t frames) {
  uint64_t bytes = std::min(frames * 4, max_data_bytes_);
  truncated_ = frames * 4 > bytes;
  static const std::vector<int16_t> silence(8192, 0);
  while (written_ < bytes) {
    Add(silence.data(), static_cast<size_t>(std::min<uint64_t>(silence.size(), (bytes - written_) / 2)));
  }
  out_.close();
  // Closing flushes the buffer, and stream errors stick, so this also catches a write that failed
  // in an earlier Add.
  if (out_.fail()) return false;
  std::error_code ec;
  if (written_ > bytes) fs::resize_file(path_, 44 + bytes, ec);
  if (ec) return false;
  char header[44];
  std::memcpy(header, "RIFF", 4);
  PutLe(header + 4, static_cast<uint32_t>(36 + bytes), 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe(header + 16, 16, 4);
  PutLe(header + 20, 1, 2);  // PCM
  PutLe(header + 22, 2, 2);  // stereo
  PutLe(header + 24, static_cast<uint32_t>(rate_hz_), 4);
  PutLe(header + 28, static_cast<uint32_t>(rate_hz_) * 4, 4);
  PutLe(header + 32, 4, 2);
  PutLe(header + 34, 16, 2);
  std::memcpy(header + 36, "data", 4);
  PutLe(header + 40, static_cast<uint32_t>(bytes), 4);
  // Opening for both reading and writing keeps the contents; writing alone would empty the file.
  std::fstream patch(path_, std::ios::binary | std::ios::in | std::ios::out);
  patch.write(header, sizeof header);
  patch.close();
  return !patch.fail();
}
