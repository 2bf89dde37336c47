// Picture records, written for the show's decoder: literal pixels, and runs whose count
// is one more than the pixels they leave (a run writes n + 1 pixels and steps n - 1).
#include "tools/data/encoder.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int ShortRunMaxCount = 255;
constexpr uint16_t LastPixel = PicturePixels - 1;

struct Stretch {
  int start;
  int length;
  uint8_t value;
};

std::vector<Stretch> StretchesOf(const uint8_t* page, int end) {
  std::vector<Stretch> stretches;
  int start = 0;
  while (start < end) {
    int length = 1;
    while (start + length < end && page[start + length] == page[start]) ++length;
    stretches.push_back({start, length, page[start]});
    start += length;
  }
  return stretches;
}

class RecordWriter {
 public:
  RecordWriter(RecordMarkers markers, std::vector<uint8_t>& out) : markers_(markers), out_(out) {
    out_.push_back(markers.short_marker);
    out_.push_back(markers.long_marker);
  }

  bool IsMarker(uint8_t v) const { return v == markers_.short_marker || v == markers_.long_marker; }

  void Run(int count, uint8_t value) {
    if (count <= ShortRunMaxCount) {
      out_.insert(out_.end(), {markers_.short_marker, static_cast<uint8_t>(count), value});
    } else {
      out_.insert(out_.end(),
                  {markers_.long_marker, static_cast<uint8_t>(count / 255), static_cast<uint8_t>(count % 255), value});
    }
  }

  void Literal(uint8_t value) { out_.push_back(value); }

  // Stored as a run when it must be (marker value) or when three bytes beat the literals.
  void Put(const Stretch& s, bool force_run) {
    if (force_run || IsMarker(s.value) || s.length > 3) {
      Run(s.length + 1, s.value);
    } else {
      for (int i = 0; i < s.length; ++i) Literal(s.value);
    }
  }

 private:
  RecordMarkers markers_;
  std::vector<uint8_t>& out_;
};

}  // namespace

std::vector<uint8_t> EncodeRecordWithMarkers(const Picture& picture, RecordMarkers markers) {
  // With equal markers the decoder reads every run item twice, as a short and a long run.
  if (markers.short_marker == markers.long_marker) throw std::invalid_argument("the two markers must differ");
  const uint8_t* page = picture.page.data();
  std::vector<uint8_t> record;
  record.reserve(4096);
  RecordWriter writer(markers, record);

  uint8_t last = page[LastPixel];
  uint8_t before_last = page[LastPixel - 1];
  if (before_last == last) {
    // The final stretch is a run that reaches the last pixel and ends the stream past it;
    // every item before it leaves p below 63999.
    std::vector<Stretch> stretches = StretchesOf(page, PicturePixels);
    for (size_t i = 0; i + 1 < stretches.size(); ++i) writer.Put(stretches[i], false);
    writer.Put(stretches.back(), true);
  } else {
    // The last pixel can only be set by a run, and any run that covers it also covers
    // 63998. So pixels up to 63997 go first, leaving p at 63998; a count-1 run writes the
    // last value at 63998 and 63999 without moving p, and 63998 is then written alone.
    for (const Stretch& s : StretchesOf(page, LastPixel - 1)) writer.Put(s, false);
    writer.Run(1, last);
    if (!writer.IsMarker(before_last)) {
      writer.Literal(before_last);  // p reaches 63999: the end of the stream
    } else {
      // A marker value cannot be a literal. Count 0 writes 63998 alone and steps back to
      // 63997; a run whose end wraps past 65535 writes nothing and leaves p at 65535.
      writer.Run(0, before_last);
      writer.Run(65536 - (LastPixel - 2), 0);
    }
  }
  record.insert(record.end(), picture.palette.begin(), picture.palette.end());
  return record;
}

RecordMarkers ChooseMarkers(const Picture& picture) {
  // What making each value a marker adds: its short stretches lose their literals.
  std::array<long, 256> extra{};
  for (const Stretch& s : StretchesOf(picture.page.data(), PicturePixels)) {
    if (s.length < 3) extra[s.value] += 3 - s.length;
  }
  std::array<int, 256> order{};
  for (int v = 0; v < 256; ++v) order[v] = v;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return extra[a] < extra[b]; });

  // The sums above miss the few bytes that the last pixels can cost, so the best few
  // candidates are weighed by the exact size.
  constexpr int Candidates = 6;
  RecordMarkers best{};
  size_t best_size = SIZE_MAX;
  for (int i = 0; i < Candidates; ++i) {
    for (int j = i + 1; j < Candidates; ++j) {
      RecordMarkers markers{static_cast<uint8_t>(order[i]), static_cast<uint8_t>(order[j])};
      size_t size = EncodeRecordWithMarkers(picture, markers).size();
      if (size < best_size) {
        best_size = size;
        best = markers;
      }
    }
  }
  return best;
}

std::vector<uint8_t> EncodePictureRecord(const Picture& picture) {
  return EncodeRecordWithMarkers(picture, ChooseMarkers(picture));
}

DecodedRecord DecodeRecordBytes(const uint8_t* bytes, size_t size) {
  DecodedRecord decoded;
  uint8_t* palette = decoded.picture.palette.data();
  decoded.end =
      DecodePictureRecord([&]() -> int { return decoded.bytes_read < size ? bytes[decoded.bytes_read++] : -1; },
                          decoded.picture.page.data(),
                          [palette](uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
                            palette[index * 3] = r;
                            palette[index * 3 + 1] = g;
                            palette[index * 3 + 2] = b;
                          });
  return decoded;
}
