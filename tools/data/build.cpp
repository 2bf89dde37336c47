/*
 * Makes the show's pictures, viewer text and soundtrack in memory and writes them as three files.
 * BuildDataFiles prepares all three before the first write, so a failure in making one leaves
 * files already in the directory as they were.
 */
#include "tools/data/build.h"
#include "assets/show_files.h"

#include <fstream>

#include "tools/data/archive.h"
#include "tools/data/pictures.h"
#include "tools/data/viewer_text.h"
#include "tools/s3m/song.h"

// PackPictures pairs pictures with slots by position, so this order must match ArchiveSlots.
std::array<Picture, 5> MakeShowPictures() {
  return {MakeMosaicPicture(), MakeLogoPicture(), MakeTitleBarsPicture(), MakeFontPicture(), MakeDisplacePicture()};
}

Status WriteFileBytes(const std::filesystem::path& path, const void* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  // Closing flushes what is still buffered, so the test after it also catches a write that fails
  // only then.
  out.close();
  if (!out) return Failure("cannot write " + path.string());
  return {};
}

Status BuildDataFiles(const std::filesystem::path& directory) {
  std::error_code failure;
  std::filesystem::create_directories(directory, failure);
  if (failure) return Failure("cannot make " + directory.string() + ": " + failure.message());

  PackResult packed = PackPictures(MakeShowPictures());
  if (!packed.ok()) return Failure(packed.error);
  Result<std::vector<uint8_t>> text = FormatViewerText(ViewerSourceText);
  if (!text.ok()) return Failure("the viewer text, " + text.error);
  Result<std::vector<uint8_t>> song = BuildSoundtrack();
  if (!song.ok()) return Failure("the soundtrack, " + song.error);

  Status written = WriteFileBytes(directory / PictureArchiveName, packed.value.data(), packed.value.size());
  // Each write needs the one before to have worked, so the first failure is the one returned.
  if (written.ok()) written = WriteFileBytes(directory / ViewerTextName, text.value.data(), text.value.size());
  if (written.ok()) written = WriteFileBytes(directory / ModuleName, song.value.data(), song.value.size());
  return written;
}
