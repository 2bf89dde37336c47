// Presentation: what turns the display (palette indices and the 6-bit DAC) into the
// pixels of an output of any size. No platform in here: the window's CPU path uses it,
// and anything else that wants the picture as the window shows it can.
#pragma once

#include <cstdint>
#include <vector>

// One refresh of the display as the presentation takes it.
struct DisplayFrame {
  const uint8_t* indices = nullptr;  // width x height palette indices, row-major
  int width = 0;                     // 320 in graphics mode, 720 in text mode
  int height = 0;                    // 200 or 400
  const uint8_t* dac = nullptr;      // 256 entries of red, green, blue, each 0..63
};

// How the picture is scaled into its box.
//   Sharp: the box of the aspect, as large as fits; nearest-neighbour to the next whole
//     multiple at or above the box, then smooth down to fit, so no pixel comes out wider
//     than its neighbours (the default, the show's own look).
//   Integer: whole multiples across and down, black around: every source pixel the same
//     block. Down, the largest multiple that fits; across, the whole number nearest to
//     that times the aspect's pixel shape (at least 1).
//   Nearest: the box of the aspect, nearest-neighbour (pixels may differ by one).
//   Stretch: the whole output, whatever its shape, with the sharp filter.
enum class ScaleMode : uint8_t { Sharp, Integer, Nearest, Stretch };

// The shape of the whole picture. Vga4x3: as on the period monitor, whatever the mode
// (320x200 pixels 5:6, 720x400 pixels 20:27). Square: square pixels (320x200 shown 8:5,
// 720x400 shown 9:5).
enum class AspectMode : uint8_t { Vga4x3, Square };

struct PresentOptions {
  ScaleMode scale = ScaleMode::Sharp;
  AspectMode aspect = AspectMode::Vga4x3;
  // Each source row followed by a darker gap: of the k output rows a source row takes at
  // a whole multiple, the last k / 2 are the gap, at gap_percent of the row's brightness.
  // Sharp and stretch draw the gap in the whole-multiple picture they smooth down from;
  // nearest draws it only when the box's height is a whole multiple of the source's.
  bool scanlines = false;
  int gap_percent = 50;
  bool operator==(const PresentOptions&) const = default;
};

struct PresentRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 rectangle that fits the output, centred: the shape of a VGA monitor.
PresentRect LetterboxRect(int out_w, int out_h);
// The largest rectangle of shape num:den that fits the output, centred.
PresentRect FitRect(int out_w, int out_h, int num, int den);

// The source rows of `frame` that differ from a picture of the same size shown before: other
// indices, or an index whose colour changed (a fade changes the rows of text, not the
// black around them).
std::vector<bool> ChangedRows(const DisplayFrame& frame, const uint8_t* shown_indices, const uint8_t* shown_dac);

// What goes to a window whose rows from `cold_from` down have never been shown: `rects`
// kept to the rows above it, then the next `band_rows` rows (at least one) below, across
// the whole width; `cold_from` moves past that band. Nothing is cut once it reaches `height`.
std::vector<PresentRect> ShownRowsAndNextBand(const std::vector<PresentRect>& rects, int& cold_from, int width,
                                              int height, int band_rows);

// The DAC as 0xFFRRGGBB words, each component expanded from 6 to 8 bits.
void ExpandDac(const uint8_t* dac, uint32_t colours[256]);

// Output pixels are 32-bit 0xFFRRGGBB, rows `out_pitch` pixels apart; everything outside
// the picture's box is black. Keeps the tables of the last sizes, so one Presenter per
// output.
class Presenter {
 public:
  explicit Presenter(PresentOptions options = {}) : options_(options) {}
  const PresentOptions& options() const { return options_; }

  void Draw(const DisplayFrame& frame, uint32_t* out, int out_w, int out_h, int out_pitch);

  // Redraws only the output rows that show source rows first_row..last_row, into an output
  // that holds this presenter's last picture at the same sizes, with the same DAC and the
  // other rows unchanged (after a change of size all of it is drawn). Returns the output
  // rows written, across the whole width (empty if none).
  PresentRect DrawRows(const DisplayFrame& frame, int first_row, int last_row, uint32_t* out, int out_w, int out_h,
                       int out_pitch);

  // DrawRows for each run of `changed` source rows apart (ChangedRows), so that the rows
  // between the runs stay as they are. Returns the output rows written, a band a run.
  std::vector<PresentRect> DrawChangedRows(const DisplayFrame& frame, const std::vector<bool>& changed, uint32_t* out,
                                           int out_w, int out_h, int out_pitch);

  // Where a src_w x src_h picture lands in an output of that size.
  PresentRect Box(int src_w, int src_h, int out_w, int out_h) const;

 private:
  // An output column or row: a blend of two source columns or rows, `weight` of 256
  // on the second; for rows, `dim_first` and `dim_second` take each from a scanline gap.
  struct Tap {
    uint16_t first;
    uint16_t second;
    uint32_t weight;
    bool dim_first = false;
    bool dim_second = false;
  };

  // Builds the tables for these sizes; true if they were not the last ones.
  bool Prepare(int src_w, int src_h, const PresentRect& box);
  PresentRect Render(const DisplayFrame& frame, int first_row, int last_row, bool whole, uint32_t* out, int out_w,
                     int out_h, int out_pitch);

  PresentOptions options_;
  int src_w_ = 0, src_h_ = 0;
  PresentRect box_;
  // `count` neighbouring output columns of one colour.
  struct Span {
    uint16_t first;
    uint16_t second;
    uint32_t weight;
    uint32_t count;
  };

  std::vector<Span> spans_;
  std::vector<Tap> rows_;
  bool has_gaps_ = false;
  std::vector<uint32_t> expanded_;     // one source row's colours
  std::vector<uint32_t> scaled_rows_;  // each source row scaled to the box's width, then
                                       // with scanlines each again as a gap
};
