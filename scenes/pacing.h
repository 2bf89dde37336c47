// How long the unpaced scenes hold each frame, in display refreshes. Their frames take
// microseconds today; these make them look as they did on a period PC. The song still
// decides when the logo and the mosaic end.
#pragma once

constexpr int LogoFrameRefreshes = 2;      // about 35 logo frames a second
constexpr int MosaicStepRefreshes = 8;     // each mosaic step held for 8 refreshes
constexpr int DisplaceFrameRefreshes = 5;  // the twenty frames take about 1.4 s
