// PNG reading and writing with libpng's setjmp error handling kept inside each call.
#include "tools/data/png_io.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "lowlevel/file.h"
#include "lowlevel/png_file.h"
#include "lowlevel/quote.h"
#include "lowlevel/screenshot.h"
#include "lowlevel/vga.h"

// Moves 320x200 indexed pictures between PNG files and memory, with palettes held at six bits a
// channel. Reading checks the signature, colour type and size before touching the pixels, then
// scales the palette down here; writing passes the work to WritePalettePng. Adding 127, half the
// divisor, before dividing rounds to the nearest step: 2 gives 253 / 255 = 0, 3 gives 316 / 255 =
// 1, and 255 gives 63.
uint8_t Dac8To6(uint8_t v) { return static_cast<uint8_t>((v * 63 + 127) / 255); }

namespace {

// The readers and writers below return "" or the failure; the public calls wrap that.
// A 320x200 indexed PNG is some tens of kilobytes; a chunk of its own asks for little.
constexpr uint64_t LargestPngBytes = uint64_t{16} << 20;
constexpr png_alloc_size_t LargestChunkBytes = png_alloc_size_t{1} << 20;

std::string ReadInto(const std::filesystem::path& path, Picture& picture) {
  const std::string name = QuotedPrefix(path.string(), 200);
  std::error_code status_error;
  if (!std::filesystem::is_regular_file(path, status_error)) {
    return "cannot open " + name + ": " + (status_error ? status_error.message() : "not a regular file");
  }
  InputFile file;
  if (!file.Open(path, LargestPngBytes)) {
    return "cannot open " + name + ": " + (errno == EFBIG ? "larger than 16 MiB" : std::strerror(errno));
  }
  uint8_t signature[8];
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    return name + " is not a PNG file";
  }
  // libpng takes a chunk's declared length for the buffer it allocates before reading: a
  // chunk is first held to what the file itself has left.
  for (uint8_t header[8]; std::fread(header, 1, 8, file.get()) == 8;) {
    const uint32_t length = uint32_t{header[0]} << 24 | uint32_t{header[1]} << 16 | uint32_t{header[2]} << 8 | header[3];
    const long at = std::ftell(file.get());
    if (std::fseek(file.get(), 0, SEEK_END) != 0) break;
    const long left = std::ftell(file.get()) - at;
    if (left < 0 || length > static_cast<uint64_t>(left) ||
        std::fseek(file.get(), at + static_cast<long>(length) + 4, SEEK_SET) != 0) {
      return name + ": a chunk declares " + std::to_string(length) + " bytes, more than the file holds";
    }
  }
  if (std::fseek(file.get(), 8, SEEK_SET) != 0) return "cannot read " + name + ": " + std::strerror(errno);

  std::string error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return "out of memory reading " + name;
  }
  // Everything that must survive the longjmp lives outside this frame's registers.
  std::vector<uint8_t> rows;
  std::vector<png_bytep> row_pointers;
  std::string problem;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return name + ": " + error;
  }
  png_init_io(png, file.get());
  png_set_sig_bytes(png, 8);
  // A chunk that declares gigabytes is refused, not allocated.
  png_set_chunk_malloc_max(png, LargestChunkBytes);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  int colour_type = png_get_color_type(png, info);
  if (colour_type != PNG_COLOR_TYPE_PALETTE) {
    problem = "is not an indexed (palette) PNG";
  } else if (width != 320 || height != 200) {
    problem = "is " + std::to_string(width) + "x" + std::to_string(height) + ", not 320x200";
  }
  if (!problem.empty()) {
    png_destroy_read_struct(&png, &info, nullptr);
    return name + " " + problem;
  }
  png_set_packing(png);  // 1, 2 and 4-bit indices to one byte each
  png_read_update_info(png, info);

  png_colorp entries = nullptr;
  int count = 0;
  picture.palette.fill(0);
  if (png_get_PLTE(png, info, &entries, &count) == PNG_INFO_PLTE) {
    for (int i = 0; i < count && i < 256; ++i) {
      picture.palette[i * 3] = Dac8To6(entries[i].red);
      picture.palette[i * 3 + 1] = Dac8To6(entries[i].green);
      picture.palette[i * 3 + 2] = Dac8To6(entries[i].blue);
    }
  }
  row_pointers.resize(200);
  for (int y = 0; y < 200; ++y) row_pointers[y] = picture.page.data() + y * 320;
  png_read_image(png, row_pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return "";
}

}  // namespace

Result<Picture> ReadIndexedPng(const std::filesystem::path& path) {
  Result<Picture> result;
  // On failure value may be partly filled, so callers must test ok() before using it.
  result.error = ReadInto(path, result.value);
  return result;
}

Status WriteIndexedPng(const std::filesystem::path& path, const uint8_t* pixels, int width, int height,
                       const uint8_t* palette, int compression_level) {
  return WritePalettePng(path, pixels, width, height, palette, compression_level);
}

Status WriteIndexedPng(const std::filesystem::path& path, const Picture& picture) {
  return WriteIndexedPng(path, picture.page.data(), 320, 200, picture.palette.data());
}
