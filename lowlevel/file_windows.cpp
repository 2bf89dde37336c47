// Files on Windows: names are UTF-16, so every open and every argument takes the wide form;
// the narrow forms would read them in the ANSI code page and lose what it cannot spell.
// InputFile's open, where devices (CON, NUL, COM1...) open under any folder.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they build on.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "lowlevel/file.h"

namespace fs = std::filesystem;

namespace {

std::string Utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

}  // namespace

std::FILE* OpenFile(const fs::path& path, const char* mode) {
  // The older C library this toolchain links has no "x"; the open call's own flags do it.
  if (std::strchr(mode, 'x') != nullptr) {
    int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
  }
  std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + (argc > 0 ? argc : 0)};
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return args;
}

fs::path PathFromArgument(std::string_view text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

bool InputFile::Open(const std::filesystem::path& name, uint64_t largest_bytes) {
  // The open of a device name returns at once; its reads would wait or never end, so what
  // was opened is looked at before anything is read.
  file_ = OpenFile(name, "rb");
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
