// A file opened for reading that is closed on every way out, the fatal ones included
// (they leave by exception). Close() is the checked close the readers report on.
#pragma once

#include <cstdio>

class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (file_) std::fclose(file_);
  }

  // Read-only, binary. False, with errno set, when the system refuses.
  bool Open(const char* name) {
    file_ = std::fopen(name, "rb");
    return file_ != nullptr;
  }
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
