// PNG writing through libpng, its setjmp error handling kept inside each call.
#include "lowlevel/screenshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>
#include <memory>
#include <sstream>
#include <vector>

#include "lowlevel/file.h"
#include "lowlevel/png_file.h"
#include "lowlevel/vga.h"

namespace fs = std::filesystem;

namespace {

// One image, its rows handed out one at a time by `row_at` (palette with `entries`, or RGB).
// A file it created and could not finish is removed: no broken picture stays behind.
std::string Write(const fs::path& path, int width, int height, bool palette, const std::vector<png_color>& entries,
                  const std::function<png_const_bytep(int y)>& row_at, int compression_level, bool exclusive) {
  // "x": created here or not at all, so a screenshot never replaces a file.
  PngFile file(OpenFile(path, exclusive ? "wbx" : "wb"));
  // Returns without `failed`: when an exclusive open is refused, the path may hold somebody else's
  // file, which must not be removed.
  if (!file) return "cannot create " + path.string();
  // Closes before removing, since Windows does not delete a file that is still open. A failed
  // removal is ignored so that the caller gets the first reason.
  auto failed = [&](std::string why) {
    file.reset();
    std::error_code ignored;
    fs::remove(path, ignored);
    return why;
  };
  std::string error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Also reached with `png` null, which the destroy call accepts.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return failed("out of memory writing " + path.string());
  }
  // From here to the destroy call, an error in libpng jumps back to this line and skips C++
  // destructors. `png` and `info` are set before it and not changed in between, so they are still
  // valid here; anything added below must not own memory across a libpng call.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return failed(path.string() + ": " + error);
  }
  png_init_io(png, file.get());
  if (compression_level >= 0) png_set_compression_level(png, compression_level);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before png_write_info, which writes it out ahead of the pixels.
  if (palette) png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
  png_write_info(png, info);
  // A row's pointer need only last until png_write_row returns, so `row_at` may reuse one buffer.
  for (int y = 0; y < height; ++y) png_write_row(png, row_at(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // A full disk shows at the flush or the close.
  if (std::fflush(file.get()) != 0 || std::fclose(file.release()) != 0) {
    // After a failed fclose the handle is already released, so `failed` does not close it twice.
    // The message is built before `failed` runs, whose own calls could change errno.
    return failed("cannot write " + path.string() + ": " + std::strerror(errno));
  }
  return "";
}

}  // namespace

Status WritePalettePng(const fs::path& path, const uint8_t* pixels, int width, int height, const uint8_t* dac,
                       int compression_level, bool exclusive) {
  std::vector<png_color> entries(256);
  for (size_t i = 0; i < 256; ++i) {
    entries[i].red = Dac6To8(dac[i * 3]);
    entries[i].green = Dac6To8(dac[i * 3 + 1]);
    entries[i].blue = Dac6To8(dac[i * 3 + 2]);
  }
  auto row_at = [&](int y) { return pixels + static_cast<size_t>(y) * static_cast<size_t>(width); };
  return StatusOf(Write(path, width, height, true, entries, row_at, compression_level, exclusive));
}

Status WriteRgbPng(const fs::path& path, const uint32_t* pixels, int width, int height, int pitch,
                   int compression_level, bool exclusive) {
  // One row at a time: the bytes of a window-sized picture would double what it takes.
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(width) * 3);
  } catch (const std::bad_alloc&) {
    return Failure("out of memory writing " + path.string());
  }
  auto row_at = [&](int y) {
    const uint32_t* source = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    uint8_t* row = bytes.data();
    for (int x = 0; x < width; ++x) {
      *row++ = static_cast<uint8_t>(source[x] >> 16);
      *row++ = static_cast<uint8_t>(source[x] >> 8);
      *row++ = static_cast<uint8_t>(source[x]);
    }
    return static_cast<png_const_bytep>(bytes.data());
  };
  return StatusOf(Write(path, width, height, false, {}, row_at, compression_level, exclusive));
}

fs::path XdgPicturesFolder(std::string_view user_dirs_text, const char* environment_value, const char* home) {
  std::string value;
  std::istringstream lines{std::string(user_dirs_text)};
  for (std::string line; std::getline(lines, line);) {
    constexpr std::string_view key = "XDG_PICTURES_DIR=";
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string quoted = line.substr(start + key.size());
    // The file's one form: a double-quoted "$HOME/..." or absolute path.
    if (quoted.size() < 2 || quoted.front() != '"') continue;
    size_t end = quoted.find('"', 1);
    if (end == std::string::npos) continue;
    value = quoted.substr(1, end - 1);
  }
  if (value.empty() && environment_value != nullptr) value = environment_value;
  // Nothing set up: xdg-user-dir answers the home folder.
  if (value.empty() || value.rfind("$HOME", 0) == 0) {
    if (home == nullptr || *home == '\0') return {};
    value = value.empty() ? std::string(home) : std::string(home) + value.substr(5);
  }
  if (value.empty() || value.front() != '/') return {};
  return fs::path(value);
}

ScreenshotNames ScreenshotNamesAt(int64_t when, int attempt) {
  auto seconds = static_cast<std::time_t>(when);
  std::tm local{};
#ifdef _WIN32
  // The Windows C library keeps one result per thread.
  if (const std::tm* result = std::localtime(&seconds)) local = *result;
#else
  localtime_r(&seconds, &local);
#endif
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "screenshot-%Y-%m-%d-%H%M%S", &local);
  std::string base = stamp;
  if (attempt > 0) {
    // Appended in two steps: "-" + to_string(...) inserts at the front of a temporary,
    // which GCC 12 at -O3 reports as an overlapping copy (-Wrestrict) that cannot happen.
    base += '-';
    base += std::to_string(attempt + 1);
  }
  return ScreenshotNames{base + ".png", base + "-raw.png"};
}

std::string WriteScreenshot(const ScreenshotRequest& request) {
  const fs::path& folder = request.folder;
  for (int attempt = 0; attempt < 100; ++attempt) {
    ScreenshotNames names = ScreenshotNamesAt(request.when, attempt);
    const fs::path raw = folder / names.raw, look = folder / names.shown;
    std::error_code error;
    if (fs::exists(raw, error) || fs::exists(look, error)) continue;
    std::string problem;
    try {
      problem =
          WritePalettePng(raw, request.indices.data(), request.width, request.height, request.dac.data(), -1, true)
              .error;
    } catch (const std::bad_alloc&) {
      problem = "out of memory";
    }
    if (!problem.empty()) return "lumbo: no screenshot: " + problem;
    const std::string raw_line =
        raw.string() + " (the frame, " + std::to_string(request.width) + "x" + std::to_string(request.height) + ")";
    const int w = request.shown_width, h = request.shown_height;
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    if (w <= 0 || h <= 0) return "lumbo: screenshot " + raw_line + " only; the window has no picture to write";
    try {
      std::vector<uint32_t> shown(static_cast<size_t>(w) * static_cast<size_t>(h));
      DisplayFrame frame{request.indices.data(), request.width, request.height, request.dac.data()};
      Presenter(request.look).Draw(frame, shown.data(), w, h, w);
      problem = WriteRgbPng(look, shown.data(), w, h, w, -1, true).error;
    } catch (const std::bad_alloc&) {
      problem = "out of memory for " + size;
    }
    if (!problem.empty()) return "lumbo: screenshot " + raw_line + " only; no picture as shown: " + problem;
    return "lumbo: screenshot " + look.string() + " (as shown, " + size + ") and " + raw_line;
  }
  return "lumbo: no screenshot: too many in " + folder.string() + " this second";
}
