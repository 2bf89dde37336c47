// Files and folders as the system names them, and a data file opened for reading that is
// closed on every way out, the fatal ones included (they leave by exception). Every file
// the programs open goes through OpenFile or InputFile, so a folder named in any script
// works on every system: file_posix.cpp passes the bytes on, file_windows.cpp uses the wide
// forms. Close() is the checked close the readers report on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// std::fopen's modes ("rb", "wb", "wbx": created here or not at all). Null, with errno
// set, when the system refuses.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// The program's arguments, argv[0] included, as UTF-8 on Windows (whatever the code page)
// and as given elsewhere.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// A path from an argument's text (UTF-8 on Windows, the system's bytes elsewhere). The
// plain std::string conversion reads the text in the code page on Windows.
std::filesystem::path PathFromArgument(std::string_view text);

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
