// The show's three files and what the show, the data tool, the fuzz targets and the
// tests must agree on about them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* PictureArchiveName = "data.dat";
constexpr const char* ViewerTextName = "introtxt.txt";
constexpr const char* ModuleName = "lumbo(c).s3m";

// data.dat: a picture record at each of these byte offsets, no header, no directory.
constexpr uint32_t MosaicPictureOffset = 0;
constexpr uint32_t LogoPictureOffset = 13936;
constexpr uint32_t TitleBarsPictureOffset = 17190;
constexpr uint32_t FontPictureOffset = 26946;
constexpr uint32_t DisplacePictureOffset = 31458;

// The logo: the top-left corner of its picture; colour 0 is transparent.
constexpr int LogoWidth = 96;
constexpr int LogoHeight = 31;

// Text ink re-maps the page value v under it to InkOf(v): the palettes pair each
// background index with a brighter one there.
constexpr uint8_t InkOf(uint8_t v) { return static_cast<uint8_t>(2 * v + 16); }

// introtxt.txt: fixed lines of 31 characters, the quote mark, CR LF. The viewer reads at
// most TextBufferSize bytes and clears the first ViewerClearedBytes of its buffer first.
constexpr int ViewerLineChars = 31;
constexpr int ViewerLineBytes = 34;
constexpr uint8_t ViewerLineMarker = 0x27;
constexpr int ViewerClearedBytes = 32001;  // offsets 0..32000
constexpr int TextBufferSize = 50000;

// The viewer's lines in a text whose first `size` bytes are `text`: the quote marks among
// the first TextBufferSize of them, counted in 16 bits as the show counts (32768 marks
// wrap to -32768, and such a text scrolls nowhere).
constexpr int16_t ViewerLineCount(const uint8_t* text, size_t size) {
  int16_t lines = 0;
  for (size_t i = 0; i < size && i < static_cast<size_t>(TextBufferSize); ++i) {
    if (text[i] == ViewerLineMarker) lines = static_cast<int16_t>(lines + 1);
  }
  return lines;
}
