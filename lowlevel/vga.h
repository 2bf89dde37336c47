// The display as the backends see it: what a VGA would scan out at each refresh.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "lowlevel/lowlevel.h"

enum class VideoMode : uint8_t { Text, Graphics };

constexpr int TextColumns = 80;
constexpr int TextRows = 25;
constexpr int TextCellWidth = 9;  // 8 glyph columns and the VGA's blank ninth
constexpr int TextCellHeight = 16;
constexpr int TextPixelWidth = TextColumns * TextCellWidth;  // 720
constexpr int TextPixelHeight = TextRows * TextCellHeight;   // 400

// One DAC entry: red, green, blue, each 0..63.
struct Rgb6 {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb6&) const = default;
};

// VGA display state. The 6-bit DAC is the only palette; there is no copy in memory elsewhere.
struct VgaState {
  VideoMode mode = VideoMode::Text;
  std::array<uint8_t, PageSize> screen{};               // graphics memory (segment A000h)
  std::array<Rgb6, 256> dac{};                          // the DAC's colour table
  std::array<uint16_t, TextColumns * TextRows> text{};  // char | attribute << 8
  int cursor_row = 0;
  int cursor_column = 0;
};

extern VgaState Vga;

// The DAC read back as port 3C9h gives it: red, green, blue of entry 0, then of entry 1, ...
constexpr int DacSize = 256 * 3;
std::array<uint8_t, DacSize> DacBytes();

// 6-bit DAC value to 8 bits, as the VGA's DAC drives the monitor.
constexpr uint8_t Dac6To8(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// Renders the text screen as 720x400 palette indices (through the attribute controller's
// mapping of the 16 text colours onto DAC entries).
void RenderTextScreen(const uint16_t* cells, uint8_t* out_720x400);

// The BIOS teletype: one line at the cursor in the normal colour, then a line break,
// scrolling at the bottom.
void WriteTextLine(std::string_view text);

// Resets every part of the display state to power-on (tests and the capture tool).
void ResetVga();

// 8x16 glyphs for codes 0..255; our own drawing.
extern const std::array<std::array<uint8_t, 16>, 256> TextFont;
