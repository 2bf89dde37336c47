#include "tools/data/archive.h"

#include <algorithm>
#include <cstdio>

// Each room is the distance to the next offset, so moving an offset also changes the room of the
// slot before it.
const std::array<ArchiveSlot, 5> ArchiveSlots = {{
    {"mosaic picture", "1-mosaic", MosaicPictureOffset, LogoPictureOffset - MosaicPictureOffset},
    {"logo picture", "2-logo", LogoPictureOffset, TitleBarsPictureOffset - LogoPictureOffset},
    {"title-bars picture", "3-titlebars", TitleBarsPictureOffset, FontPictureOffset - TitleBarsPictureOffset},
    {"font picture", "4-font", FontPictureOffset, DisplacePictureOffset - FontPictureOffset},
    {"displacement picture", "5-displace", DisplacePictureOffset, std::nullopt},
}};

PackResult PackRecords(const std::array<std::vector<uint8_t>, 5>& records) {
  std::vector<uint8_t> archive;
  for (size_t i = 0; i < records.size(); ++i) {
    const ArchiveSlot& slot = ArchiveSlots[i];
    // A record may fill its slot exactly. A longer one must be stopped here, because the resize
    // for the next record would otherwise cut off its tail.
    if (slot.room && records[i].size() > *slot.room) {
      return Failure<std::vector<uint8_t>>(
          "the " + std::string(slot.name) + " needs " + std::to_string(records[i].size()) + " bytes, " +
          std::to_string(records[i].size() - *slot.room) + " bytes over its slot of " + std::to_string(*slot.room) +
          " (offset " + std::to_string(slot.offset) + " to " + std::to_string(slot.offset + *slot.room) + ")");
    }
    // The gap after a record is never read; zeros keep the file the same on every build.
    archive.resize(slot.offset, 0);
    archive.insert(archive.end(), records[i].begin(), records[i].end());
  }
  return Success(std::move(archive));
}

PackResult PackPictures(const std::array<Picture, 5>& pictures) {
  std::array<std::vector<uint8_t>, 5> records;
  for (size_t i = 0; i < pictures.size(); ++i) records[i] = EncodePictureRecord(pictures[i]);
  return PackRecords(records);
}

RecordReport ReadArchiveRecord(const std::vector<uint8_t>& archive, int slot) {
  RecordReport report;
  uint32_t offset = ArchiveSlots[slot].offset;
  // An archive that ends before this slot gives 0 bytes to decode, and start is held at the
  // archive's end so that the pointer never leaves the buffer. slot itself must be 0 to 4.
  size_t available = offset < archive.size() ? archive.size() - offset : 0;
  const uint8_t* start = archive.data() + std::min<size_t>(offset, archive.size());
  report.decoded = DecodeRecordBytes(start, available);
  if (report.decoded.bytes_read >= 2) {
    report.has_markers = true;
    report.short_marker = start[0];
    report.long_marker = start[1];
  }
  // A truncated record returns at once, with the colour count and palette range still 0, since its
  // picture is not whole.
  if (report.decoded.end == DecodeEnd::Truncated) {
    report.error = "truncated: the file ends " + std::to_string(report.decoded.bytes_read) + " bytes into the record";
    return report;
  }
  std::array<bool, 256> used{};
  for (uint8_t v : report.decoded.picture.page) used[v] = true;
  report.colours_used = static_cast<int>(std::count(used.begin(), used.end(), true));
  const auto& palette = report.decoded.picture.palette;
  report.palette_low = *std::min_element(palette.begin(), palette.end());
  report.palette_high = *std::max_element(palette.begin(), palette.end());
  if (report.palette_high > 63) {
    // first counts palette bytes, three to an entry: a bad value at byte 7 is reported as entry 2.
    // The other fields are already filled, so the report stays usable beside this error.
    int first = static_cast<int>(std::find_if(palette.begin(), palette.end(), [](uint8_t v) { return v > 63; }) -
                                 palette.begin());
    report.error =
        "palette value " + std::to_string(palette[first]) + " above 63 (entry " + std::to_string(first / 3) + ")";
  }
  return report;
}

constexpr int LoneWidth = 320, LoneHeight = 200;

double LonePixelShare(const Picture& picture, int y0, int y1) {
  y0 = std::max(y0, 1);
  y1 = std::min(y1, LoneHeight - 2);
  long lone = 0, all = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = 1; x < LoneWidth - 1; ++x) {
      uint8_t v = picture.page[static_cast<size_t>(y * LoneWidth + x)];
      uint8_t around = picture.page[static_cast<size_t>((y - 1) * LoneWidth + x - 1)];
      bool alone = around != v;
      for (int dy = -1; dy <= 1 && alone; ++dy) {
        for (int dx = -1; dx <= 1 && alone; ++dx) {
          if (dx != 0 || dy != 0) alone = picture.page[static_cast<size_t>((y + dy) * LoneWidth + x + dx)] == around;
        }
      }
      lone += alone;
      ++all;
    }
  }
  return all > 0 ? static_cast<double>(lone) / static_cast<double>(all) : 0;
}

std::string InspectArchive(const std::vector<uint8_t>& archive, bool& all_sound) {
  std::string out;
  char line[200];
  all_sound = true;
  std::snprintf(line, sizeof line, "data.dat: %zu bytes\n", archive.size());
  out += line;
  for (int i = 0; i < static_cast<int>(ArchiveSlots.size()); ++i) {
    const ArchiveSlot& slot = ArchiveSlots[i];
    RecordReport report = ReadArchiveRecord(archive, i);
    std::snprintf(line, sizeof line, "%d %s at offset %u\n", i + 1, slot.name, slot.offset);
    out += line;
    if (report.has_markers) {
      std::snprintf(line, sizeof line, "  markers: short %02Xh, long %02Xh%s\n", report.short_marker,
                    report.long_marker,
                    report.short_marker == report.long_marker ? " (the same: items decode twice)" : "");
      out += line;
    }
    if (!report.error.empty()) {
      out += "  error: " + report.error + "\n";
      all_sound = false;
      if (report.decoded.end == DecodeEnd::Truncated) continue;
    }
    size_t size = report.decoded.bytes_read;
    std::snprintf(line, sizeof line, "  stream: %zu bytes; record %zu bytes\n", size - 2 - PaletteBytes, size);
    out += line;
    if (slot.room) {
      long room_left = static_cast<long>(*slot.room) - static_cast<long>(size);
      std::snprintf(line, sizeof line, "  slot: %u bytes, %ld %s\n", *slot.room, room_left < 0 ? -room_left : room_left,
                    room_left < 0 ? "over" : "left");
      out += line;
      if (room_left < 0) {
        all_sound = false;
        out += "  error: the record runs into the next one\n";
      }
    } else {
      std::snprintf(line, sizeof line, "  slot: the last, no limit; %zu bytes follow the record\n",
                    archive.size() - slot.offset - size);
      out += line;
    }
    std::snprintf(line, sizeof line, "  colours used: %d; palette values %u..%u\n", report.colours_used,
                  report.palette_low, report.palette_high);
    out += line;
    const Picture& picture = report.decoded.picture;
    std::snprintf(line, sizeof line, "  lone dots: rows 0-49 %.2f %%, 50-99 %.2f %%, 100-149 %.2f %%, 150-199 %.2f %%\n",
                  100 * LonePixelShare(picture, 0, 49), 100 * LonePixelShare(picture, 50, 99),
                  100 * LonePixelShare(picture, 100, 149), 100 * LonePixelShare(picture, 150, 199));
    out += line;
  }
  return out;
}
