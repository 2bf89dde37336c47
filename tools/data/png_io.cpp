// PNG reading and writing with libpng's setjmp error handling kept inside each call.
#include "tools/data/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include "lowlevel/file.h"
#include "lowlevel/png_file.h"
#include "lowlevel/screenshot.h"
#include "lowlevel/vga.h"

uint8_t Dac8To6(uint8_t v) { return static_cast<uint8_t>((v * 63 + 127) / 255); }

namespace {

// The readers and writers below return "" or the failure; the public calls wrap that.
std::string ReadInto(const std::filesystem::path& path, Picture& picture) {
  PngFile file(OpenFile(path, "rb"));
  if (!file) return "cannot open " + path.string();
  uint8_t signature[8];
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    return path.string() + " is not a PNG file";
  }

  std::string error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return "out of memory reading " + path.string();
  }
  // Everything that must survive the longjmp lives outside this frame's registers.
  std::vector<uint8_t> rows;
  std::vector<png_bytep> row_pointers;
  std::string problem;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return path.string() + ": " + error;
  }
  png_init_io(png, file.get());
  png_set_sig_bytes(png, 8);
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
    return path.string() + " " + problem;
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
