// The mosaic picture: a ringed gas giant rising over a crystal-studded moonscape, with a
// small cratered moon, drawn as a pixel artist of the time would: full ramps from black
// to white, one for each material, flat bands where the light is even, a checker of two
// neighbouring shades only where a ramp would band visibly (the terminators, the glow),
// the silhouettes smoothed with a shade or two of their own ramp.
//
// Space is near black and flat, so the record stays inside its slot; the planet is big and
// bright, so the coarse mosaic steps already show a lit disc crossed by its ring.
#include <algorithm>
#include <iterator>

#include "tools/data/art.h"
#include "tools/data/pictures.h"

namespace {

// Palette: five ramps, each from black (or nearly) up to white.
constexpr int Cool = 1, CoolCount = 32;   // space, rock, rims, stars
constexpr int Warm = 33, WarmCount = 32;  // the planet
constexpr int Ring = 65, RingCount = 16;  // its rings
constexpr int Teal = 81, TealCount = 16;  // the crystals and the planet's haze
constexpr int Grey = 97, GreyCount = 16;  // the moon

void SetMosaicPalette(Picture& p) {
  SetRamp(p, Cool, CoolCount,
          {{0.0, 0.0, 0.02},
           {0.03, 0.02, 0.12},
           {0.10, 0.06, 0.28},
           {0.26, 0.14, 0.46},
           {0.50, 0.36, 0.66},
           {0.78, 0.70, 0.88},
           {1.0, 1.0, 1.0}});
  SetRamp(p, Warm, WarmCount,
          {{0.02, 0.0, 0.02},
           {0.20, 0.04, 0.06},
           {0.46, 0.12, 0.06},
           {0.78, 0.32, 0.08},
           {0.96, 0.60, 0.20},
           {1.0, 0.86, 0.52},
           {1.0, 1.0, 0.92}});
  SetRamp(p, Ring, RingCount, {{0.02, 0.02, 0.04}, {0.26, 0.22, 0.24}, {0.58, 0.50, 0.42}, {0.90, 0.84, 0.70}});
  SetRamp(p, Teal, TealCount,
          {{0.0, 0.03, 0.05}, {0.02, 0.22, 0.30}, {0.10, 0.56, 0.62}, {0.56, 0.94, 0.92}, {1, 1, 1}});
  SetRamp(p, Grey, GreyCount, {{0.02, 0.02, 0.03}, {0.24, 0.24, 0.30}, {0.60, 0.60, 0.64}, {0.96, 0.96, 0.94}});
}

struct Vec {
  double x, y, z;
};
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Scale(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Unit(Vec a) { return Scale(a, 1 / std::sqrt(Dot(a, a))); }

// Screen x to the right, y down, z toward the viewer. The light comes from above, a little
// to the right: the shades then change mostly from row to row, and rows stay cheap.
const Vec Light = Unit({0.36, -0.80, 0.48});

// The painter's light for the shadows: the same sun, lower over the ring plane and
// further right, so that the ring's shadow crosses the lit globe and the globe's shadow
// cuts the ring, where the true light would hide both behind the planet.
const Vec ShadowLight = Unit({0.70, -0.45, 0.20});

constexpr double PlanetX = 124, PlanetY = 84, PlanetR = 58;
// The ring plane, seen a little from above and tilted: a circle there looks like an
// ellipse 0.28 as high as it is wide.
const Vec RingNormal = Unit({-0.09, -0.96, 0.27});
constexpr double RingInner = 1.32, RingOuter = 2.08;  // in planet radii

constexpr double MoonX = 266, MoonY = 40, MoonR = 17;

// Where a point of the ring plane lies in ring radii, or -1 off the plane's strip.
double RingRadius(Vec p) { return std::sqrt(Dot(p, p)) / PlanetR; }

// The ring's own pattern by radius: a faint inner lane, the broad bright one, the dark
// gap, the outer lane and a darker line in it. Lanes are wide enough to stay unbroken
// where the ellipse is at its thinnest.
double RingDensity(double r) {
  if (r < RingInner || r > RingOuter) return 0;
  if (r < 1.50) return 0.45;
  if (r < 1.70) return 1.0;
  if (r < 1.76) return 0.08;  // the gap
  return r > 1.92 && r < 1.97 ? 0.45 : 0.75;
}

// The ring point seen at screen (x, y), relative to the planet's centre.
Vec RingPoint(double x, double y) {
  double dx = x - PlanetX, dy = y - PlanetY;
  double z = -(RingNormal.x * dx + RingNormal.y * dy) / RingNormal.z;
  return {dx, dy, z};
}

bool InPlanetShadow(Vec p) {
  double along = Dot(p, ShadowLight);
  if (along > 0) return false;
  Vec off = Sub(p, Scale(ShadowLight, along));
  return Dot(off, off) < PlanetR * PlanetR;
}

// The planet's surface at a pixel: bands by latitude, wavy at their edges, and one storm.
double PlanetAlbedo(Vec n) {
  // Latitude against the ring plane's axis, and the sine of the longitude (sqrt, not
  // atan2: the drawing keeps to arithmetic every build rounds alike).
  double lat = Dot(n, Scale(RingNormal, -1));
  double lon = n.x / std::sqrt(n.x * n.x + n.z * n.z + 1e-12);
  // The bands as a painter set them, north to south: where each ends, its shade (0..1),
  // and how much and how fast its southern edge wavers, each edge its own.
  struct Band {
    double until, shade, waver, pace;
  };
  constexpr Band Bands[] = {{-0.78, 0.67, 0.010, 2}, {-0.55, 1.0, 0.030, 6},  {-0.41, 0.33, 0.015, 9},
                            {-0.22, 0.67, 0.045, 4}, {-0.12, 1.0, 0.020, 11}, {0.05, 0.0, 0.060, 3},
                            {0.16, 0.67, 0.025, 7},  {0.37, 0.33, 0.040, 5},  {0.52, 1.0, 0.012, 13},
                            {0.70, 0.67, 0.035, 3},  {2.00, 0.33, 0, 1}};
  double b = Bands[std::size(Bands) - 1].shade;
  for (size_t k = 0; k < std::size(Bands); ++k) {
    const Band& band = Bands[k];
    double edge = band.until + band.waver * (Noise1(lon * band.pace + static_cast<double>(k), 411) - 0.5) * 2;
    if (lat < edge) {
      b = band.shade;
      break;
    }
  }
  double albedo = 0.66 + 0.42 * b;
  // The storm: an oval a little south of the equator, a bright rim round a dark eye.
  double sx = (lon - 0.25) / 0.22, sy = (lat + 0.30) / 0.07;
  double s = sx * sx + sy * sy;
  if (s < 1) albedo = s < 0.35 ? 0.55 : 1.15;
  return albedo;
}

// Whether the planet at this surface point lies in the ring's shadow.
bool InRingShadow(Vec s) {
  double t = -Dot(RingNormal, s) / Dot(RingNormal, ShadowLight);
  if (t <= 0) return false;
  return RingDensity(RingRadius({s.x + ShadowLight.x * t, s.y + ShadowLight.y * t, s.z + ShadowLight.z * t})) > 0.3;
}

// How much of pixel (x, y) a disc covers, from 4 x 4 samples: the shade its edge pixels
// take, so that limbs are smoothed with the disc's own darker shades.
double DiscCover(int x, int y, double cx, double cy, double r) {
  int in = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      double dx = x + (sx + 0.5) / 4 - cx, dy = y + (sy + 0.5) / 4 - cy;
      in += dx * dx + dy * dy < r * r;
    }
  }
  return in / 16.0;
}

double PlanetLevel(int x, int y) {
  double dx = (x + 0.5 - PlanetX) / PlanetR, dy = (y + 0.5 - PlanetY) / PlanetR;
  double zz = 1 - dx * dx - dy * dy;
  Vec n{dx, dy, std::sqrt(std::max(zz, 0.0))};
  double lambert = Dot(n, Light);
  double lit = lambert > 0 ? std::sqrt(lambert * std::sqrt(lambert)) : 0;  // lambert^0.75
  if (InRingShadow(Scale(n, PlanetR))) lit *= 0.35;
  // The night side keeps a trace of its bands in the ring's reflected light.
  double level = (WarmCount - 1) * Clamp01(lit * PlanetAlbedo(n) * 0.92) + 1.6 * PlanetAlbedo(n) * (lambert < 0.1);
  return level;
}

// The ring at a pixel: its level on the ring ramp, or -1 where there is no ring; front is
// whether it passes in front of the planet.
double RingLevel(int x, int y, bool& front) {
  Vec p = RingPoint(x + 0.5, y + 0.5);
  double d = RingDensity(RingRadius(p));
  if (d <= 0) return -1;
  front = p.z > 0;
  double level = (RingCount - 1) * d * (0.35 + 0.65 * std::abs(Dot(RingNormal, Light)) * 1.6);
  if (InPlanetShadow(p)) level *= 0.22;
  return level;
}

// The moonscape's skyline: broad ridges, sharper crags, and two spires.
double Skyline(double x) {
  double h = 168 + 9 * Noise1(x / 41, 421) - 10 * Noise1(x / 13, 422) + 2 * Noise1(x / 6, 423);
  auto spire = [&](double cx, double width, double height) {
    double u = std::abs(x - cx) / width;
    if (u < 1) h -= height * (1 - u) * (1 - u);
  };
  spire(24, 18, 34);
  spire(292, 22, 26);
  return h;
}

// A crystal: a tall shard from (x, base) leaning by lean a pixel up, half-width w at its foot.
struct Crystal {
  double x, base, height, w, lean;
};
constexpr Crystal Crystals[] = {{48, 184, 30, 5, 0.12},   {58, 186, 18, 4, -0.20}, {40, 188, 14, 3, -0.30},
                                {236, 182, 36, 6, -0.10}, {250, 186, 20, 4, 0.25}, {226, 188, 12, 3, 0.35},
                                {150, 194, 12, 3, 0.10}};

// The crystal's facet at a pixel centre: 0 none, 1 the lit face (toward the light), 2 the
// shaded face; edge is how close the point is to the shard's outline, in pixels.
int CrystalFace(const Crystal& c, double px, double py, double& edge) {
  double up = c.base - py;
  if (up < 0 || up > c.height) return 0;
  double axis = c.x + c.lean * up;
  double half = c.w * (1 - up / c.height);
  double d = px - axis;
  if (std::abs(d) > half) return 0;
  edge = half - std::abs(d);
  return d > 0 ? 1 : 2;
}

// The cracks, each drawn as a run of its own: where it starts along the skyline, how far
// down it goes and which way it wanders.
struct Crack {
  double x, length, drift;
};
constexpr Crack Cracks[] = {{66, 14, 0.35}, {117, 22, -0.25}, {176, 9, 0.5}, {203, 17, 0.15}, {271, 26, -0.4}, {309, 11, 0.3}};

// Boulders lying on the plain: a lit top, the body, a shadow cast to the lower left.
struct Boulder {
  double x, y, rx, ry;
};
constexpr Boulder Boulders[] = {{88, 186, 9, 5}, {98, 190, 4, 2.5}, {171, 182, 6, 3.5}, {196, 193, 11, 5.5},
                                {281, 190, 7, 4}, {16, 194, 5, 3},  {131, 197, 5, 2.5}};

// Rock, lit from above: a bright lip along the skyline, softened by two shades under it,
// then level bands that darken toward the bottom, the cracks and the boulders.
int RockAt(int x, int y) {
  double below = y + 0.5 - Skyline(x + 0.5);
  double level = below < 1 ? 16 : (below < 2 ? 11 : (below < 4 ? 8 : std::min(6.0, 8 - std::floor((y - 150) / 8.0))));
  for (const Crack& c : Cracks) {
    double start = Skyline(c.x) + 3;
    double down = y + 0.5 - start;
    if (down < 0 || down > c.length) continue;
    double at = c.x + c.drift * down + 1.5 * (down > c.length / 2 ? -c.drift : c.drift) * (down / c.length);
    if (std::abs(x + 0.5 - at) < 0.6) level = 1;
    else if (x + 0.5 - at >= 0.6 && x + 0.5 - at < 1.6) level = std::min(level + 2, 9.0);  // its lit far edge
  }
  for (const Boulder& b : Boulders) {
    double dx = (x + 0.5 - b.x) / b.rx, dy = (y + 0.5 - b.y) / b.ry;
    double r = dx * dx + dy * dy;
    if (r < 1) {
      level = dy < -0.45 ? 12 : (dy < 0 ? 9 : (dx > 0.3 ? 6 : 4));
      if (r > 0.7 && dy > 0) level = 2;  // the underside, dark
    } else {
      double sx = (x + 0.5 - b.x + b.rx * 0.4) / (b.rx * 1.1), sy = (y + 0.5 - b.y - b.ry * 0.7) / (b.ry * 0.5);
      if (sx * sx + sy * sy < 1 && dy > 0) level = std::min(level, 2.0);  // its shadow
    }
  }
  return Cool + static_cast<int>(std::max(level, 1.0));
}

// The far ridge behind: one flat dark shade under a dim lip.
double FarSkyline(double x) { return 150 + 8 * Noise1(x / 29, 427) - 5 * Noise1(x / 9, 428); }

// A star on a corner of a coarse mosaic block would fill the whole block with its
// colour; stars keep off those corners.
bool CoarseBlockCorner(int x, int y) {
  constexpr int Blocks[][2] = {{161, 101}, {81, 51}, {41, 26}, {21, 13}, {11, 7}, {6, 4}};
  for (const auto& b : Blocks) {
    if (x % b[0] == 0 && y % b[1] == 0) return true;
  }
  return false;
}

// Space: near black at the top, deepening to violet above the skyline in flat bands; the
// shades are so close that a pixel artist would not spend a dither on them.
int SpaceAt(int y) { return Cool + static_cast<int>(4.8 * Smoothstep(45, 185, y)); }

// The moon's level on its ramp at a pixel, lit by the same light as the planet.
double MoonLevel(int x, int y) {
  double dx = (x + 0.5 - MoonX) / MoonR, dy = (y + 0.5 - MoonY) / MoonR;
  Vec n{dx, dy, std::sqrt(std::max(0.0, 1 - dx * dx - dy * dy))};
  double lit = std::max(0.0, Dot(n, Light));
  double albedo = 0.9;
  // Craters: a dark floor, the rim lit on the side away from the light.
  constexpr double Craters[][3] = {{-0.35, -0.20, 0.22}, {0.25, 0.30, 0.28}, {0.40, -0.40, 0.16}, {-0.10, 0.55, 0.14}};
  for (const auto& c : Craters) {
    double cx = dx - c[0], cy = dy - c[1];
    double r = std::sqrt(cx * cx + cy * cy) / c[2];
    if (r < 0.75)
      albedo = 0.62;
    else if (r < 1.0)
      albedo = (cx * Light.x + cy * Light.y) < 0 ? 1.15 : 0.7;
  }
  return (GreyCount - 1) * Clamp01(lit * albedo) + 0.6;
}

void Stars(Picture& p) {
  for (int i = 0; i < 70; ++i) {
    int x = static_cast<int>(Hash01(i, 1, 431) * 320);
    int y = static_cast<int>(Hash01(i, 2, 431) * Hash01(i, 3, 431) * 150);
    if (PixelAt(p, x, y) > Cool + 3) continue;  // only on open space
    double dx = x - PlanetX, dy = y - PlanetY;
    if (dx * dx + dy * dy < (PlanetR + 6) * (PlanetR + 6)) continue;
    bool bright = Hash01(i, 5, 431) > 0.86;
    if (CoarseBlockCorner(x, y)) continue;
    if (bright) {
      bool clear = true;
      for (int k = -2; k <= 2; ++k) clear = clear && !CoarseBlockCorner(x + k, y) && !CoarseBlockCorner(x, y + k);
      if (!clear) continue;
      // A hand-set sparkle: white heart, two shades fading along each arm.
      Plot(p, x, y, Cool + CoolCount - 1);
      for (int k : {-1, 1}) {
        Plot(p, x + k, y, Cool + 22);
        Plot(p, x, y + k, Cool + 22);
        Plot(p, x + 2 * k, y, Cool + 12);
        Plot(p, x, y + 2 * k, Cool + 12);
      }
    } else {
      Plot(p, x, y, Cool + 10 + static_cast<int>(Hash01(i, 4, 431) * 14));
    }
  }
}

// The artist's tag in the bottom right corner, which every step of the mosaic and the
// hold after it leave in view: "QND 95" in letters three pixels wide, dim on the rock.
void Signature(Picture& p) {
  constexpr const char* Glyphs[][5] = {
      {"###", "#.#", "#.#", "##.", ".##"},  // Q
      {"#.#", "###", "###", "###", "#.#"},  // N
      {"##.", "#.#", "#.#", "#.#", "##."},  // D
      {"...", "...", "...", "...", "..."},  // a space
      {"###", "#.#", "###", "..#", "##."},  // 9
      {"###", "#..", "##.", "..#", "##."},  // 5
  };
  constexpr int Left = 294, Top = 192;
  for (int g = 0; g < 6; ++g) {
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 3; ++c) {
        if (Glyphs[g][r][c] == '#') Plot(p, Left + 4 * g + c, Top + r, Cool + 12);
      }
    }
  }
}

}  // namespace

Picture MakeMosaicPicture() {
  Picture p;
  SetMosaicPalette(p);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      int v = SpaceAt(y);
      // The planet's haze: a thin teal glow round the lit limb.
      double dx = x + 0.5 - PlanetX, dy = y + 0.5 - PlanetY;
      double r = std::sqrt(dx * dx + dy * dy);
      if (r >= PlanetR && r < PlanetR + 5) {
        double toward = (dx * Light.x + dy * Light.y) / r;
        double glow = Clamp01(toward) * (1 - (r - PlanetR) / 5);
        if (glow > 0.08) v = CheckeredLevel(1 + 9 * glow, Teal, TealCount, x, y, 0.5);
      }
      double moon_cover = DiscCover(x, y, MoonX, MoonY, MoonR);
      if (moon_cover > 0) {
        // Checkered on the dark half only, toward the terminator.
        double moon = MoonLevel(x, y);
        v = CheckeredLevel(moon * moon_cover, Grey, GreyCount, x, y, moon < 5 ? 0.4 : 0);
      }
      bool front = false;
      double ring = RingLevel(x, y, front);
      double cover = DiscCover(x, y, PlanetX, PlanetY, PlanetR);
      if (ring >= 0 && !front) v = CheckeredLevel(ring, Ring, RingCount, x, y, 0.3);
      if (cover > 0) {
        // Dithered only near the terminator, where the ramp's dark end bands most.
        double level = PlanetLevel(x, y) * (cover < 1 ? cover : 1);
        // Away from it the disc takes every other shade of the ramp, in broad bands.
        if (level >= 7) level = 2 * std::round(level / 2);
        int planet = CheckeredLevel(level, Warm, WarmCount, x, y, level < 7 && level > 1 ? 0.4 : 0);
        if (cover >= 1 || planet > Warm + 1 || v <= Cool + 1) v = planet;
      }
      if (ring >= 0 && front) v = CheckeredLevel(ring, Ring, RingCount, x, y, 0.3);
      Plot(p, x, y, v);
    }
  }
  Stars(p);
  for (int y = 120; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      double far = y + 0.5 - FarSkyline(x + 0.5);
      if (far >= 0) Plot(p, x, y, Cool + (far < 1 ? 7 : (far < 2 ? 5 : 3)));
      if (y + 0.5 >= Skyline(x + 0.5)) Plot(p, x, y, RockAt(x, y));
    }
  }
  for (const Crystal& c : Crystals) {
    for (int y = static_cast<int>(c.base - c.height) - 1; y <= static_cast<int>(c.base); ++y) {
      for (int x = static_cast<int>(c.x - c.w - 8); x <= static_cast<int>(c.x + c.w + 8); ++x) {
        double edge = 0;
        int face = CrystalFace(c, x + 0.5, y + 0.5, edge);
        if (face == 0) continue;
        double up = (c.base - y) / c.height;
        double level = face == 1 ? 9 + 5 * up : 3 + 2 * up;
        if (edge < 0.7) level = face == 1 ? level - 3 : level + 1;                      // the outline, softened
        if (face == 1 && edge < 1.5 && edge >= 0.7 && up > 0.5) level = TealCount - 1;  // the glint
        Plot(p, x, y, CheckeredLevel(level, Teal, TealCount, x, y, 0.3));
      }
    }
  }
  Signature(p);
  return p;
}
