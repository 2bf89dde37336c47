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

// How the picture is scaled into its box. Sharp: nearest-neighbour to the next whole
// multiple at or above the box, then smooth down to fit, so no pixel comes out wider
// than its neighbours.
enum class ScaleMode : uint8_t { Sharp };

struct PresentOptions {
  ScaleMode scale = ScaleMode::Sharp;
};

struct PresentRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 rectangle that fits the output, centred: the shape of a VGA monitor.
PresentRect LetterboxRect(int out_w, int out_h);

// The DAC as 0xFFRRGGBB words, each component expanded from 6 to 8 bits.
void ExpandDac(const uint8_t* dac, uint32_t colours[256]);

// Output pixels are 32-bit 0xFFRRGGBB, rows `out_pitch` pixels apart; everything outside
// the picture's box is black. Keeps the tables of the last sizes, so one Presenter per
// output.
class Presenter {
 public:
  explicit Presenter(PresentOptions options = {}) : options_(options) {}

  void Draw(const DisplayFrame& frame, uint32_t* out, int out_w, int out_h, int out_pitch);

  // Redraws only the output rows that show source rows first_row..last_row, into an output
  // that holds this presenter's last picture at the same sizes, with the same DAC and the
  // other rows unchanged (after a change of size all of it is drawn). Returns the output
  // rows written, across the whole width (empty if none).
  PresentRect DrawRows(const DisplayFrame& frame, int first_row, int last_row, uint32_t* out, int out_w, int out_h,
                       int out_pitch);

  // Where the picture lands in an output of that size.
  PresentRect Box(int out_w, int out_h) const;

 private:
  // An output column or row: a blend of two source columns or rows, `weight` of 256
  // on the second.
  struct Tap {
    uint16_t first;
    uint16_t second;
    uint32_t weight;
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
  std::vector<uint32_t> expanded_;     // one source row's colours
  std::vector<uint32_t> scaled_rows_;  // each source row scaled to the box's width
};
