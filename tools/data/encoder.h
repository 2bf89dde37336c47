// The picture record writer: the exact inverse of DecodePictureRecord.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/picture.h"

constexpr int PicturePixels = 64000;
constexpr int PaletteBytes = 768;

// A 320x200 page of palette indices and its 256 six-bit red, green, blue entries.
struct Picture {
  std::array<uint8_t, PicturePixels> page{};
  std::array<uint8_t, PaletteBytes> palette{};
};

struct RecordMarkers {
  uint8_t short_marker = 0;
  uint8_t long_marker = 0;
};

// The record for picture with the given markers, which must differ.
std::vector<uint8_t> EncodeRecordWithMarkers(const Picture& picture, RecordMarkers markers);

// The two markers that give the smallest record.
RecordMarkers ChooseMarkers(const Picture& picture);

// The smallest record for picture.
std::vector<uint8_t> EncodePictureRecord(const Picture& picture);

// A record decoded from bytes with the show's own decoder, onto a page of zeros.
struct DecodedRecord {
  Picture picture;
  DecodeEnd end = DecodeEnd::Truncated;
  size_t bytes_read = 0;  // markers, stream and as much of the palette as there was
};
DecodedRecord DecodeRecordBytes(const uint8_t* bytes, size_t size);
