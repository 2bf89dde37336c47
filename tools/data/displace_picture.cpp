// The displacement picture, also the text page's backdrop: a ringed planet over hills and still
// water. The scene shows only the left half, mirrored, so the picture is drawn that way.
// It stays dark and soft so that the text's tint reads clearly anywhere on it.
#include "tools/data/art.h"
#include "tools/data/pictures.h"

namespace {

constexpr int Horizon = 126;
constexpr double PlanetX = 159.5;  // on the mirror axis
constexpr double PlanetY = 62;
constexpr double PlanetRadius = 19;
constexpr double RingInner = 27;
constexpr double RingOuter = 39;
constexpr double RingTilt = 0.24;

struct Shade {
  bool glow;     // the planet's own ramp, else the night ramp
  double level;  // 0 .. count - 1 of that ramp
};

double FarRidge(int x) {
  double u = (160 - x) / 160.0;
  return Horizon - (5 + 62 * u * u * (0.72 + 0.28 * Noise1(x / 11.0, 3)) + 5 * Noise1(x / 3.7, 4) * u);
}

double NearRidge(int x) {
  double u = (160 - x) / 160.0;
  return Horizon - (2 + 24 * u * std::sqrt(u) * (0.6 + 0.4 * Noise1(x / 7.0, 5)));
}

// A ringed planet on the mirror axis: its bands and its ring are left-right symmetric,
// as everything in this picture must be.
bool PlanetAt(double dx, double dy, double& level) {
  double d = std::sqrt(dx * dx + dy * dy);
  double ring = std::sqrt(dx * dx + (dy / RingTilt) * (dy / RingTilt));
  bool in_ring = ring >= RingInner && ring <= RingOuter && !(ring > 32.5 && ring < 34);
  if (in_ring && (dy > 0 || d > PlanetRadius)) {
    level = 5.5 + 2.5 * (ring - RingInner) / (RingOuter - RingInner) - (dy < 0 ? 1.5 : 0);
    return true;
  }
  if (d > PlanetRadius) return false;
  double limb = std::sqrt(1 - (d / PlanetRadius) * (d / PlanetRadius));
  double band = Noise1((dy + PlanetRadius) / 3.2, 9);
  level = 2 + 6.5 * limb + 2 * band - 1;
  return true;
}

Shade SkyAt(int x, int y) {
  double dx = x + 0.5 - PlanetX;
  double dy = y + 0.5 - PlanetY;
  double level = 0;
  if (PlanetAt(dx, dy, level)) return {true, level};
  double d = std::sqrt(dx * dx + dy * dy);
  double t = static_cast<double>(y) / Horizon;
  level = 1 + 17 * t * t + 3 * t;
  double halo = Clamp01(1 - (d - PlanetRadius) / 80);
  level += 12 * halo * halo;
  if (y < Horizon - 24 && d > RingOuter && Hash01(x, y, 7) > 0.9965) {
    level += 9 + 10 * Hash01(x, y, 8);
  }
  if (y >= FarRidge(x)) {
    double depth = y - FarRidge(x);
    level = depth < 1.2 ? 22 : 6 + 8 * (depth / (Horizon - FarRidge(x)));
  }
  if (y >= NearRidge(x)) level = 2 + 2.5 * (y - NearRidge(x)) / (Horizon - NearRidge(x));
  return {false, level};
}

Shade WaterAt(int x, int y) {
  double below = y - Horizon;
  // Each row of water is shifted a little: the reflection wavers.
  double drift = (Noise1(y * 0.9, 11) - 0.5) * (2 + below / 14);
  int sx = static_cast<int>(std::lround(x + drift));
  if (sx > 159) sx = 319 - sx;  // the mirror image continues past the axis
  if (sx < 0) sx = 0;
  int sy = 2 * Horizon - 1 - y;
  Shade s = SkyAt(sx, sy < 0 ? 0 : sy);
  double fade = 0.62 - below / 260;
  if (s.glow) {
    // The planet's light on the water breaks into streaks.
    if (Hash01(y, 0, 12) < 0.3) return {false, 10 + 4 * fade};
    return {true, s.level * fade + 1};
  }
  double level = s.level * fade + 1.5;
  if (y % 5 == 2) level += 0.8;
  return {false, level};
}

}  // namespace

Picture MakeDisplacePicture() {
  Picture picture;
  SetTextPalette(picture);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 160; ++x) {
      Shade s = y < Horizon ? SkyAt(x, y) : WaterAt(x, y);
      int v = s.glow ? DitheredLevel(s.level, GlowRampFirst, GlowRampCount, x, y)
                     : DitheredLevel(s.level, NightRampFirst, NightRampCount, x, y);
      Plot(picture, x, y, v);
      Plot(picture, 319 - x, y, v);
    }
  }
  return picture;
}
