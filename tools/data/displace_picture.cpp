// The displacement picture, also the text page's backdrop: the northern lights over a
// snowy fell, pines, and a log cabin with its lamps lit, seen from the snow in front.
// The scene shows only the left half, mirrored, so the picture is drawn that way, with
// the cabin on the mirror axis.
//
// The light sits where the text never goes: the aurora's bright lower edge just below the
// top bar and the cabin's windows just above the bottom bar; the text's rows (28-167, and
// the 5 pixels round them that the eye takes as its background) keep mid greys.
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
// the cabin are drawn in clean flat shades, as the mosaic's planet and rocks are.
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

Shade SkyAt(int x, int y) {
  double glow = Aurora(x, y);
  if (y > 26 && glow < 6 && Hash01(x, y, 7) > 0.9955) return Snow(12 + 3 * Hash01(x, y, 8));
  return Sky(2 + 5 * y / 110.0 + glow);
}

double Ridge(int x) {
  double u = Distance(x) / 160;
  return 70 + 14 * u + 30 * u * u + 4 * Noise1(x / 8.0, 5) * (0.3 + u);
}

constexpr int FieldTop = 132;  // where the fell meets the snowfield

double Drift(int x) { return 176 + 3 * Noise1(x / 13.0, 31); }

Shade GroundAt(int x, int y) {
  double sparkle = Hash01(x, y, 9) > 0.985 ? 2.5 : 0;
  if (y >= Drift(x)) {
    // The snow in front, lit by the sky: brightest at the crest of the drift.
    double below = y - Drift(x);
    return Snow(below < 1 ? 15 : 14.2 - below / 9 + sparkle);
  }
  if (y >= FieldTop) {
    double t = (y - FieldTop) / (Drift(x) - FieldTop);
    double furrow = Noise1(x / 9.0 + y * 0.7, 32) > 0.72 ? -1.2 : 0;
    return Snow(7.4 + 3.2 * t + furrow + sparkle * 0.6);
  }
  double t = y - Ridge(x);
  if (t < 1) return Snow(11.5);  // the fell's snowy crest catches the aurora
  // Bare rock shows through the snow in gullies that run down the slope, outward from
  // the summit, and fade out lower down.
  double along = x / 2.1 + t * 0.42;
  double gully = Noise1(along, 8) * (0.75 + 0.25 * Noise1(t / 6.0 + x / 40.0, 10));
  double fade = Clamp01(1 - t / 30);
  double patch = gully > 0.74 ? -3.0 * fade : (gully > 0.66 ? -1.4 * fade : 0);
  return Snow(9.8 - 2.0 * Clamp01(t / 40) + patch);
}

struct Pine {
  double x, base, height;
};
constexpr Pine Pines[] = {{16, 194, 112}, {47, 182, 80}, {76, 170, 54}, {99, 160, 34}, {121, 150, 20}};

bool InPine(const Pine& p, int x, int y) {
  double f = (y + 0.5 - (p.base - p.height)) / p.height;  // 0 at the tip, 1 at the foot
  if (f < 0 || f > 1) return false;
  double dx = x + 0.5 - p.x;
  if (f > 0.9) return dx * dx < (p.height * 0.025) * (p.height * 0.025) + 1;  // the trunk
  double tier = 0.7 + 0.3 * Fraction(f * 6);
  double w = (0.06 + 0.34 * f) * p.height * 0.5 * tier + 0.8;
  return dx > -w && dx < w;
}

bool PineAt(int x, int y, Shade& shade) {
  for (const Pine& p : Pines) {
    if (!InPine(p, x, y)) continue;
    // Snow on the upper side of every branch; the needles stay nearly black.
    bool top = !InPine(p, x, y - 1) || !InPine(p, x, y - 2);
    shade = top ? Snow(9 + 1.5 * Hash01(x, y, 13), 0) : Snow(1.6 + 1.4 * Hash01(x, y, 14), 0);
    return true;
  }
  return false;
}

// The cabin on the axis: a snowy gable roof from row 128, log walls, a lantern over the
// door and two windows lit from inside.
constexpr double Apex = 128;
constexpr double Eaves = 160;
constexpr double RoofHalf = 44;
constexpr double WallHalf = 36;

bool CabinAt(int x, int y, Shade& shade) {
  double d = Distance(x) + 0.5;  // from the axis to the pixel's centre
  double top = Apex + d * (Eaves - Apex) / RoofHalf;
  // The chimney on the ridge, capped with snow.
  if (d <= 3.5 && y >= 114 && y < 128) {
    if (y < 116)
      shade = Snow(10.5);
    else if (y % 3 == 0)
      shade = Snow(1.5);  // the mortar between the stones
    else
      shade = Snow(d > 2.5 ? 3.2 : 4.6);  // lit from above, darker at the sides
    return true;
  }
  if (d > RoofHalf || y < top) return false;
  if (y < top + 7 && y < 166) {
    double into = y - top;
    if (into < 1)
      shade = Snow(11);
    else if (into < 4)
      shade = Snow(9.6 - into * 0.3);
    else
      shade = Warm(1.3);
    return true;
  }
  if (d > WallHalf) return false;
  // The lantern over the door and its glow on the logs.
  double lx = d, ly = y + 0.5 - 165.5;
  double lamp = lx * lx + ly * ly;
  if (d < 1.5 && y >= 164 && y <= 166) {
    shade = Warm(11);
    return true;
  }
  // Windows: a dark frame, a cross, and glass that glows white at its heart.
  double wd = d - 20, wy = y + 0.5 - 181;
  if (wd > -7.5 && wd < 7.5 && wy > -8 && wy < 8) {
    bool frame = wd < -6.5 || wd > 6.5 || wy < -7 || wy > 7 || (wd > -0.5 && wd < 0.5) || (wy > -0.5 && wy < 0.5);
    double r = std::sqrt(wd * wd * 0.8 + wy * wy);
    shade = frame ? Warm(0.6) : Warm(11.2 - r * 0.55, 0.5);
    return true;
  }
  // The gable's round window, dimmer: it lies behind the text.
  double gy = y + 0.5 - 147;
  double g = d * d + gy * gy;
  if (g < 10) {
    shade = (d < 0.6 || (gy > -0.5 && gy < 0.5)) ? Warm(0.8) : Warm(5.5 - g * 0.15);
    return true;
  }
  if (g < 16) {
    shade = Warm(0.6);
    return true;
  }
  // The door, planked, under the lantern.
  if (d < 6.5 && y >= 168) {
    shade = Warm(((static_cast<int>(d) % 3) == 2 ? 0.6 : 1.6) + 1.6 / (1 + lamp / 20));
    return true;
  }
  // Logs: a dark seam every four rows, the upper side of each log lit.
  int row = y % 4;
  double level = row == 0 ? 0.7 : (row == 1 ? 2.6 : 2.0);
  level += 2.2 / (1 + lamp / 12);                                 // the lantern
  level += 1.2 / (1 + ((wd * wd) + (wy * wy)) / 60) * (y > 168);  // light round the windows
  shade = Warm(level);
  return true;
}

Shade ShadeAt(int x, int y) {
  Shade s{0, 1, 0, 0};
  if (CabinAt(x, y, s)) return s;
  if (PineAt(x, y, s)) return s;
  if (y >= FieldTop || y >= Ridge(x)) {
    s = GroundAt(x, y);
    // The windows' light falls on the snow in front of the cabin.
    double d = Distance(x);
    if (y >= 188 && d < 34) {
      double spill = Clamp01((y - 187) / 6.0) * Clamp01(1 - std::abs(d - 20) / 16);
      if (spill > 0.25) return Warm(4 + 5 * spill);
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
