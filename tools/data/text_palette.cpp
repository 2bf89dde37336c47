// The palette of the text page: the backdrop, the bars, and a light tint of each of
// their entries where the text ink puts it (2v + 16).
#include "tools/data/art.h"
#include "tools/data/pictures.h"

namespace {

// Warm white: the ink reads as lamplight over the cool night of the backdrop.
constexpr Rgb InkWhite{1.0, 0.96, 0.86};
constexpr double InkStrength = 0.74;

}  // namespace

void SetTextPalette(Picture& picture) {
  picture.palette.fill(0);
  SetRamp(picture, NightRampFirst, NightRampCount,
          {{0.015, 0.02, 0.06}, {0.05, 0.05, 0.15}, {0.12, 0.10, 0.27}, {0.25, 0.19, 0.40}});
  SetRamp(picture, GlowRampFirst, GlowRampCount,
          {{0.16, 0.16, 0.32}, {0.30, 0.32, 0.46}, {0.52, 0.55, 0.64}});
  SetRamp(picture, MetalRampFirst, MetalRampCount,
          {{0.03, 0.03, 0.07}, {0.16, 0.15, 0.26}, {0.40, 0.38, 0.52}, {0.70, 0.68, 0.80},
           {0.95, 0.93, 0.98}});
  for (int v = NightRampFirst; v < MetalRampFirst + MetalRampCount; ++v) {
    SetColour(picture, InkIndexOf(v), Mix(ColourOf(picture, v), InkWhite, InkStrength));
  }
  // Pixel (0, 0) of the backdrop may stay 0 through the displacement; the bar covers it.
  SetColour(picture, InkIndexOf(0), Mix({0, 0, 0}, InkWhite, InkStrength));
  SetColour(picture, FontInkIndex, {1, 1, 1});
}
