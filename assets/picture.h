// The picture archive: five run-length coded 320x200 pictures, each with its palette,
// at fixed byte offsets of data.dat.
#pragma once

#include <cstdint>

#include "assets/show_files.h"
#include "lowlevel/lowlevel.h"

// Decodes the record at `offset` of data.dat into page and loads its palette into the DAC
// entry by entry. Every failure ends the program with the run-time error report.
void LoadPicture(uint32_t offset, uint8_t* page);

enum class DecodeEnd { Complete, Truncated };

// The record decoder shared by LoadPicture and the archive tool. read_byte() returns the
// next byte of the record or -1 when there is none; set_entry(index, r, g, b) receives
// the palette. Effects made before a failed read stay, as they do on the PC.
//   Items: a literal pixel; short-run marker, n, v; long-run marker, h, l, v (n = h*255 + l).
//   A run writes v at p..p+n (nothing when the end wraps past 65535) and leaves p at
//   p+n-1; both markers are tested on the same byte; the stream ends once p >= 63999.
template <class ReadByte, class SetEntry>
DecodeEnd DecodePictureRecord(ReadByte&& read_byte, uint8_t* page, SetEntry&& set_entry) {
  int short_marker = read_byte();
  if (short_marker < 0) return DecodeEnd::Truncated;
  int long_marker = read_byte();
  if (long_marker < 0) return DecodeEnd::Truncated;

  uint16_t p = 0;
  auto run = [&](unsigned n, uint8_t v) {
    uint16_t end = static_cast<uint16_t>(p + n);
    if (end >= p) {
      // Positions past the page's last pixel are dropped.
      unsigned last = end < PageSize ? end : PageSize - 1u;
      for (unsigned q = p; q <= last; ++q) page[q] = v;
    }
    p = static_cast<uint16_t>(p + n - 1);
  };
  do {
    int b = read_byte();
    if (b < 0) return DecodeEnd::Truncated;
    if (b == short_marker) {
      int n = read_byte();
      if (n < 0) return DecodeEnd::Truncated;
      int v = read_byte();
      if (v < 0) return DecodeEnd::Truncated;
      run(static_cast<unsigned>(n), static_cast<uint8_t>(v));
    }
    if (b == long_marker) {
      int h = read_byte();
      if (h < 0) return DecodeEnd::Truncated;
      int l = read_byte();
      if (l < 0) return DecodeEnd::Truncated;
      int v = read_byte();
      if (v < 0) return DecodeEnd::Truncated;
      run(static_cast<unsigned>(h * 255 + l), static_cast<uint8_t>(v));
    }
    if (b != short_marker && b != long_marker) {
      page[p] = static_cast<uint8_t>(b);  // p < 63999 here, so always inside the page
      p = static_cast<uint16_t>(p + 1);
    }
  } while (p < 63999);

  for (int index = 0; index < 256; ++index) {
    int rgb[3];
    for (int& c : rgb) {
      c = read_byte();
      if (c < 0) return DecodeEnd::Truncated;
    }
    set_entry(static_cast<uint8_t>(index), static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
              static_cast<uint8_t>(rgb[2]));
  }
  return DecodeEnd::Complete;
}
