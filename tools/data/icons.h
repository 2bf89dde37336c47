// The desktop icons, drawn from the show's own logo picture.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The sizes written, in pixels (square), as the hicolor theme's folders name them.
constexpr std::array<int, 7> IconSizes = {16, 24, 32, 48, 64, 128, 256};

// The smallest size that shows the whole logo; smaller ones show a simplified mark.
constexpr int SmallestWholeLogoIcon = 32;

// One icon as RGBA bytes, size * size * 4, on a dark rounded plate, transparent outside
// it: the logo's lit part scaled onto the plate, or below SmallestWholeLogoIcon the logo's
// first letter drawn on the pixel grid in its colours.
std::vector<uint8_t> MakeIcon(int size);

// The size built into the program for its window.
constexpr int WindowIconPixels = 64;

// A C++ source defining lowlevel/window_icon.h's icon: MakeIcon(WindowIconPixels).
std::string WindowIconSource();

// Writes OUTDIR/hicolor/NxN/apps/NAME.png for every size. Returns "" or the failure.
std::string WriteIcons(const std::filesystem::path& out_dir, const std::string& name);
