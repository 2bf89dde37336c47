// InputFile's open on Windows, where devices (CON, NUL, COM1...) open under any folder.
#include <sys/stat.h>

#include <cerrno>

#include "lowlevel/file.h"

bool InputFile::Open(const std::filesystem::path& name, uint64_t largest_bytes) {
  // The open of a device name returns at once; its reads would wait or never end, so what
  // was opened is looked at before anything is read.
  file_ = std::fopen(name.string().c_str(), "rb");
  if (file_ == nullptr) return false;
  struct _stat64 info {};
  const int type = ::_fstat64(_fileno(file_), &info) == 0 ? info.st_mode & _S_IFMT : -1;
  int refusal = 0;
  if (type == -1) {
    refusal = errno;
  } else if (type != _S_IFREG && type != _S_IFDIR) {
    refusal = EACCES;
  } else if (static_cast<uint64_t>(info.st_size) > largest_bytes) {
    refusal = EFBIG;
  }
  if (refusal != 0) {
    Close();
    errno = refusal;
    return false;
  }
  return true;
}
