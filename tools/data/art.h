// Small drawing helpers for the show's own pictures. Only exact arithmetic (+ - * / and
// sqrt) and integer hashing are used, so every build makes the same bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "tools/data/encoder.h"

struct Rgb {
  double r, g, b;  // 0..1
};

inline Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

inline double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

inline double Smoothstep(double edge0, double edge1, double x) {
  double t = Clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

// Palette entry from 0..1 components, rounded to the DAC's six bits.
inline void SetColour(Picture& picture, int index, Rgb c) {
  picture.palette[index * 3] = static_cast<uint8_t>(std::lround(Clamp01(c.r) * 63));
  picture.palette[index * 3 + 1] = static_cast<uint8_t>(std::lround(Clamp01(c.g) * 63));
  picture.palette[index * 3 + 2] = static_cast<uint8_t>(std::lround(Clamp01(c.b) * 63));
}

inline Rgb ColourOf(const Picture& picture, int index) {
  return {picture.palette[index * 3] / 63.0, picture.palette[index * 3 + 1] / 63.0,
          picture.palette[index * 3 + 2] / 63.0};
}

// count entries from first, running evenly through the stops.
inline void SetRamp(Picture& picture, int first, int count, std::initializer_list<Rgb> stops) {
  const Rgb* s = stops.begin();
  int segments = static_cast<int>(stops.size()) - 1;
  for (int i = 0; i < count; ++i) {
    double t = count == 1 ? 0 : static_cast<double>(i) / (count - 1) * segments;
    int k = static_cast<int>(t);
    if (k >= segments) k = segments - 1;
    SetColour(picture, first + i, Mix(s[k], s[k + 1], t - k));
  }
}

inline void Plot(Picture& picture, int x, int y, int v) {
  if (x >= 0 && x < 320 && y >= 0 && y < 200) picture.page[y * 320 + x] = static_cast<uint8_t>(v);
}

inline uint8_t PixelAt(const Picture& picture, int x, int y) { return picture.page[y * 320 + x]; }

inline void FillRect(Picture& picture, int x0, int y0, int x1, int y1, int v) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) Plot(picture, x, y, v);
}

// A fixed hash of (x, y, seed) to 0..1: the pictures' only source of variation.
inline double Hash01(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return (h & 0xFFFFFF) / 16777216.0;
}

// Smooth 1-D value noise at x (period-free), 0..1.
inline double Noise1(double x, uint32_t seed) {
  double cell = std::floor(x);
  double f = x - cell;
  double a = Hash01(static_cast<int>(cell), 0, seed);
  double b = Hash01(static_cast<int>(cell) + 1, 0, seed);
  return a + (b - a) * f * f * (3 - 2 * f);
}

// Smooth 2-D value noise at (x, y), 0..1.
inline double Noise2(double x, double y, uint32_t seed) {
  double cx = std::floor(x), cy = std::floor(y);
  double fx = x - cx, fy = y - cy;
  int ix = static_cast<int>(cx), iy = static_cast<int>(cy);
  double a = Hash01(ix, iy, seed), b = Hash01(ix + 1, iy, seed);
  double c = Hash01(ix, iy + 1, seed), d = Hash01(ix + 1, iy + 1, seed);
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  double top = a + (b - a) * fx, bottom = c + (d - c) * fx;
  return top + (bottom - top) * fy;
}

// The palette index for a level between first and first + count - 1, as a pixel artist
// would set it: the nearest shade, except within `band` (0..1) of the middle between two
// shades, where a checker of the two stands for the one between. A band of 0 gives clean
// flat shapes; a wide band dithers the whole of a gentle ramp.
inline int CheckeredLevel(double level, int first, int count, int x, int y, double band) {
  double l = level < 0 ? 0 : (level > count - 1 ? count - 1 : level);
  int base = static_cast<int>(l);
  double f = l - base;
  int k = f < 0.5 ? base : base + 1;
  if (band > 0 && std::abs(f - 0.5) < band / 2) k = ((x + y) & 1) ? base + 1 : base;
  return first + (k < count ? k : count - 1);
}
