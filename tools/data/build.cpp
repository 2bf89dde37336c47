#include "tools/data/build.h"
#include "assets/show_files.h"

#include <fstream>

#include "tools/data/archive.h"
#include "tools/data/pictures.h"
#include "tools/data/viewer_text.h"
#include "tools/s3m/song.h"

std::array<Picture, 5> MakeShowPictures() {
  return {MakeMosaicPicture(), MakeLogoPicture(), MakeTitleBarsPicture(), MakeFontPicture(),
          MakeDisplacePicture()};
}

std::string WriteFileBytes(const std::filesystem::path& path, const void* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  out.close();
  if (!out) return "cannot write " + path.string();
  return "";
}

std::string BuildDataFiles(const std::filesystem::path& directory) {
  std::error_code failure;
  std::filesystem::create_directories(directory, failure);
  if (failure) return "cannot make " + directory.string() + ": " + failure.message();

  PackResult packed = PackPictures(MakeShowPictures());
  if (!packed.error.empty()) return packed.error;
  std::string error;
  std::vector<uint8_t> text = FormatViewerText(ViewerSourceText, error);
  if (!error.empty()) return "the viewer text, " + error;

  error = WriteFileBytes(directory / PictureArchiveName, packed.archive.data(), packed.archive.size());
  if (error.empty()) error = WriteFileBytes(directory / ViewerTextName, text.data(), text.size());
  if (!error.empty()) return error;

  std::vector<uint8_t> song = BuildSoundtrack();
  if (!song.empty()) return WriteFileBytes(directory / ModuleName, song.data(), song.size());
  // No soundtrack yet: leave no stale one behind.
  std::filesystem::remove(directory / ModuleName, failure);
  return "";
}
