// The logo: "LUMBO" in chrome letters of gold, bevelled and outlined, 96x31 in the
// top-left corner, the rest 0. Each letter mirrors a bright sky above a dark horizon just
// below its middle and the glowing ground under it; its upper and left edges catch the
// light, its lower and right edges fall into shade, and the stair-steps of the outline
// are smoothed by a pixel of a middle shade, as a logo artist set them by hand. Its scene draws it over and over at random sizes about the middle
// of the rectangle, fading the trail by lowering indices and blurring it by averaging
// them, so the palette is one ramp by index from black: a lowered or averaged index is
// a darker, cooler glow of the same logo. The letters stand highest in the middle and
// lowest at the ends, and the ends run out into thin streaks of light along the middle
// row: what lies on a line through the middle only slides along that line as the logo
// grows and shrinks, so the trail at the sides reads as streaks, not as copies of a
// letter's edge.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "assets/show_files.h"
#include "tools/data/art.h"
#include "tools/data/pictures.h"

namespace {

constexpr int MiddleRow = 15;  // the row the logo grows and shrinks about
constexpr int Stroke = 4;
constexpr int LogoStepIndex = 160;  // between the outline and the chrome

struct Box {
  double x0, y0, x1, y1, radius;
};

bool Inside(const Box& b, double x, double y) {
  if (x < b.x0 || x > b.x1 || y < b.y0 || y > b.y1) return false;
  double cx = std::clamp(x, b.x0 + b.radius, b.x1 - b.radius);
  double cy = std::clamp(y, b.y0 + b.radius, b.y1 - b.radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= b.radius * b.radius;
}

double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
  double vx = bx - ax, vy = by - ay;
  double t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  double dx = x - (ax + t * vx), dy = y - (ay + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

// Letter shapes in local coordinates: x from 0 to the letter's width, y from 0 to h.
bool LetterL(double x, double y, double h) {
  return x >= 0 && x < 10 && y >= 0 && y < h && (x < Stroke || y >= h - Stroke);
}

bool LetterU(double x, double y, double h) {
  return Inside({0, -8, 13, h, 6}, x, y) && !Inside({Stroke, -8, 13 - Stroke, h - Stroke, 2}, x, y) && y >= 0;
}

bool LetterM(double x, double y, double h) {
  if (x < 0 || x >= 17 || y < 0 || y >= h) return false;
  if (x < Stroke || x >= 17 - Stroke) return true;
  double d = std::min(SegmentDistance(x, y, 2, 1.5, 8.5, h * 0.58), SegmentDistance(x, y, 15, 1.5, 8.5, h * 0.58));
  return d < 2.3;
}

bool LetterB(double x, double y, double h) {
  double middle = h * 0.47;
  bool outer = Inside({-6, 0, 12, middle + 1, 4.5}, x, y) || Inside({-6, middle - 1, 13, h, 5}, x, y);
  bool hole = Inside({Stroke, Stroke, 12 - Stroke, middle - 1.5, 1.2}, x, y) ||
              Inside({Stroke, middle + 2, 13 - Stroke, h - Stroke, 1.5}, x, y);
  return x >= 0 && outer && !hole;
}

bool LetterO(double x, double y, double h) {
  return Inside({0, 0, 13, h, 6}, x, y) && !Inside({Stroke, Stroke, 13 - Stroke, h - Stroke, 2.5}, x, y);
}

struct Letter {
  bool (*shape)(double, double, double);
  int left, top, bottom;  // rows top .. bottom - 1
};

// Highest in the middle, the M over rows 1-29, and short at the ends, rows 8-22, so that
// what the end letters leave beside the logo is short and dim.
constexpr Letter Letters[] = {
    {LetterL, 10, 8, 23}, {LetterU, 23, 4, 27}, {LetterM, 39, 1, 30}, {LetterB, 59, 4, 27}, {LetterO, 74, 8, 23}};

const Letter* LetterAt(int x, int y) {
  for (const Letter& letter : Letters) {
    if (y < letter.top || y >= letter.bottom) continue;
    if (letter.shape(x - letter.left + 0.5, y - letter.top + 0.5, letter.bottom - letter.top)) return &letter;
  }
  return nullptr;
}

bool InLetters(int x, int y) { return LetterAt(x, y) != nullptr; }

// The streaks: from the outer letters out to the edges, thinning toward the tips.
int StreakIndex(int x, int y) {
  double reach;  // 0 at the tip, 1 where the streak leaves the letter
  if (x <= 8)
    reach = x / 8.0;
  else if (x >= 88)
    reach = (95 - x) / 7.0;
  else
    return 0;
  int dy = std::abs(y - MiddleRow);
  double half = 0.5 + 1.2 * reach;
  if (dy > half) return 0;
  return static_cast<int>(std::lround(196 + 36 * reach - 12 * dy));
}

// The chrome: by the height within its letter, the sky's reflection from white-gold down
// to gold, a dark orange horizon, then the ground's glow rising again; the end letters
// shine less, so that what their edges leave in the trail is dim. The bevel: a lit upper
// and left edge, a shaded lower and right one.
int BodyIndex(int x, int y) {
  const Letter& letter = *LetterAt(x, y);
  double v = (y + 0.5 - letter.top) / (letter.bottom - letter.top);
  double chrome;
  if (v < 0.44)
    chrome = 255 - 22 * v / 0.44;
  else if (v < 0.56)
    chrome = 210;
  else
    chrome = 222 + 22 * (v - 0.56) / 0.44;
  double side = std::abs(x - 47.5) / 40.0;
  double side2 = side * side, side8 = side2 * side2 * side2 * side2;  // the outermost strokes dimmest
  int light = static_cast<int>(std::lround(chrome - 30 * side2 - 36 * side8));
  if (!InLetters(x, y - 1) || !InLetters(x - 1, y)) return std::min(255, light + 14);
  if (!InLetters(x, y + 1) || !InLetters(x + 1, y)) return light - 26;
  return light;
}

// Outline and shadow: one pixel all round, one more below and to the right.
bool InOutline(int x, int y) {
  for (int dy = -1; dy <= 2; ++dy)
    for (int dx = -1; dx <= 2; ++dx)
      if ((dx <= 1 && dy <= 1) || (dx >= 0 && dy >= 0)) {
        if (InLetters(x - dx, y - dy)) return true;
      }
  return false;
}

// Where the outline steps diagonally (a letter pixel beside it on two sides at a corner),
// a middle shade between the outline and the chrome rounds the step.
bool SmoothsAStep(int x, int y) {
  if (!InOutline(x, y)) return false;
  auto lit = [](int px, int py) { return InLetters(px, py); };
  int sides = lit(x - 1, y) + lit(x + 1, y) + lit(x, y - 1) + lit(x, y + 1);
  bool corner = (lit(x - 1, y) && lit(x, y - 1)) || (lit(x + 1, y) && lit(x, y - 1)) ||
                (lit(x - 1, y) && lit(x, y + 1)) || (lit(x + 1, y) && lit(x, y + 1));
  return sides == 2 && corner;
}

}  // namespace

Picture MakeLogoPicture() {
  Picture p;
  // Steep at the top, where the letters are: a trail a few frames old is already a shade
  // darker and redder than the letters drawn over it.
  struct Stop {
    int index;
    Rgb colour;
  };
  constexpr Stop Stops[] = {
      {0, {0, 0, 0}},           {100, {0.06, 0.02, 0.20}}, {150, {0.35, 0.06, 0.45}}, {185, {0.75, 0.14, 0.38}},
      {210, {1.0, 0.45, 0.12}}, {232, {1.0, 0.75, 0.25}},  {255, {1.0, 1.0, 0.90}}};
  for (size_t k = 0; k + 1 < std::size(Stops); ++k) {
    SetRamp(p, Stops[k].index, Stops[k + 1].index - Stops[k].index + 1, {Stops[k].colour, Stops[k + 1].colour});
  }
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
      if (InLetters(x, y)) {
        Plot(p, x, y, BodyIndex(x, y));
        continue;
      }
      // One pixel of outline all round, and one more below and to the right as a shadow:
      // each new frame covers the bright trail under its edges, so the letters stay clear.
      if (SmoothsAStep(x, y)) {
        Plot(p, x, y, LogoStepIndex);
        continue;
      }
      if (InOutline(x, y)) {
        Plot(p, x, y, LogoOutlineIndex);
        continue;
      }
      int streak = StreakIndex(x, y);
      if (streak > 0) Plot(p, x, y, streak);
    }
  }
  return p;
}
