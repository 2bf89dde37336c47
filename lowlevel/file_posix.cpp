// Files on POSIX systems: a name is its bytes, passed on as given. InputFile's open where
// the system has FIFOs and devices in the file system.
#include "lowlevel/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// 0, or the errno that refuses a file of this kind and size.
int RefusalOf(const struct stat& info, uint64_t largest_bytes) {
  if (S_ISDIR(info.st_mode)) return 0;
  if (!S_ISREG(info.st_mode)) return EACCES;
  return static_cast<uint64_t>(info.st_size) > largest_bytes ? EFBIG : 0;
}

}  // namespace

bool InputFile::Open(const std::filesystem::path& name, uint64_t largest_bytes) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return false;
  if (int refusal = RefusalOf(info, largest_bytes)) {
    errno = refusal;
    return false;
  }
  // O_NONBLOCK: a FIFO put in the file's place since the look above opens at once instead
  // of waiting for a writer, and is refused below. Reads of a regular file ignore it.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int refusal = ::fstat(fd, &info) != 0 ? errno : RefusalOf(info, largest_bytes);
  if (refusal == 0) file_ = ::fdopen(fd, "rb");
  if (file_ == nullptr) {
    if (refusal == 0) refusal = errno;
    ::close(fd);
    errno = refusal;
    return false;
  }
  return true;
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + (argc > 0 ? argc : 0)}; }

std::filesystem::path PathFromArgument(std::string_view text) { return std::filesystem::path(std::string(text)); }
