// The palette of the text page: the backdrop, the bars, and a light tint of each of
// their entries where the text ink puts it (2v + 16).
#include <algorithm>

#include "tools/data/art.h"
#include "tools/data/pictures.h"

namespace {

// Warm white: the ink reads as lamplight over the cool night of the backdrop.
constexpr Rgb InkWhite{1.0, 0.96, 0.86};
constexpr double InkStrength = 0.78;

}  // namespace

void SetTextPalette(Picture& picture) {
  picture.palette.fill(0);
  SetRamp(picture, NightRampFirst, NightRampCount,
          {{0.015, 0.02, 0.06}, {0.05, 0.05, 0.15}, {0.12, 0.10, 0.27}, {0.25, 0.19, 0.40}});
  SetRamp(picture, GlowRampFirst, GlowRampCount,
          {{0.16, 0.16, 0.32}, {0.28, 0.30, 0.44}, {0.44, 0.47, 0.58}});
  // The metal stops short of white so that even its highlights have a lighter tint.
  SetRamp(picture, MetalRampFirst, MetalRampCount,
          {{0.03, 0.03, 0.07}, {0.16, 0.15, 0.26}, {0.36, 0.34, 0.48}, {0.56, 0.54, 0.66},
           {0.70, 0.68, 0.78}});
  for (int v = NightRampFirst; v < MetalRampFirst + MetalRampCount; ++v) {
    Rgb base = ColourOf(picture, v);
    Rgb ink = Mix(base, InkWhite, InkStrength);
    SetColour(picture, InkIndexOf(v), {std::max(ink.r, base.r), std::max(ink.g, base.g), std::max(ink.b, base.b)});
  }
  // Pixel (0, 0) of the backdrop may stay 0 through the displacement; the bar covers it.
  SetColour(picture, InkIndexOf(0), Mix({0, 0, 0}, InkWhite, InkStrength));
  SetColour(picture, FontInkIndex, {1, 1, 1});
}
