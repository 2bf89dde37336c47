// How well the viewer's text reads over its background, and how bright the backdrop is:
// measured on the data files the show loads, so every new picture or text is held to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a page must reach: every ink pixel, and all but one in a hundred.
constexpr double LegibleLeastRatio = 3.0;
constexpr double LegibleTypicalRatio = 4.5;
// The backdrop's mean grey (0..255) below which it looks unlit.
constexpr double LitBackdropMeanGrey = 43.0;

// One viewer page, lines TopLine to TopLine + 13. The ratio is WCAG's contrast between
// an ink pixel's colour and the mean relative luminance of the 11x11 background pixels
// around it (those on the screen).
struct PageLegibility {
  int top_line = 0;
  size_t ink_pixels = 0;
  double least_ratio = 0;    // the lowest ratio of any ink pixel
  double typical_ratio = 0;  // the ratio that 99 % of the ink pixels reach
};

struct LegibilityReport {
  std::vector<PageLegibility> pages;  // every TopLine the viewer can show
  double pooled_typical_ratio = 0;    // the ratio 99 % of the ink pixels of all pages reach
  double mean_grey = 0;               // 0.299 R + 0.587 G + 0.114 B over the settled, mirrored backdrop
  int ink_left = -1, ink_right = -1;  // the outermost columns any page inks; -1 for none
  std::string error;                  // a record that does not decode
};

// The background is what the title bars scene leaves (the mirrored backdrop between the
// two bars), seen through the font picture's palette as the viewer shows it.
LegibilityReport MeasureLegibility(const std::vector<uint8_t>& archive, const std::vector<uint8_t>& text);

// The relative luminance (0..1) of an 8-bit sRGB colour, and WCAG's ratio of two.
double RelativeLuminance(int r, int g, int b);
double ContrastRatio(double luminance_a, double luminance_b);

// A page of 320x200 indices through a 6-bit palette: per ink pixel (where frame and
// background differ) the contrast ratio against the background around it.
std::vector<double> InkContrasts(const uint8_t* background, const uint8_t* frame, const uint8_t* palette);

// The report as the tool prints it, and whether every figure reaches its mark.
std::string FormatLegibility(const LegibilityReport& report, bool& legible);
