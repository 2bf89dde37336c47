// The desktop icons, drawn from the show's own logo picture.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The sizes written, in pixels (square), as the hicolor theme's folders name them.
constexpr std::array<int, 7> IconSizes = {16, 24, 32, 48, 64, 128, 256};

// One icon as RGBA bytes, size * size * 4: the logo's lit part scaled onto a dark rounded
// plate, transparent outside the plate.
std::vector<uint8_t> MakeIcon(int size);

// Writes OUTDIR/hicolor/NxN/apps/NAME.png for every size. Returns "" or the failure.
std::string WriteIcons(const std::filesystem::path& out_dir, const std::string& name);
