// Indexed 320x200 PNG files for the archive tool, through libpng.
#pragma once

#include <filesystem>
#include <string>

#include "tools/data/encoder.h"
#include "lowlevel/result.h"

// 8-bit DAC value from a PNG palette's 8-bit value, nearest; the inverse of Dac6To8.
uint8_t Dac8To6(uint8_t v);

// Reads a 320x200 palette PNG (bit depth 1 to 8), the palette scaled to six bits and
// missing entries black; or what is wrong with the file.
Result<Picture> ReadIndexedPng(const std::filesystem::path& path);

// Writes picture as an 8-bit palette PNG with all 256 entries.
Status WriteIndexedPng(const std::filesystem::path& path, const Picture& picture);

// The same for any size of indexed image (previews); pixels has width * height bytes.
// compression_level is zlib's, 0 to 9; -1 is zlib's default (6).
Status WriteIndexedPng(const std::filesystem::path& path, const uint8_t* pixels, int width, int height,
                       const uint8_t* palette, int compression_level = -1);
