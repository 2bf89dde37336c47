// data.dat as the show reads it: five records at fixed offsets, padding between them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/data/encoder.h"
#include "lowlevel/result.h"

struct ArchiveSlot {
  const char* name;       // as the tool's messages call the picture
  const char* file_stem;  // unpack's file name, without ".png"
  uint32_t offset;
  std::optional<uint32_t> room;  // bytes up to the next record's offset; none for the last
};

// In archive order: mosaic, logo, title bars, font, displacement.
extern const std::array<ArchiveSlot, 5> ArchiveSlots;

// The archive of five records, or the message naming a record that does not fit its slot.
using PackResult = Result<std::vector<uint8_t>>;
PackResult PackRecords(const std::array<std::vector<uint8_t>, 5>& records);
PackResult PackPictures(const std::array<Picture, 5>& pictures);

// One record of an archive, decoded by the show's decoder from its offset.
struct RecordReport {
  DecodedRecord decoded;
  uint8_t short_marker = 0;
  uint8_t long_marker = 0;
  bool has_markers = false;
  int colours_used = 0;
  uint8_t palette_low = 0;
  uint8_t palette_high = 0;
  std::string error;  // truncated record, palette value above 63
};
RecordReport ReadArchiveRecord(const std::vector<uint8_t>& archive, int slot);

// The inspect report: a few lines per record; problems are reported, never thrown.
std::string InspectArchive(const std::vector<uint8_t>& archive, bool& all_sound);

// The share of rows y0..y1 (whole rows, the picture's edge left out) whose pixels are a
// lone dot on a flat field (all eight neighbours one other value): a program's speckle.
// A checker's pixels share their diagonals, an edge's its line, and do not count.
double LonePixelShare(const Picture& picture, int y0, int y1);
