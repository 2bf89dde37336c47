#include "tools/data/legibility.h"
#include "scenes/blocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "assets/picture.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "tools/data/encoder.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 200;
constexpr int Window = 5;  // pixels each side: an 11x11 neighbourhood
constexpr int ViewerLines = 14;

// The DAC's six bits as a screen shows them.
int Expand(uint8_t v) { return (v << 2) | (v >> 4); }

bool Decode(const std::vector<uint8_t>& archive, uint32_t offset, Picture& picture) {
  // Checked first because the size passed on is a subtraction that would wrap for an offset past
  // the end. On failure picture is left as it was.
  if (offset >= archive.size()) return false;
  DecodedRecord record = DecodeRecordBytes(archive.data() + offset, archive.size() - offset);
  if (record.end != DecodeEnd::Complete) return false;
  picture = record.picture;
  return true;
}

// Points the show's globals at our own pages for the length of one measurement.
class BorrowedPages {
 public:
  // The initializer list saves the old pointers before the body overwrites them. The caller's
  // buffers must outlive this object and must not be reallocated while it exists.
  BorrowedPages(uint8_t* font, uint8_t* compose, uint8_t* text)
      : work_(WorkPage), compose_(ComposePage), text_(TextBuffer) {
    WorkPage = font;
    ComposePage = compose;
    TextBuffer = text;
  }
  ~BorrowedPages() {
    WorkPage = work_;
    ComposePage = compose_;
    TextBuffer = text_;
  }
  BorrowedPages(const BorrowedPages&) = delete;
  BorrowedPages& operator=(const BorrowedPages&) = delete;

 private:
  uint8_t* work_;
  uint8_t* compose_;
  uint8_t* text_;
};

}  // namespace

double RelativeLuminance(int r, int g, int b) {
  // Undoes the sRGB curve, since luminance is a weighted sum of linear light. The three weights
  // add up to 1, so white gives 1.
  auto linear = [](int c) {
    double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// The arguments may come in either order. The 0.05 keeps black from dividing by zero and sets the
// range: 1 for equal luminances, 1.05 / 0.05 = 21 for white on black.
double ContrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

std::vector<double> InkContrasts(const uint8_t* background, const uint8_t* frame, const uint8_t* palette) {
  std::array<double, 256> luminance{};
  for (int i = 0; i < 256; ++i) {
    luminance[i] = RelativeLuminance(Expand(palette[i * 3]), Expand(palette[i * 3 + 1]), Expand(palette[i * 3 + 2]));
  }
  // Summed-area table of the background's luminance, for the neighbourhood means.
  std::vector<double> sums((Width + 1) * (Height + 1), 0.0);
  for (int y = 0; y < Height; ++y) {
    double row = 0;
    for (int x = 0; x < Width; ++x) {
      row += luminance[background[y * Width + x]];
      // The table has an extra row and column of zeros, so an entry holds the sum of all pixels
      // above and to the left of it, and windows that touch the top or left edge need no special
      // case.
      sums[(y + 1) * (Width + 1) + x + 1] = sums[y * (Width + 1) + x + 1] + row;
    }
  }
  std::vector<double> ratios;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      int p = y * Width + x;
      // Ink drawn in the very index of the background beneath it cannot be told apart and is not
      // counted.
      if (frame[p] == background[p]) continue;
      int x0 = std::max(0, x - Window), x1 = std::min(Width, x + Window + 1);
      int y0 = std::max(0, y - Window), y1 = std::min(Height, y + Window + 1);
      // The window's sum from four table entries: the far corner, less the part above and the part
      // to the left, plus the overlap taken away twice. The mean divides by the clipped area, 121
      // pixels in the open and 36 in a screen corner.
      double total = sums[y1 * (Width + 1) + x1] - sums[y0 * (Width + 1) + x1] - sums[y1 * (Width + 1) + x0] +
                     sums[y0 * (Width + 1) + x0];
      double mean = total / ((x1 - x0) * (y1 - y0));
      ratios.push_back(ContrastRatio(luminance[frame[p]], mean));
    }
  }
  return ratios;
}

LegibilityReport MeasureLegibility(const std::vector<uint8_t>& archive, const std::vector<uint8_t>& text) {
  LegibilityReport report;
  Picture bars, font, backdrop;
  if (!Decode(archive, TitleBarsPictureOffset, bars) || !Decode(archive, FontPictureOffset, font) ||
      !Decode(archive, DisplacePictureOffset, backdrop)) {
    report.error = "the archive does not hold the bars, the font and the backdrop";
    return report;
  }
  // The displacement scene mirrors the left half; the bars then cover rows 0-15 and 184-199.
  std::vector<uint8_t> background(PicturePixels);
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      int source_x = x < Width / 2 ? x : Width - 1 - x;
      uint8_t v = backdrop.page[y * Width + source_x];
      if (y < 16) v = bars.page[y * Width + x];
      if (y >= 184) v = bars.page[(y - 184 + 18) * Width + x];
      background[y * Width + x] = v;
    }
  }

  double grey = 0;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      int v = backdrop.page[y * Width + (x < Width / 2 ? x : Width - 1 - x)];
      grey += 0.299 * Expand(backdrop.palette[v * 3]) + 0.587 * Expand(backdrop.palette[v * 3 + 1]) +
              0.114 * Expand(backdrop.palette[v * 3 + 2]);
    }
  }
  report.mean_grey = grey / PicturePixels;

  // The text as LoadViewerText leaves it: quote marks become 0 and count the lines.
  std::vector<uint8_t> buffer(TextBufferSize, 0);
  int line_count = 0;
  for (size_t i = 0; i < text.size() && i < buffer.size(); ++i) {
    buffer[i] = text[i] == '\'' ? 0 : text[i];
    line_count += text[i] == '\'';
  }
  std::vector<uint8_t> frame(PicturePixels);
  BorrowedPages borrowed(font.page.data(), frame.data(), buffer.data());
  std::vector<double> pooled;
  int last_top = std::max(1, line_count - ViewerLines);
  for (int top = 1; top <= last_top; ++top) {
    frame = background;
    for (int i = 0; i < ViewerLines; ++i) DrawTextLine(top + i, 0, 28 + 10 * i);
    std::vector<double> ratios = InkContrasts(background.data(), frame.data(), font.palette.data());
    for (int i = 0; i < PicturePixels; ++i) {
      if (frame[static_cast<size_t>(i)] == background[static_cast<size_t>(i)]) continue;
      int x = i % Width;
      report.ink_left = report.ink_left < 0 ? x : std::min(report.ink_left, x);
      report.ink_right = std::max(report.ink_right, x);
    }
    PageLegibility page;
    page.top_line = top;
    page.ink_pixels = ratios.size();
    pooled.insert(pooled.end(), ratios.begin(), ratios.end());
    if (!ratios.empty()) {
      std::sort(ratios.begin(), ratios.end());
      page.least_ratio = ratios.front();
      page.typical_ratio = ratios[ratios.size() / 100];
    }
    report.pages.push_back(page);
  }
  if (!pooled.empty()) {
    std::nth_element(pooled.begin(), pooled.begin() + pooled.size() / 100, pooled.end());
    report.pooled_typical_ratio = pooled[pooled.size() / 100];
  }
  return report;
}

std::string FormatLegibility(const LegibilityReport& report, bool& legible) {
  legible = report.error.empty();
  if (!legible) return report.error + "\n";
  std::string out;
  char line[160];
  double least = 1e9, typical = 1e9;
  for (const PageLegibility& page : report.pages) {
    bool ok =
        page.ink_pixels == 0 || (page.least_ratio >= LegibleLeastRatio && page.typical_ratio >= LegibleTypicalRatio);
    if (page.ink_pixels > 0) {
      least = std::min(least, page.least_ratio);
      typical = std::min(typical, page.typical_ratio);
    }
    legible = legible && ok;
    std::snprintf(line, sizeof line, "top line %3d: %5zu ink pixels, least %.2f:1, 99%% at %.2f:1 or more%s\n",
                  page.top_line, page.ink_pixels, page.least_ratio, page.typical_ratio, ok ? "" : "  TOO FAINT");
    out += line;
  }
  std::snprintf(line, sizeof line,
                "all %zu pages: least %.2f:1 (at least %.1f), lowest page 99%% figure %.2f:1 (at least %.1f), "
                "99%% of all ink pixels at %.2f:1 or more\n",
                report.pages.size(), least, LegibleLeastRatio, typical, LegibleTypicalRatio,
                report.pooled_typical_ratio);
  out += line;
  if (report.ink_left >= 0) {
    std::snprintf(line, sizeof line, "ink from column %d to %d: margins %d px left, %d px right\n", report.ink_left,
                  report.ink_right, report.ink_left, Width - 1 - report.ink_right);
    out += line;
  }
  bool lit = report.mean_grey >= LitBackdropMeanGrey;
  legible = legible && lit;
  std::snprintf(line, sizeof line, "backdrop mean grey %.1f/255 (at least %.0f)%s\n", report.mean_grey,
                LitBackdropMeanGrey, lit ? "" : "  TOO DARK");
  out += line;
  return out;
}
