// The palette of the text page: the backdrop, the bars, and a light tint of each of
// their entries where the text ink puts it (2v + 16).
#include <algorithm>

#include "tools/data/art.h"
#include "tools/data/pictures.h"

namespace {

// Warm white: the ink reads as lamplight over the cool night of the backdrop. Strong,
// because the backdrop under the text reaches mid greys.
constexpr Rgb InkWhite{1.0, 0.97, 0.90};
constexpr double InkStrength = 0.9;

}  // namespace

void SetTextPalette(Picture& picture) {
  picture.palette.fill(0);
  // Deep night blue, through teal, to the green and white of the aurora's lower edge.
  SetRamp(picture, SkyRampFirst, SkyRampCount,
          {{0.01, 0.015, 0.06},
           {0.02, 0.05, 0.13},
           {0.04, 0.14, 0.22},
           {0.10, 0.40, 0.36},
           {0.30, 0.78, 0.52},
           {0.72, 1.0, 0.78},
           {0.96, 1.0, 0.94}});
  SetRamp(picture, SnowRampFirst, SnowRampCount,
          {{0.0, 0.0, 0.03}, {0.04, 0.06, 0.13}, {0.14, 0.19, 0.30}, {0.32, 0.40, 0.54}, {0.95, 0.98, 1.0}});
  SetRamp(picture, WarmRampFirst, WarmRampCount,
          {{0.03, 0.015, 0.02},
           {0.16, 0.07, 0.05},
           {0.40, 0.17, 0.06},
           {0.85, 0.45, 0.12},
           {1.0, 0.78, 0.38},
           {1.0, 0.97, 0.85}});
  // The metal stops short of white so that even its highlights have a lighter tint.
  SetRamp(picture, MetalRampFirst, MetalRampCount,
          {{0.03, 0.03, 0.07}, {0.16, 0.15, 0.26}, {0.36, 0.34, 0.48}, {0.56, 0.54, 0.66}, {0.70, 0.68, 0.78}});
  for (int v = SkyRampFirst; v < MetalRampFirst + MetalRampCount; ++v) {
    Rgb base = ColourOf(picture, v);
    Rgb ink = Mix(base, InkWhite, InkStrength);
    SetColour(picture, InkIndexOf(v), {std::max(ink.r, base.r), std::max(ink.g, base.g), std::max(ink.b, base.b)});
  }
  // Pixel (0, 0) of the backdrop may stay 0 through the displacement; the bar covers it.
  SetColour(picture, InkIndexOf(0), Mix({0, 0, 0}, InkWhite, InkStrength));
  SetColour(picture, FontInkIndex, {1, 1, 1});
}
