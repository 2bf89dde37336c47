// Pictures of the display as PNG files: the raw frame (palette indices with the DAC as the
// palette) and a picture as the window presents it. The window's F12 and the tools write
// through here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lowlevel/present.h"
#include "lowlevel/result.h"

// An 8-bit palette PNG with all 256 entries, the 6-bit DAC expanded as the VGA drives the
// monitor. compression_level is zlib's, 0 to 9; -1 is zlib's default (6). With
// `exclusive` an existing file is an error, never overwritten.
Status WritePalettePng(const std::filesystem::path& path, const uint8_t* pixels, int width, int height,
                            const uint8_t* dac, int compression_level = -1, bool exclusive = false);

// An RGB PNG of 0xFFRRGGBB pixels, rows `pitch` pixels apart.
Status WriteRgbPng(const std::filesystem::path& path, const uint32_t* pixels, int width, int height, int pitch,
                        int compression_level = -1, bool exclusive = false);

// The user's pictures folder as xdg-user-dir gives it: XDG_PICTURES_DIR from the text of
// user-dirs.dirs ("$HOME/..." or an absolute path), else from the environment's value,
// else the home folder; empty when that is not an absolute path either.
std::filesystem::path XdgPicturesFolder(std::string_view user_dirs_text, const char* environment_value,
                                        const char* home);
// The same from this user's ${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs and environment.
std::filesystem::path UserPicturesFolder();

// The two files of a screenshot taken at `when` (local time, seconds since the epoch).
struct ScreenshotNames {
  std::string shown;  // "screenshot-YYYY-MM-DD-HHMMSS.png": as the window shows it
  std::string raw;    // "screenshot-YYYY-MM-DD-HHMMSS-raw.png": the frame itself
};
ScreenshotNames ScreenshotNamesAt(int64_t when, int attempt = 0);

// A screenshot as F12 takes it: a copy of the frame on show, and the size and look of the
// window's picture, so that the files can be written while the show goes on.
struct ScreenshotRequest {
  std::filesystem::path folder;
  int64_t when = 0;  // seconds since the epoch: the files' names
  std::vector<uint8_t> indices;
  int width = 0, height = 0;
  std::vector<uint8_t> dac;  // 256 x red, green, blue, 0..63
  PresentOptions look;
  int shown_width = 0, shown_height = 0;  // the window's picture; 0 when it has none
};

// Writes the frame, then the picture as shown, under names not yet taken; a file that
// cannot be finished is removed. Returns the one line for stderr, which names exactly the
// files that exist.
std::string WriteScreenshot(const ScreenshotRequest& request);
