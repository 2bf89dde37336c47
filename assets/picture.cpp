// LoadPicture: one record of data.dat, read front to back through a small buffer.
// The bytes consumed and the failures are those of a reader that takes one byte a call.
#include <cerrno>
#include <cstdio>

#include "assets/picture.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/exit.h"
#include "lowlevel/file.h"

namespace {

constexpr ErrorPlace OpenPlace{0x0002, 0x0031};
constexpr ErrorPlace SeekPlace{0x0002, 0x0058};
constexpr ErrorPlace ReadPlace{0x0002, 0x00A6};
constexpr ErrorPlace ClosePlace{0x0002, 0x0142};

struct BufferedFile {
  std::FILE* file = nullptr;
  uint8_t buffer[4096];
  size_t filled = 0;
  size_t next = 0;
  bool failed = false;
  int failure_errno = 0;

  int ReadByte() {
    if (next == filled) {
      errno = 0;
      filled = std::fread(buffer, 1, sizeof buffer, file);
      next = 0;
      if (filled == 0) {
        failed = true;
        failure_errno = std::ferror(file) ? errno : 0;
        return -1;
      }
    }
    return buffer[next++];
  }
};

// Closed before the report, so that nothing stays open behind it.
[[noreturn]] void FailAndClose(InputFile& file, int errno_value, ErrorPlace place) {
  file.Close();
  FileError(DataFile::PictureArchive, errno_value, place);
}

}  // namespace

void LoadPicture(uint32_t offset, uint8_t* page) {
  InputFile file;
  errno = 0;
  if (!file.Open(PictureArchiveName)) FileError(DataFile::PictureArchive, errno, OpenPlace);

  // A seek past the end succeeds, as on DOS; the first read then comes up short.
  if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) FailAndClose(file, errno, SeekPlace);

  BufferedFile reader;
  reader.file = file.get();
  DecodeEnd end = DecodePictureRecord([&reader] { return reader.ReadByte(); }, page, SetPaletteEntry);
  if (end == DecodeEnd::Truncated) FailAndClose(file, reader.failure_errno, ReadPlace);
  if (!file.Close()) FileError(DataFile::PictureArchive, errno, ClosePlace);
}
