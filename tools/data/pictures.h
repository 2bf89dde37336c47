// The show's five pictures, drawn procedurally; the same bytes on every build.
#pragma once

#include <array>

#include "assets/show_files.h"
#include "tools/data/encoder.h"

Picture MakeMosaicPicture();
Picture MakeLogoPicture();
constexpr int LogoOutlineIndex = 40;  // the logo's outline, a deep violet, nearly black
Picture MakeTitleBarsPicture();
Picture MakeFontPicture();
Picture MakeDisplacePicture();

// In archive order: mosaic, logo, title bars, font, displacement.
std::array<Picture, 5> MakeShowPictures();

// One palette serves the title bars, the font and the displacement picture: the Screen
// keeps the backdrop's indices while the bars' and then the font's palette are loaded.
// The backdrop and the bars use indices 52..119 only, so that text ink, which turns
// index v into 2v + 16, always lands on 120..254, where each entry is a light tint of v.
constexpr int SkyRampFirst = 52;  // the backdrop's night sky and its northern lights
constexpr int SkyRampCount = 24;
constexpr int SnowRampFirst = 76;  // snow, fells, pines and stars
constexpr int SnowRampCount = 16;
constexpr int WarmRampFirst = 92;  // the cabin's wood and its lamplight
constexpr int WarmRampCount = 12;
constexpr int MetalRampFirst = 104;  // the title bars
constexpr int MetalRampCount = 16;
constexpr int FontInkIndex = 255;  // the glyphs' own value in the font picture
constexpr int InkIndexOf(int v) { return (2 * v + 16) & 255; }
void SetTextPalette(Picture& picture);
