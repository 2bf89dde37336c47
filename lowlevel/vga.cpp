// The VGA: graphics memory, the 6-bit DAC, the two modes and the text console.
//
// 3C8h/3C9h: DAC write index and data, three 6-bit components per entry.
// Attribute controller in mode 3: text colours 0-5 -> DAC 0-5, 6 -> 20 (brown),
// 7 -> 7, 8-15 -> 56-63. Fading DAC entries 1..16 therefore fades light grey (7).
#include <cstring>

#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/vga.h"

VgaState Vga;
uint8_t* const Screen = Vga.screen.data();

namespace {

constexpr uint8_t TextColourToDac[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
constexpr uint8_t NormalAttribute = 0x07;  // light grey on black

void SetDac(int index, uint8_t r, uint8_t g, uint8_t b) { Vga.dac[static_cast<size_t>(index)] = {r, g, b}; }

// The EGA's 64 colours rgbRGB, as mode 3 loads them into DAC entries 0..63.
void LoadTextPalette() {
  Vga.dac.fill({});
  for (int i = 0; i < 64; ++i) {
    auto component = [i](int primary_bit, int secondary_bit) {
      return static_cast<uint8_t>(((i >> primary_bit) & 1) * 42 + ((i >> secondary_bit) & 1) * 21);
    };
    SetDac(i, component(2, 5), component(1, 4), component(0, 3));
  }
}

// Mode 13h's default: the 16 text colours, a grey ramp, then 9 blocks of 24 hues
// (3 intensities x 3 saturations), and 8 black entries.
void LoadGraphicsPalette() {
  Vga.dac.fill({});
  constexpr uint8_t cga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                                  {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                  {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) SetDac(i, cga[i][0], cga[i][1], cga[i][2]);
  constexpr uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) SetDac(16 + i, grey[i], grey[i], grey[i]);
  constexpr uint8_t levels[3][3][5] = {{{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
                                       {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
                                       {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}}};
  int index = 32;
  for (const auto& intensity : levels) {
    for (const auto& v : intensity) {
      // Around the colour wheel: blue, magenta, red, yellow, green, cyan, back to blue.
      for (int h = 0; h < 24; ++h) {
        int sector = h / 4, step = h % 4;
        uint8_t up = v[step], down = v[4 - step], hi = v[4], lo = v[0];
        uint8_t r = lo, g = lo, b = lo;
        // clang-format off
        switch (sector) {
          case 0: r = up; b = hi; break;
          case 1: r = hi; b = down; break;
          case 2: r = hi; g = up; break;
          case 3: r = down; g = hi; break;
          case 4: g = hi; b = up; break;
          default: g = down; b = hi; break;
        }
        // clang-format on
        SetDac(index++, r, g, b);
      }
    }
  }
}

void ClearTextScreen() {
  Vga.text.fill(static_cast<uint16_t>(' ' | NormalAttribute << 8));
  Vga.cursor_row = 0;
  Vga.cursor_column = 0;
}

void NewLine() {
  Vga.cursor_column = 0;
  if (++Vga.cursor_row < TextRows) return;
  std::memmove(Vga.text.data(), Vga.text.data() + TextColumns, sizeof(uint16_t) * TextColumns * (TextRows - 1));
  for (int c = 0; c < TextColumns; ++c) {
    Vga.text[static_cast<size_t>((TextRows - 1) * TextColumns + c)] = static_cast<uint16_t>(' ' | NormalAttribute << 8);
  }
  Vga.cursor_row = TextRows - 1;
}

}  // namespace

void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  // The DAC keeps six bits of each component.
  SetDac(index, red & 63, green & 63, blue & 63);
}

void EnterGraphicsMode() {
  Vga.mode = VideoMode::Graphics;
  Vga.screen.fill(0);
  LoadGraphicsPalette();
  platform::VideoModeChanged();
}

void EnterTextMode() {
  Vga.mode = VideoMode::Text;
  ClearTextScreen();
  LoadTextPalette();
  platform::VideoModeChanged();
}

void SetVideoMode(uint8_t mode) {
  if (mode == 0x13) {
    EnterGraphicsMode();
  } else {
    EnterTextMode();
  }
}

void WriteTextLine(std::string_view text) {
  for (char c : text) {
    if (Vga.cursor_column >= TextColumns) NewLine();
    Vga.text[static_cast<size_t>(Vga.cursor_row * TextColumns + Vga.cursor_column)] =
        static_cast<uint16_t>(static_cast<uint8_t>(c) | NormalAttribute << 8);
    ++Vga.cursor_column;
  }
  NewLine();
}

std::array<uint8_t, DacSize> DacBytes() {
  std::array<uint8_t, DacSize> bytes;
  for (size_t i = 0; i < Vga.dac.size(); ++i) {
    bytes[i * 3] = Vga.dac[i].red;
    bytes[i * 3 + 1] = Vga.dac[i].green;
    bytes[i * 3 + 2] = Vga.dac[i].blue;
  }
  return bytes;
}

void RenderTextScreen(const uint16_t* cells, uint8_t* out) {
  for (int row = 0; row < TextRows; ++row) {
    for (int column = 0; column < TextColumns; ++column) {
      uint16_t cell = cells[row * TextColumns + column];
      uint8_t code = static_cast<uint8_t>(cell & 0xFF);
      const auto& glyph = TextFont[code];
      // Line-graphics codes C0h..DFh repeat their eighth column into the ninth, so box
      // lines join up, as the VGA does in mode 3.
      bool line_graphics = code >= 0xC0 && code <= 0xDF;
      uint8_t attribute = static_cast<uint8_t>(cell >> 8);
      uint8_t fg = TextColourToDac[attribute & 15];
      uint8_t bg = TextColourToDac[(attribute >> 4) & 7];
      for (int y = 0; y < TextCellHeight; ++y) {
        const auto& bits = glyph[static_cast<size_t>(y)];
        uint8_t* line = out + (row * TextCellHeight + y) * TextPixelWidth + column * TextCellWidth;
        for (int x = 0; x < 8; ++x) line[x] = (bits & (0x80 >> x)) ? fg : bg;
        line[8] = (line_graphics && (bits & 1)) ? fg : bg;
      }
    }
  }
}

void ResetVga() {
  Vga.mode = VideoMode::Text;
  Vga.screen.fill(0);
  ClearTextScreen();
  LoadTextPalette();
}
