// The logo: "LUMBO" in chrome-like bands, 96x31 in the top-left corner, the rest 0.
// Its scene fades the trail by lowering indices and blurs it by averaging them, so the
// palette is one ramp by index from black at 0 through violet and rose to gold and
// white: a lowered or averaged index is a darker, cooler glow of the same logo.
#include <algorithm>

#include "tools/data/art.h"
#include "tools/data/pictures.h"

namespace {

constexpr int LetterTop = 3;
constexpr int LetterRows = 25;
constexpr int RimIndex = 10;

struct Box {
  double x0, y0, x1, y1, radius;
};

bool Inside(const Box& b, double x, double y) {
  double cx = std::clamp(x, b.x0 + b.radius, b.x1 - b.radius);
  double cy = std::clamp(y, b.y0 + b.radius, b.y1 - b.radius);
  if (x < b.x0 || x > b.x1 || y < b.y0 || y > b.y1) return false;
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= b.radius * b.radius;
}

double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
  double vx = bx - ax, vy = by - ay;
  double t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  double dx = x - (ax + t * vx), dy = y - (ay + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

// Letter shapes in local coordinates: x from 0, y 0..25 (pixel edges).
bool LetterL(double x, double y) { return x >= 0 && y < 25 && (x < 5 || (y >= 20 && x < 14)); }

bool LetterU(double x, double y) {
  return Inside({0, -8, 16, 25, 7}, x, y) && !Inside({5, -8, 11, 20, 2}, x, y);
}

bool LetterM(double x, double y) {
  if (x < 0 || x >= 20 || y >= 25) return false;
  if (x < 5 || x >= 15) return true;
  double d = std::min(SegmentDistance(x, y, 2.5, 2.5, 10, 14), SegmentDistance(x, y, 17.5, 2.5, 10, 14));
  return d < 2.6;
}

bool LetterB(double x, double y) {
  bool outer = Inside({-6, 0, 14, 12.5, 5}, x, y) || Inside({-6, 11, 16, 25, 6}, x, y);
  bool hole = Inside({5, 5, 9, 8, 1.5}, x, y) || Inside({5, 16, 11, 20, 2}, x, y);
  return x >= 0 && outer && !hole;
}

bool LetterO(double x, double y) {
  return Inside({0, 0, 17, 25, 8}, x, y) && !Inside({5, 5, 12, 20, 3}, x, y);
}

struct Letter {
  bool (*shape)(double, double);
  int left;
};

constexpr Letter Letters[] = {{LetterL, 1}, {LetterU, 17}, {LetterM, 36}, {LetterB, 58}, {LetterO, 77}};

bool InLogo(int x, int y) {
  if (y < LetterTop || y >= LetterTop + LetterRows) return false;
  for (const Letter& letter : Letters) {
    if (letter.shape(x - letter.left + 0.5, y - LetterTop + 0.5)) return true;
  }
  return false;
}

// Chrome: a light upper half that darkens toward a dark seam, and a lower half that
// climbs from rose back to gold, as a horizon mirrored in polished metal.
int BandIndex(int row) {
  if (row < 12) return 252 - row * 6;
  if (row == 12) return 96;
  return 150 + (row - 13) * 7;
}

}  // namespace

Picture MakeLogoPicture() {
  Picture p;
  SetRamp(p, 0, 256,
          {{0, 0, 0}, {0.04, 0.03, 0.24}, {0.30, 0.08, 0.52}, {0.76, 0.18, 0.52}, {1.0, 0.48, 0.24},
           {1.0, 0.80, 0.36}, {1.0, 1.0, 0.92}});
  // Where blue falls while red and green climb, rounding can make one entry a shade
  // darker than the one below it; such a channel waits until the others have risen.
  for (int i = 1; i < 256; ++i) {
    auto luma = [&p](int k) { return 30 * p.palette[k * 3] + 59 * p.palette[k * 3 + 1] + 11 * p.palette[k * 3 + 2]; };
    for (int c = 0; c < 3 && luma(i) < luma(i - 1); ++c) {
      p.palette[i * 3 + c] = std::max(p.palette[i * 3 + c], p.palette[(i - 1) * 3 + c]);
    }
  }
  for (int y = 0; y < LogoHeight; ++y) {
    for (int x = 0; x < LogoWidth; ++x) {
      if (!InLogo(x, y)) {
        // A dark rim, one pixel round and two below and right: each new frame of the
        // logo covers the bright trail under its edges, so the letters stay readable.
        bool rim = false;
        for (int dy = -1; dy <= 2; ++dy)
          for (int dx = -1; dx <= 2; ++dx) rim = rim || InLogo(x - dx, y - dy);
        if (rim) Plot(p, x, y, RimIndex);
        continue;
      }
      int row = y - LetterTop;
      // The top edge of every stroke catches the light.
      int v = (y > 0 && !InLogo(x, y - 1)) ? 255 : BandIndex(row);
      Plot(p, x, y, v);
    }
  }
  return p;
}
