// The sharp look computed directly: nearest-neighbour up to a whole multiple followed by a
// linear filter down to the box is, per output pixel, a blend of at most two neighbouring
// source pixels in each direction, weighted by where the filter's sample falls.
#include "lowlevel/present.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "lowlevel/vga.h"

namespace {

constexpr uint32_t Black = 0xFF000000u;

// (256 - weight) parts of a and weight parts of b, per 8-bit channel, rounded.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t weight) {
  uint32_t keep = 256 - weight;
  uint32_t rb = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight + 0x800080u) >> 8;
  uint32_t g = ((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight + 0x008000u) >> 8;
  return Black | (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

void FillBlack(uint32_t* pixels, int count) { std::fill(pixels, pixels + count, Black); }

// Kept apart so that the compiler can vectorize it: the three rows never overlap.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#endif
void BlendRows(const uint32_t* __restrict first, const uint32_t* __restrict second, uint32_t* __restrict target,
               int count, uint32_t weight) {
  for (int x = 0; x < count; ++x) target[x] = Blend(first[x], second[x], weight);
}

// A scanline gap: the row at weight / 256 of its brightness.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#endif
void DimRow(const uint32_t* __restrict bright, uint32_t* __restrict gap, int count, uint32_t weight) {
  for (int x = 0; x < count; ++x) gap[x] = Blend(Black, bright[x], weight);
}

}  // namespace

PresentRect FitRect(int out_w, int out_h, int num, int den) {
  PresentRect rect;
  if (out_w <= 0 || out_h <= 0 || num <= 0 || den <= 0) return rect;
  if (int64_t{out_w} * den > int64_t{out_h} * num) {
    rect.h = out_h;
    rect.w = static_cast<int>(int64_t{out_h} * num / den);
  } else {
    rect.w = out_w;
    rect.h = static_cast<int>(int64_t{out_w} * den / num);
  }
  rect.x = (out_w - rect.w) / 2;
  rect.y = (out_h - rect.h) / 2;
  return rect;
}

PresentRect LetterboxRect(int out_w, int out_h) { return FitRect(out_w, out_h, 4, 3); }

std::vector<bool> ChangedRows(const DisplayFrame& frame, const uint8_t* shown_indices, const uint8_t* shown_dac) {
  bool recoloured[256];
  bool any_recoloured = false;
  for (size_t i = 0; i < 256; ++i) {
    recoloured[i] = std::memcmp(frame.dac + 3 * i, shown_dac + 3 * i, 3) != 0;
    any_recoloured = any_recoloured || recoloured[i];
  }
  std::vector<bool> changed(static_cast<size_t>(std::max(frame.height, 0)));
  const auto width = static_cast<size_t>(std::max(frame.width, 0));
  for (size_t r = 0; r < changed.size(); ++r) {
    const uint8_t* row = frame.indices + r * width;
    bool differs = std::memcmp(row, shown_indices + r * width, width) != 0;
    for (size_t x = 0; any_recoloured && !differs && x < width; ++x) differs = recoloured[row[x]];
    changed[r] = differs;
  }
  return changed;
}

std::vector<PresentRect> ShownRowsAndNextBand(const std::vector<PresentRect>& rects, int& cold_from, int width,
                                              int height, int band_rows) {
  if (cold_from >= height) return rects;
  std::vector<PresentRect> out;
  for (PresentRect rect : rects) {
    rect.h = std::min(rect.y + rect.h, cold_from) - rect.y;
    if (rect.h > 0) out.push_back(rect);
  }
  const int band = std::min(std::max(1, band_rows), height - cold_from);
  out.push_back(PresentRect{0, cold_from, width, band});
  cold_from += band;
  return out;
}

void ExpandDac(const uint8_t* dac, uint32_t colours[256]) {
  for (int i = 0; i < 256; ++i) {
    const uint8_t* rgb = dac + i * 3;
    colours[i] = Black | uint32_t{Dac6To8(rgb[0])} << 16 | uint32_t{Dac6To8(rgb[1])} << 8 | Dac6To8(rgb[2]);
  }
}

PresentRect Presenter::Box(int src_w, int src_h, int out_w, int out_h) const {
  if (out_w <= 0 || out_h <= 0 || src_w <= 0 || src_h <= 0) return PresentRect{};
  if (options_.scale == ScaleMode::Stretch) return PresentRect{0, 0, out_w, out_h};
  int num = 4, den = 3;
  if (options_.aspect == AspectMode::Square) {
    num = src_w;
    den = src_h;
  }
  if (options_.scale == ScaleMode::Integer) {
    // A source pixel is (num / src_w) : (den / src_h) wide to high.
    int64_t shape_num = int64_t{num} * src_h, shape_den = int64_t{den} * src_w;
    for (int ky = out_h / src_h; ky >= 1; --ky) {
      auto kx = static_cast<int>(std::max<int64_t>(1, (2 * ky * shape_num + shape_den) / (2 * shape_den)));
      if (int64_t{kx} * src_w > out_w) continue;
      int w = kx * src_w, h = ky * src_h;
      return PresentRect{(out_w - w) / 2, (out_h - h) / 2, w, h};
    }
    // Smaller than the source: no whole multiple fits, the box of the aspect as nearest.
  }
  return FitRect(out_w, out_h, num, den);
}

bool Presenter::Prepare(int src_w, int src_h, const PresentRect& box) {
  if (src_w == src_w_ && src_h == src_h_ && box.w == box_.w && box.h == box_.h && box.x == box_.x && box.y == box_.y) {
    return false;
  }
  src_w_ = src_w;
  src_h_ = src_h;
  box_ = box;
  // One axis of the sharp scale: n source pixels, k times each, sampled linearly at the
  // centres of m output pixels, as a texture filter samples them. With `gaps`, the last
  // k / 2 of each source pixel's k copies are its scanline gap.
  auto sharp = [](int n, int m, bool gaps) {
    std::vector<Tap> result(static_cast<size_t>(m));
    int64_t k = std::max<int64_t>(1, (m + n - 1) / n);
    int64_t up = n * k;
    int64_t den = 2 * int64_t{m};
    auto is_gap = [&](int64_t t) { return gaps && t % k >= k - k / 2; };
    for (int i = 0; i < m; ++i) {
      int64_t num = (2 * int64_t{i} + 1) * up - m;  // (i + 0.5) * up / m - 0.5, times den
      int64_t t0 = std::clamp<int64_t>(num / den, 0, up - 1);
      int64_t t1 = std::min(t0 + 1, up - 1);
      auto weight = static_cast<uint32_t>(((num - t0 * den) * 256 + m) / den);
      if (weight >= 256) {
        t0 = t1;
        weight = 0;
      }
      int first = static_cast<int>(t0 / k), second = static_cast<int>(t1 / k);
      bool dim_first = is_gap(t0), dim_second = is_gap(t1);
      // Both samples inside one source pixel (and one side of its gap): the nearest copy
      // made them the same colour.
      if (first == second && dim_first == dim_second) weight = 0;
      result[static_cast<size_t>(i)] =
          Tap{static_cast<uint16_t>(first), static_cast<uint16_t>(second), weight, dim_first, dim_second};
    }
    return result;
  };
  // Nearest-neighbour: the source pixel under each output pixel's centre. Gaps only where
  // every source pixel has the same whole number of output pixels.
  auto nearest = [](int n, int m, bool gaps) {
    std::vector<Tap> result(static_cast<size_t>(m));
    int k = m % n == 0 ? m / n : 1;
    for (int i = 0; i < m; ++i) {
      auto first = static_cast<int>(std::min<int64_t>((2 * int64_t{i} + 1) * n / (2 * int64_t{m}), n - 1));
      bool dim = gaps && k > 1 && i % k >= k - k / 2;
      result[static_cast<size_t>(i)] = Tap{static_cast<uint16_t>(first), static_cast<uint16_t>(first), 0, dim, dim};
    }
    return result;
  };
  bool filtered = options_.scale == ScaleMode::Sharp || options_.scale == ScaleMode::Stretch;
  // Across, neighbouring output pixels with the same taps are one span of one colour.
  spans_.clear();
  for (const Tap& column : filtered ? sharp(src_w, box.w, false) : nearest(src_w, box.w, false)) {
    if (!spans_.empty() && spans_.back().first == column.first && spans_.back().second == column.second &&
        spans_.back().weight == column.weight) {
      ++spans_.back().count;
    } else {
      spans_.push_back(Span{column.first, column.second, column.weight, 1});
    }
  }
  rows_ = filtered ? sharp(src_h, box.h, options_.scanlines) : nearest(src_h, box.h, options_.scanlines);
  has_gaps_ = std::any_of(rows_.begin(), rows_.end(), [](const Tap& r) { return r.dim_first || r.dim_second; });
  scaled_rows_.assign(static_cast<size_t>(src_h) * static_cast<size_t>(box.w) * (has_gaps_ ? 2 : 1), Black);
  return true;
}

void Presenter::Draw(const DisplayFrame& frame, uint32_t* out, int out_w, int out_h, int out_pitch) {
  Render(frame, 0, frame.height - 1, true, out, out_w, out_h, out_pitch);
}

PresentRect Presenter::DrawRows(const DisplayFrame& frame, int first_row, int last_row, uint32_t* out, int out_w,
                                int out_h, int out_pitch) {
  return Render(frame, first_row, last_row, false, out, out_w, out_h, out_pitch);
}

std::vector<PresentRect> Presenter::DrawChangedRows(const DisplayFrame& frame, const std::vector<bool>& changed,
                                                    uint32_t* out, int out_w, int out_h, int out_pitch) {
  std::vector<PresentRect> written;
  const int rows = std::min(frame.height, static_cast<int>(changed.size()));
  for (int r = 0; r < rows; ++r) {
    if (!changed[static_cast<size_t>(r)]) continue;
    int last = r;
    while (last + 1 < rows && changed[static_cast<size_t>(last + 1)]) ++last;
    PresentRect band = DrawRows(frame, r, last, out, out_w, out_h, out_pitch);
    if (band.h > 0) written.push_back(band);
    r = last;
  }
  return written;
}

PresentRect Presenter::Render(const DisplayFrame& frame, int first_row, int last_row, bool whole, uint32_t* out,
                              int out_w, int out_h, int out_pitch) {
  if (out_w <= 0 || out_h <= 0) return PresentRect{};
  PresentRect box = Box(frame.width, frame.height, out_w, out_h);
  if (box.w <= 0 || box.h <= 0) {
    for (int y = 0; y < out_h; ++y) FillBlack(out + static_cast<std::ptrdiff_t>(y) * out_pitch, out_w);
    src_w_ = 0;  // the next picture is drawn whole
    return PresentRect{0, 0, out_w, out_h};
  }
  // New tables mean a new size: nothing drawn before can be kept.
  if (Prepare(frame.width, frame.height, box)) whole = true;
  if (whole) {
    first_row = 0;
    last_row = src_h_ - 1;
  }
  first_row = std::max(first_row, 0);
  last_row = std::min(last_row, src_h_ - 1);

  uint32_t colours[256];
  ExpandDac(frame.dac, colours);
  const auto gap_weight = static_cast<uint32_t>(std::clamp(options_.gap_percent, 0, 100) * 256 / 100);
  // The source rows across the box's width first: the rows of the box then only copy or
  // blend two of them.
  expanded_.resize(static_cast<size_t>(src_w_));
  for (int r = first_row; r <= last_row; ++r) {
    const uint8_t* source = frame.indices + static_cast<std::ptrdiff_t>(r) * src_w_;
    for (int x = 0; x < src_w_; ++x) expanded_[static_cast<size_t>(x)] = colours[source[x]];
    uint32_t* scaled = scaled_rows_.data() + static_cast<std::ptrdiff_t>(r) * box.w;
    const uint32_t* row = expanded_.data();
    for (const Span& span : spans_) {
      // A blend with weight 0, or of one colour, is that colour exactly; text and the
      // show's pictures are mostly runs of one colour.
      uint32_t a = row[span.first], b = row[span.second];
      uint32_t colour = a == b ? a : Blend(a, b, span.weight);
      for (uint32_t i = 0; i < span.count; ++i) *scaled++ = colour;
    }
    if (has_gaps_) {
      const uint32_t* bright = scaled_rows_.data() + static_cast<std::ptrdiff_t>(r) * box.w;
      uint32_t* gap = scaled_rows_.data() + static_cast<std::ptrdiff_t>(src_h_ + r) * box.w;
      DimRow(bright, gap, box.w, gap_weight);
    }
  }

  int written_first = out_h, written_last = -1;
  for (int y = 0; y < out_h; ++y) {
    uint32_t* line = out + static_cast<std::ptrdiff_t>(y) * out_pitch;
    if (y < box.y || y >= box.y + box.h) {
      if (whole) FillBlack(line, out_w);
      continue;
    }
    const Tap& r = rows_[static_cast<size_t>(y - box.y)];
    bool shows_changed = (r.first >= first_row && r.first <= last_row) ||
                         (r.weight != 0 && r.second >= first_row && r.second <= last_row);
    if (!whole && !shows_changed) continue;
    written_first = std::min(written_first, y);
    written_last = y;
    FillBlack(line, box.x);
    FillBlack(line + box.x + box.w, out_w - box.x - box.w);
    const uint32_t* first =
        scaled_rows_.data() + static_cast<std::ptrdiff_t>(r.first + (r.dim_first ? src_h_ : 0)) * box.w;
    uint32_t* target = line + box.x;
    if (r.weight == 0) {
      std::memcpy(target, first, sizeof(uint32_t) * static_cast<size_t>(box.w));
    } else {
      const uint32_t* second =
          scaled_rows_.data() + static_cast<std::ptrdiff_t>(r.second + (r.dim_second ? src_h_ : 0)) * box.w;
      BlendRows(first, second, target, box.w, r.weight);
    }
  }
  if (whole) return PresentRect{0, 0, out_w, out_h};
  if (written_last < 0) return PresentRect{};
  return PresentRect{0, written_first, out_w, written_last - written_first + 1};
}
