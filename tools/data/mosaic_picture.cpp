// The mosaic picture: a striped sun setting behind hills, over still water. Bold flat
// shapes so that the coarse mosaic steps already read, and flat bands so that the
// record stays inside its slot.
#include <algorithm>

#include "tools/data/art.h"
#include "tools/data/pictures.h"

namespace {

constexpr int Horizon = 132;
constexpr double SunX = 159.5;
constexpr double SunY = 98;
constexpr double SunRadius = 52;

// Palette layout.
constexpr int Sky = 1, SkyCount = 64;
constexpr int Sun = 65, SunCount = 16;
constexpr int FarHills = 81, MidHills = 89, NearHills = 97, HillCount = 8;
constexpr int Shore = 105, ShoreCount = 4;
constexpr int Water = 109, WaterCount = 64;
constexpr int SunPath = 173, SunPathCount = 16;
constexpr int Star = 189, StarCount = 4;
constexpr int Rim = 193, RimCount = 4;

void SetMosaicPalette(Picture& p) {
  SetRamp(p, Sky, SkyCount,
          {{0.05, 0.03, 0.16}, {0.16, 0.06, 0.30}, {0.42, 0.12, 0.42}, {0.78, 0.26, 0.44},
           {0.97, 0.50, 0.34}, {1.00, 0.76, 0.40}});
  SetRamp(p, Sun, SunCount, {{1.00, 0.97, 0.66}, {1.00, 0.74, 0.28}, {1.00, 0.42, 0.30},
                             {0.93, 0.22, 0.44}});
  SetRamp(p, FarHills, HillCount, {{0.62, 0.26, 0.50}, {0.44, 0.18, 0.44}});
  SetRamp(p, MidHills, HillCount, {{0.34, 0.12, 0.38}, {0.22, 0.08, 0.30}});
  SetRamp(p, NearHills, HillCount, {{0.16, 0.05, 0.22}, {0.10, 0.03, 0.16}});
  SetRamp(p, Shore, ShoreCount, {{0.06, 0.02, 0.10}, {0.02, 0.01, 0.04}});
  // The water is the sky seen darker and bluer.
  for (int i = 0; i < WaterCount; ++i) {
    Rgb c = ColourOf(p, Sky + i);
    SetColour(p, Water + i, {c.r * 0.50, c.g * 0.48, c.b * 0.62 + 0.05});
  }
  for (int i = 0; i < SunPathCount; ++i) {
    Rgb c = ColourOf(p, Sun + i);
    SetColour(p, SunPath + i, {c.r * 0.85, c.g * 0.72, c.b * 0.8});
  }
  SetRamp(p, Star, StarCount, {{0.55, 0.50, 0.75}, {1.0, 0.95, 0.9}});
  SetRamp(p, Rim, RimCount, {{1.0, 0.62, 0.42}, {0.80, 0.36, 0.46}});
}

double Distance(double x, double y, double cx, double cy) {
  return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
}

int SkyLevel(int x, int y) {
  double t = static_cast<double>(y) / Horizon;
  double level = (SkyCount - 6) * t * std::sqrt(t);
  double d = Distance(x + 0.5, y + 0.5, SunX, SunY);
  // The glow steps in bands of three levels: rings of flat colour, like the sky's bands.
  double halo = Clamp01(1 - (d - SunRadius) / 80);
  level += 3 * std::floor(5 * halo * halo);
  return static_cast<int>(level < SkyCount - 1 ? level : SkyCount - 1);
}

// The sun's lower half is cut by gaps that widen toward the horizon.
bool SunGap(int y) {
  int j = y - static_cast<int>(SunY);
  return j == 1 || j == 6 || j == 7 || (j >= 12 && j <= 14) || (j >= 19 && j <= 22);
}

double Ridge(int x, double base, double rise, double power_u, uint32_t seed, double scale) {
  double u = std::abs(x + 0.5 - SunX) / 160.0;
  double shape = power_u == 1 ? u : u * u;
  return Horizon - (base + rise * shape * (0.55 + 0.45 * Noise1(x / scale, seed)) +
                    5 * Noise1(x / (scale / 3), seed + 1));
}

double FarRidge(int x) { return Ridge(x, 10, 32, 1, 21, 23); }
double MidRidge(int x) { return Ridge(x, 2, 46, 2, 31, 17); }
double NearRidge(int x) { return Ridge(x, -8, 58, 2, 41, 13) + (x > 160 ? 6 : 0); }

// Scene colour above the waterline, without the foreground trees.
int Land(int x, int y) {
  if (y >= NearRidge(x)) return NearHills + std::min(HillCount - 1, static_cast<int>((y - NearRidge(x)) / 4));
  if (y >= MidRidge(x)) return MidHills + std::min(HillCount - 1, static_cast<int>((y - MidRidge(x)) / 4));
  if (y >= FarRidge(x)) {
    double depth = y - FarRidge(x);
    if (depth < 1) return Rim + (x > 160 ? 2 : 0);
    return FarHills + std::min(HillCount - 1, static_cast<int>(depth / 3));
  }
  double d = Distance(x + 0.5, y + 0.5, SunX, SunY);
  if (d <= SunRadius && !SunGap(y)) {
    double t = (y - (SunY - SunRadius)) / (2 * SunRadius * 0.66);
    return Sun + std::min(SunCount - 1, static_cast<int>(t * SunCount));
  }
  return Sky + SkyLevel(x, y);
}

int WaterColour(int x, int y) {
  int below = y - Horizon;
  int mirror = Horizon - 1 - below;
  // Ripples: each row is a slightly shifted, darkened reflection.
  int shift = static_cast<int>(std::lround((Noise1(y * 1.3, 51) - 0.5) * (2 + below / 6.0)));
  int sx = std::min(319, std::max(0, x + shift));
  int above = Land(sx, std::max(0, mirror));
  if (above >= Sun && above < Sun + SunCount) {
    // The sun's path breaks into streaks that narrow with distance.
    double half = SunRadius * (0.9 - below / 120.0) * (0.6 + 0.4 * Noise1(y * 0.7, 52));
    if (std::abs(x + 0.5 - SunX) > half || Hash01(y, 0, 53) < 0.25) return Water + SkyLevel(sx, mirror) / 2;
    return SunPath + (above - Sun);
  }
  if (above >= Sky && above < Sky + SkyCount) {
    int level = std::max(0, above - Sky - below / 3);
    if (y % 4 == 1) level = std::min(SkyCount - 1, level + 3);
    return Water + level;
  }
  return above >= NearHills ? Shore : (above >= MidHills ? NearHills + 4 : MidHills + 4);
}

// A fir silhouette: tiers that widen downwards, on a trunk at x.
void Fir(Picture& p, int x, int base, int height) {
  int top = base - height;
  int tiers = height / 11 + 2;
  double tier_height = static_cast<double>(height) / tiers;
  for (int y = top; y <= base; ++y) {
    double k = (y - top) / tier_height;
    int tier = static_cast<int>(k);
    double within = k - tier;
    double half = 1 + tier * height / 26.0 + within * height / 9.0;
    FillRect(p, static_cast<int>(x - half), y, static_cast<int>(x + half), y, Shore + 1);
  }
  FillRect(p, x - 1, base, x + 1, base + 6, Shore + 3);
}

// A star on a corner of a coarse mosaic block would fill the whole block with its
// colour; stars keep off those corners.
bool CoarseBlockCorner(int x, int y) {
  constexpr int Blocks[][2] = {{161, 101}, {81, 51}, {41, 26}, {21, 13}, {11, 7}, {6, 4}};
  for (const auto& b : Blocks) {
    if (x % b[0] == 0 && y % b[1] == 0) return true;
  }
  return false;
}

void Bird(Picture& p, int x, int y) {
  for (int i = 0; i < 3; ++i) {
    Plot(p, x - 1 - i, y - (i == 1 ? 1 : 0) + i / 2, Shore);
    Plot(p, x + 1 + i, y - (i == 1 ? 1 : 0) + i / 2, Shore);
  }
  Plot(p, x, y + 1, Shore);
}

}  // namespace

Picture MakeMosaicPicture() {
  Picture p;
  SetMosaicPalette(p);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) Plot(p, x, y, y < Horizon ? Land(x, y) : WaterColour(x, y));
  }
  for (int i = 0; i < 60; ++i) {
    int x = static_cast<int>(Hash01(i, 1, 61) * 320);
    int y = static_cast<int>(Hash01(i, 2, 61) * Hash01(i, 3, 61) * 70);
    if (Distance(x, y, SunX, SunY) < SunRadius + 30) continue;
    bool cross = Hash01(i, 5, 61) > 0.8;  // a few bright ones with a cross
    if (CoarseBlockCorner(x, y) || (cross && (CoarseBlockCorner(x - 1, y) || CoarseBlockCorner(x + 1, y) ||
                                              CoarseBlockCorner(x, y - 1) || CoarseBlockCorner(x, y + 1)))) {
      continue;
    }
    int v = Star + static_cast<int>(Hash01(i, 4, 61) * StarCount);
    Plot(p, x, y, v);
    if (cross) {
      Plot(p, x - 1, y, Star);
      Plot(p, x + 1, y, Star);
      Plot(p, x, y - 1, Star);
      Plot(p, x, y + 1, Star);
    }
  }
  // The shore in front, with firs at both sides.
  for (int x = 0; x < 320; ++x) {
    double u = std::abs(x + 0.5 - SunX) / 160.0;
    int top = static_cast<int>(199 - 34 * u * u * u - 3 * Noise1(x / 5.0, 71));
    FillRect(p, x, top, x, 199, Shore + (top > 194 ? 1 : 0));
  }
  Fir(p, 14, 186, 78);
  Fir(p, 36, 190, 56);
  Fir(p, 58, 194, 34);
  Fir(p, 302, 186, 70);
  Fir(p, 278, 192, 40);
  Bird(p, 98, 40);
  Bird(p, 112, 48);
  Bird(p, 224, 34);
  return p;
}
