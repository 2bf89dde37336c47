// A data file opened for reading that is closed on every way out, the fatal ones included
// (they leave by exception). Close() is the checked close the readers report on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>

class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (file_) std::fclose(file_);
  }

  // Read-only, binary, and only a regular file (or a directory, which the readers refuse
  // in their own ways): a FIFO or a device would block the open or never end, so it is
  // refused as EACCES, before it is opened and again on what was opened; the open itself
  // never waits. A file of more than `largest_bytes` is refused as EFBIG, unread. False,
  // with errno set, when refused.
  bool Open(const std::filesystem::path& name, uint64_t largest_bytes = std::numeric_limits<uint64_t>::max());
  std::FILE* get() const { return file_; }

  // False, with errno set, when the system reports a failure; the file is closed either way.
  bool Close() {
    std::FILE* file = file_;
    file_ = nullptr;
    return file == nullptr || std::fclose(file) == 0;
  }

 private:
  std::FILE* file_ = nullptr;
};
