// The displacement picture, also the text page's backdrop: the northern lights over a
// snowy fell, pines, and a kota (the conical hut of Lapland) with its fire lit, seen from
// the snow in front. The scene shows only the left half, mirrored, so the picture is drawn
// that way, with the kota on the mirror axis. Everything is placed by hand: the stars,
// the pines and their tiers, the gullies on the fell, the wind's ridges in the snow.
//
// The light sits where the text never goes: the aurora's bright lower edge just below the
// top bar and the kota's doorway just above the bottom bar; the text's rows (28-167, and
// the 5 pixels round them that the eye takes as its background) keep mid greys.
#include <cmath>
#include <cstdlib>

#include "tools/data/art.h"
#include "tools/data/pictures.h"

namespace {

struct Shade {
  int first;  // the ramp
  int count;
  double level;  // 0 .. count - 1 of that ramp
  double band;   // how much of each step between two shades is checkered (CheckeredLevel)
};

// The sky's long ramps and the snow's slopes are checkered between shades; the pines and
// the kota are drawn in clean flat shades, as the mosaic's planet and rocks are.
Shade Sky(double level) { return {SkyRampFirst, SkyRampCount, level, 0.4}; }
Shade Snow(double level, double band = 0.3) { return {SnowRampFirst, SnowRampCount, level, band}; }
Shade Warm(double level, double band = 0) { return {WarmRampFirst, WarmRampCount, level, band}; }

double Fraction(double v) { return v - std::floor(v); }

// x is the left half's column, d the distance from the mirror axis (0 at column 159).
double Distance(int x) { return 159 - x; }

// The aurora: a bright curtain whose lower edge waves just below the top bar, and a
// fainter one across the middle of the sky. Both are streaked by vertical rays.
double Aurora(int x, int y) {
  double rays = 0.55 + 0.45 * Noise1(x / 2.7, 23);
  double edge = 17 + 4 * Noise1(x / 19.0, 21) + 2 * Noise1(x / 6.0, 22);
  double a = 0;
  if (y <= edge) {
    double up = edge - y;
    a = rays * (0.45 + 0.55 / (1 + up / 3));
  } else {
    double down = y - edge;
    a = rays / (1 + down * down / 6);
  }
  double lower = 52 + 10 * Noise1(x / 27.0, 24);
  double faint_rays = 0.4 + 0.6 * Noise1(x / 3.1, 25);
  double b = 0;
  if (y <= lower) {
    double up = lower - y;
    b = faint_rays / (1 + up * up / 90);
  } else {
    double down = y - lower;
    b = faint_rays / (1 + down * down / 4);
  }
  return 21 * a + 7 * b;
}

// The stars, placed one by one where the aurora is faint; the bright ones with a glint of
// four dimmer pixels round them.
struct Star {
  int x, y;
  bool bright;
};
constexpr Star Stars[] = {{6, 31, false},   {23, 44, true},   {37, 35, false}, {49, 58, false}, {58, 29, false},
                          {71, 47, true},   {86, 38, false},  {97, 62, false}, {108, 33, false}, {118, 51, false},
                          {131, 41, true},  {146, 57, false}, {153, 30, false}, {14, 63, false}, {64, 66, false},
                          {92, 28, false},  {139, 67, false}, {29, 55, false}};

Shade SkyAt(int x, int y) {
  double glow = Aurora(x, y);
  for (const Star& star : Stars) {
    int dx = std::abs(x - star.x), dy = std::abs(y - star.y);
    if (dx == 0 && dy == 0) return Snow(star.bright ? 15 : 12.4);
    if (star.bright && dx + dy == 1) return Snow(9.6);
  }
  return Sky(2 + 5 * y / 110.0 + glow);
}

double Ridge(int x) {
  double u = Distance(x) / 160;
  return 70 + 14 * u + 30 * u * u + 4 * Noise1(x / 8.0, 5) * (0.3 + u);
}

constexpr int FieldTop = 132;  // where the fell meets the snowfield

double Drift(int x) { return 176 + 3 * Noise1(x / 13.0, 31); }

// The wind's ridges across the snowfield, each a long low curve: a lit crest and its
// shadow below, on the side away from the sky.
struct WindRidge {
  double y, swing, length;  // the row at the left edge, the rise over its length, px
  uint32_t seed;
};
constexpr WindRidge WindRidges[] = {{139, -4, 150, 41}, {147, 3, 120, 42}, {156, -5, 160, 43}, {166, 4, 110, 44}};

// The fell's gullies, where bare rock shows through: each runs down and outward from the
// ridge, its own length, wider at the top.
struct Gully {
  double x, length, lean, width;
};
constexpr Gully Gullies[] = {{12, 15, 0.5, 1.4},  {31, 24, 0.35, 2.2}, {44, 9, 0.6, 1.0},  {63, 28, 0.4, 2.6},
                             {79, 12, 0.7, 1.2},  {96, 21, 0.3, 1.8},  {112, 8, 0.5, 0.9}, {127, 17, 0.25, 1.6},
                             {146, 11, 0.45, 1.1}};

// The ski tracks that come to the kota's door from the left.
double TrackY(int x) { return 199 - (x - 20) * 0.13; }

Shade GroundAt(int x, int y) {
  if (y >= Drift(x)) {
    // The snow in front, lit by the sky: brightest at the crest of the drift.
    double below = y - Drift(x);
    if (x >= 20 && x < 140 && (std::abs(y - TrackY(x)) < 0.5 || std::abs(y - TrackY(x) - 4) < 0.5)) {
      return Snow(10.4, 0);
    }
    return Snow(below < 1 ? 15 : 14.2 - below / 9);
  }
  if (y >= FieldTop) {
    double t = (y - FieldTop) / (Drift(x) - FieldTop);
    double level = 7.4 + 3.2 * t;
    for (const WindRidge& r : WindRidges) {
      if (x >= r.length) continue;
      double crest = r.y + r.swing * x / r.length + 1.5 * Noise1(x / 17.0, r.seed);
      double off = y + 0.5 - crest;
      if (off > -0.5 && off < 0.5) level += 1.7;
      if (off >= 0.5 && off < 3) level -= 1.1;
    }
    return Snow(level, 0.2);
  }
  double t = y - Ridge(x);
  if (t < 1) return Snow(11.5);  // the fell's snowy crest catches the aurora
  for (const Gully& g : Gullies) {
    if (t > g.length) continue;
    double centre = g.x - t * g.lean, half = g.width * (1 - t / g.length) + 0.4;
    double dx = x + 0.5 - centre;
    if (dx > -half - 1 && dx < half) return Snow(dx < -half ? 7.4 : 4.6 + 1.2 * t / g.length, 0);
  }
  return Snow(9.8 - 2.0 * Clamp01(t / 40));
}

// Each pine its own: its height, how many tiers, how far it leans its branches, and how
// much of its snow it has kept.
struct Pine {
  double x, base, height;
  int tiers;
  double lean;  // the branches reach further left (+) or right (-)
  double snow;  // rows of snow on each tier
};
constexpr Pine Pines[] = {{15, 196, 116, 7, 0.10, 2.5}, {42, 186, 72, 5, -0.08, 2.0}, {57, 180, 49, 4, 0.12, 2.5},
                          {84, 169, 63, 5, 0.0, 2.0},   {103, 160, 31, 3, -0.15, 2.0}, {115, 156, 19, 3, 0.05, 1.0}};

bool InPine(const Pine& p, int x, int y) {
  double f = (y + 0.5 - (p.base - p.height)) / p.height;  // 0 at the tip, 1 at the foot
  if (f < 0 || f > 1) return false;
  double dx = x + 0.5 - p.x;
  if (f > 0.92) return dx * dx < (p.height * 0.022) * (p.height * 0.022) + 1;  // the trunk
  double tier = 0.5 + 0.5 * Fraction(f * p.tiers + 0.2);
  double w = (0.05 + 0.36 * f) * p.height * 0.5 * tier + 0.8;
  return dx > -w * (1 + p.lean) && dx < w * (1 - p.lean);
}

bool PineAt(int x, int y, Shade& shade) {
  for (const Pine& p : Pines) {
    if (!InPine(p, x, y)) continue;
    double f = (y + 0.5 - (p.base - p.height)) / p.height;
    if (f > 0.92) {
      shade = Warm(0.8);
      return true;
    }
    // Snow on the upper side of every tier; a lit rim on the aurora's side (left) of the
    // needles, and the needles themselves nearly black.
    bool top = !InPine(p, x, y - 1) || (p.snow >= 2 && !InPine(p, x, y - 2)) ||
               (p.snow >= 2.5 && !InPine(p, x, y - 3));
    bool rim = !InPine(p, x - 1, y) || !InPine(p, x - 2, y);
    if (top) {
      shade = Snow(rim ? 12.5 : 10.2, 0);
    } else {
      shade = Snow(rim ? 4.4 : 1.5, 0);
    }
    return true;
  }
  return false;
}

// The kota on the axis: a cone of boards from its smoke hole at row 128 to the snow at
// 184, its poles crossing above it, snow on its shoulders, and a doorway lit by the fire
// inside, low enough to stay under the text.
constexpr double KotaTop = 128;
constexpr double KotaFoot = 184;
constexpr double KotaHalf = 40;  // at the foot
constexpr double DoorTop = 168;
constexpr double DoorHalf = 7;

bool KotaAt(int x, int y, Shade& shade) {
  double d = Distance(x) + 0.5;  // from the axis to the pixel's centre
  // The poles: three a side, crossing at the smoke hole and reaching out above it.
  if (y >= 116 && y < KotaTop + 2) {
    for (double spread : {0.25, 0.5, 0.8}) {
      double along = KotaTop + 1 - y;  // rows above the crossing
      if (std::abs(d - along * spread) < 0.6) {
        shade = Warm(y < 120 ? 1.0 : 2.0);
        return true;
      }
    }
  }
  if (y < KotaTop || y >= KotaFoot) return false;
  double half = (y + 0.5 - KotaTop) * KotaHalf / (KotaFoot - KotaTop) + 1;
  if (d > half) return false;
  double across = d / half;  // 0 on the axis, 1 at the cone's edge
  // The doorway: its opening glows, the flap pulled aside is a dark edge.
  if (y >= DoorTop && d < DoorHalf + 1.5) {
    double arch = DoorTop + 3 * (d / DoorHalf) * (d / DoorHalf);
    if (y >= arch && d < DoorHalf) {
      double deep = (y - DoorTop) / (KotaFoot - DoorTop);
      shade = Warm(7.2 + 3.8 * deep - 2.4 * d / DoorHalf, 0.4);
      return true;
    }
    if (y >= arch - 1) {
      shade = Warm(0.6);
      return true;
    }
  }
  // Snow on its shoulders, thinning down the cone; the boards below.
  double snow_line = KotaTop + 12 + 4 * Noise1(d / 5.0, 51) - 6 * across;
  if (y < snow_line) {
    shade = Snow(across > 0.85 ? 8.2 : 10.4 - 1.6 * across);
    return true;
  }
  // Boards run from the smoke hole down; the seams between them, and light that is
  // strongest where the cone faces us.
  double board = across * 7;
  bool seam = Fraction(board) < 0.16;
  double level = 3.2 - 1.8 * across * across;
  if (seam) level -= 1.4;
  // The fire's glow on the boards round the door.
  double gy = y + 0.5 - 178;
  level += 1.8 / (1 + (d * d + gy * gy) / 70) * (y > 166);
  shade = Warm(level);
  return true;
}

Shade ShadeAt(int x, int y) {
  Shade s{0, 1, 0, 0};
  if (KotaAt(x, y, s)) return s;
  if (PineAt(x, y, s)) return s;
  if (y >= FieldTop || y >= Ridge(x)) {
    s = GroundAt(x, y);
    // The doorway's light falls on the snow in front of the kota.
    double d = Distance(x);
    if (y >= KotaFoot && y < KotaFoot + 7 && d < DoorHalf + 5) {
      double spill = Clamp01(1 - (y - KotaFoot) / 7.0) * Clamp01(1 - d / (DoorHalf + 5));
      if (spill > 0.15) return Warm(3 + 6 * spill, 0.3);
    }
    return s;
  }
  return SkyAt(x, y);
}

}  // namespace

Picture MakeDisplacePicture() {
  Picture picture;
  SetTextPalette(picture);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 160; ++x) {
      Shade s = ShadeAt(x, y);
      int v = CheckeredLevel(s.level, s.first, s.count, x, y, s.band);
      Plot(picture, x, y, v);
      Plot(picture, 319 - x, y, v);
    }
  }
  return picture;
}
