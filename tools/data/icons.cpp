/*
 * Turns the show's logo picture into square RGBA icons and emits them either as PNG files in an
 * icon theme's folder tree or as C++ source text for the program's window. Both outputs go through
 * MakeIcon, so the window gets the same pixels as the desktop file of that size. MakeIcon builds
 * the logo afresh on each call, then picks one of two drawings by size: a hand-shaped letter or
 * the resampled logo. Either way the plate's shape goes into alpha alone, and a colour is computed
 * even where the plate does not reach.
 */
#include "tools/data/icons.h"
#include "assets/show_files.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>

#include "lowlevel/vga.h"
#include "tools/data/pictures.h"

namespace {

struct Bounds {
  int x0, y0, x1, y1;  // half-open
};

// The logo's lit pixels: index 0 is the page's black.
Bounds LitBounds(const Picture& logo) {
  // The box starts inside out, so the first lit pixel sets all four sides through min and max.
  Bounds b{LogoWidth, LogoHeight, 0, 0};
  for (int y = 0; y < LogoHeight; ++y) {
    for (int x = 0; x < LogoWidth; ++x) {
      if (logo.page[static_cast<size_t>(y) * 320 + x] == 0) continue;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x + 1);
      b.y1 = std::max(b.y1, y + 1);
    }
  }
  // With no lit pixel x1 is still 0. The whole logo rectangle is returned then, which keeps the
  // width MakeIcon divides by above zero.
  if (b.x1 <= b.x0) return {0, 0, LogoWidth, LogoHeight};
  return b;
}

// Coverage of a pixel by the plate, a square with rounded corners, 4x4 samples a pixel.
double PlateCoverage(int size, int px, int py) {
  // A sample is inside when it lies within radius of the inner square that clamp pulls it onto;
  // along the straight sides that test is simply the plate's edge. At 16 px the radius is 2.88,
  // and of the corner pixel's 16 samples only the one at (0.875, 0.875) passes: 2 * 2.005² = 8.04
  // against 8.29. Its coverage is 1/16, an alpha of 16.
  const double radius = size * 0.18;
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      double x = px + (sx + 0.5) / 4, y = py + (sy + 0.5) / 4;
      double cx = std::clamp(x, radius, size - radius), cy = std::clamp(y, radius, size - radius);
      inside += (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    }
  }
  return inside / 16.0;
}

struct PngFile {
  std::FILE* file;
  // Closes the file on every return path of WriteRgbaPng, the early failures included.
  ~PngFile() {
    if (file) std::fclose(file);
  }
};

// libpng does not allow an error handler to return, so this one jumps back to the setjmp in
// WriteRgbaPng, which cleans up and reports the failure.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

std::string WriteRgbaPng(const std::filesystem::path& path, const std::vector<uint8_t>& rgba, int size) {
  PngFile out{std::fopen(path.string().c_str(), "wb")};
  if (!out.file) return "cannot create " + path.string();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory writing " + path.string();
  }
  // Built before setjmp so that a jump back from libpng lands where the vector already exists and
  // is still destroyed normally.
  std::vector<png_bytep> rows(static_cast<size_t>(size));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "cannot write " + path.string();
  }
  png_init_io(png, out.file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) rows[y] = const_cast<png_bytep>(rgba.data() + static_cast<size_t>(y) * size * 4);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a full disk shows up here; the close in the
  // destructor ignores its result.
  if (std::fflush(out.file) != 0) return "cannot write " + path.string();
  return "";
}

}  // namespace

namespace {

// Below 32 pixels the word would be a few pixels high: the small sizes show its first
// letter instead, drawn on the pixel grid, lit from within in the logo's own colours
// (white-gold at the top, deep gold below) inside the logo's violet outline.
std::vector<uint8_t> MakeMark(int size, const Picture& logo) {
  const int stroke = (size * 3 + 8) / 16;  // 3 at 16 px, 5 at 24
  const int left = static_cast<int>(std::lround(size * 0.28)), right = size - left;
  const int top = static_cast<int>(std::lround(size * 0.16)), bottom = size - top;
  // An L: a left stem and a foot, both stroke pixels thick, within the half-open box. At 16 px the
  // box is columns 4-11 and rows 3-12, with the stem in columns 4-6 and the foot in rows 10-12.
  auto in_letter = [&](int x, int y) {
    return x >= left && x < right && y >= top && y < bottom && (x < left + stroke || y >= bottom - stroke);
  };
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int index = 0;
      if (in_letter(px, py)) {
        // Runs down the palette ramp from 252 on the top row to 214 on the bottom one. At 16 px
        // the divisor is 9, so row 3 gives 252 and row 12 gives 252 - 38. The max keeps a letter
        // one row high from dividing by zero.
        index = 252 - 38 * (py - top) / std::max(1, bottom - top - 1);
      } else {
        // A pixel outside the letter that touches it, diagonals included, becomes outline; the
        // others keep index 0, the plate's colour.
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (in_letter(px + dx, py + dy)) index = LogoOutlineIndex;
      }
      uint8_t* out = &rgba[(static_cast<size_t>(py) * size + px) * 4];
      for (int c = 0; c < 3; ++c) out[c] = Dac6To8(logo.palette[index * 3 + c]);
      out[3] = static_cast<uint8_t>(std::lround(255 * PlateCoverage(size, px, py)));
    }
  }
  return rgba;
}

}  // namespace

std::vector<uint8_t> MakeIcon(int size) {
  const Picture logo = MakeLogoPicture();
  if (size < SmallestWholeLogoIcon) return MakeMark(size, logo);
  const Bounds lit = LitBounds(logo);
  const int lit_w = lit.x1 - lit.x0, lit_h = lit.y1 - lit.y0;
  // The logo fills the plate's width less a margin, centred, its own proportions kept.
  const double scale = size * 0.84 / lit_w;
  // For a lit box 96 by 31 at 64 px, the scale is 0.56, so the logo is 53.76 wide and 17.36 high,
  // with margins of 5.12 at the sides and 23.32 above and below.
  const double left = (size - lit_w * scale) / 2, top = (size - lit_h * scale) / 2;

  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      // Area average of the logo's colours over the pixel's footprint, 4x4 samples; the
      // plate is the logo page's own background colour.
      double colour[3] = {0, 0, 0};
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          // Works backwards from the icon: each sample point is mapped into the lit box, so no
          // icon pixel is left unfilled whatever the scale.
          double lx = (px + (sx + 0.5) / 4 - left) / scale, ly = (py + (sy + 0.5) / 4 - top) / scale;
          int x = static_cast<int>(std::floor(lx)) + lit.x0, y = static_cast<int>(std::floor(ly)) + lit.y0;
          uint8_t index = 0;
          // The lower limits are tested before the box's offset is added and the upper ones after
          // it. A sample that misses the box keeps index 0 and so blends the plate's colour into
          // the logo's edge.
          if (lx >= 0 && ly >= 0 && x < lit.x1 && y < lit.y1) index = logo.page[static_cast<size_t>(y) * 320 + x];
          for (int c = 0; c < 3; ++c) colour[c] += Dac6To8(logo.palette[index * 3 + c]);
        }
      }
      uint8_t* out = &rgba[(static_cast<size_t>(py) * size + px) * 4];
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::lround(colour[c] / 16));
      out[3] = static_cast<uint8_t>(std::lround(255 * PlateCoverage(size, px, py)));
    }
  }
  return rgba;
}

// Stops at the first failure and leaves the sizes already written in place. Folders that exist are
// no error, so a second run overwrites the icons.
std::string WriteIcons(const std::filesystem::path& out_dir, const std::string& name) {
  for (int size : IconSizes) {
    std::string folder = std::to_string(size) + "x" + std::to_string(size);
    std::filesystem::path dir = out_dir / "hicolor" / folder / "apps";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return "cannot make " + dir.string() + ": " + error.message();
    std::string failure = WriteRgbaPng(dir / (name + ".png"), MakeIcon(size), size);
    if (!failure.empty()) return failure;
  }
  return "";
}

std::string WindowIconSource() {
  std::vector<uint8_t> rgba = MakeIcon(WindowIconPixels);
  std::string text = "// The window's icon: the " + std::to_string(WindowIconPixels) +
                     " pixel desktop icon as RGBA bytes. Written by\n"
                     "// lumbo-data window-icon at build time.\n"
                     "#include \"lowlevel/window_icon.h\"\n\n"
                     "const int WindowIconSize = " +
                     std::to_string(WindowIconPixels) +
                     ";\n"
                     "const unsigned char WindowIconRgba[] = {\n";
  char byte[8];
  // Each line holds 24 values, six pixels. At 64 px there are 16384 bytes, so the last line has 16
  // and the closing brace follows on it; the comma before the brace is valid in an initializer.
  for (size_t i = 0; i < rgba.size(); ++i) {
    std::snprintf(byte, sizeof byte, "%u,", static_cast<unsigned>(rgba[i]));
    text += byte;
    text += i % 24 == 23 ? "\n" : "";
  }
  return text + "};\n";
}
