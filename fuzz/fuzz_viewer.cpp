// Fuzz target: LoadViewerText and TextViewerFrame on arbitrary introtxt.txt files.
//
// Input: the whole of introtxt.txt, up to and past the 50000 bytes of TextBuffer. Its
// last bytes also steer six frames (past the buffer they are steering alone): the
// scroll keys held in each frame, four bits a frame, and a line that the second frame
// starts from. Every line from 1 to LineCount - 14 can be scrolled to, so starting there
// reaches the end of long texts without hundreds of frames.
//
// Any file that can be read must load: its bytes into TextBuffer with the quote marks
// turned to 0, LineCount their number, and after every frame
// 1 <= TopLine <= max(1, LineCount - 14).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assets/picture.h"
#include "fuzz/fuzz_support.h"
#include "lowlevel/exit.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/scancodes.h"
#include "scenes/blocks.h"
#include "scenes/scenes.h"
#include "tests/test_support.h"

namespace {

constexpr int Frames = 6;
constexpr uint8_t ScrollKeys[4] = {ScanCode::Up, ScanCode::PageUp, ScanCode::Down, ScanCode::PageDown};

// The steering bytes: the input's last five, read from the end (0 where it is shorter).
struct Steering {
  uint32_t keys = 0;   // frame f holds ScrollKeys[k] when bit 4f + k is set
  uint16_t start = 0;  // picks the line the second frame starts from
};

Steering SteeringOf(const uint8_t* data, size_t size) {
  uint8_t tail[5] = {};
  for (size_t i = 0; i < 5 && i < size; ++i) tail[i] = data[size - 1 - i];
  Steering steering;
  for (int i = 0; i < 3; ++i) steering.keys |= uint32_t{tail[i]} << (8 * i);
  steering.start = static_cast<uint16_t>(tail[3] | tail[4] << 8);
  return steering;
}

int HighestTopLine() { return std::max(1, LineCount - 14); }

void CheckTopLine(int frame) {
  if (TopLine < 1 || TopLine > HighestTopLine()) {
    fuzz::Fail("TopLine " + std::to_string(TopLine) + " after frame " + std::to_string(frame) + " with LineCount " +
               std::to_string(LineCount));
  }
}

void CheckLoadedText(const uint8_t* data, size_t size) {
  const size_t read = std::min(size, static_cast<size_t>(TextBufferSize));
  int quote_marks = 0;
  for (size_t o = 0; o < read; ++o) {
    const uint8_t expected = data[o] == ViewerLineMarker ? 0 : data[o];
    if (data[o] == ViewerLineMarker) ++quote_marks;
    if (TextBuffer[o] != expected) fuzz::Fail("TextBuffer offset " + std::to_string(o) + " is not the file's byte");
  }
  for (size_t o = read; o < static_cast<size_t>(ViewerClearedBytes); ++o) {
    if (TextBuffer[o] != 0) fuzz::Fail("TextBuffer offset " + std::to_string(o) + " past the text is not 0");
  }
  // Counted in 16 bits, as the show counts it.
  if (LineCount != static_cast<int16_t>(quote_marks)) {
    fuzz::Fail("LineCount " + std::to_string(LineCount) + " for " + std::to_string(quote_marks) + " quote marks");
  }
}

// A background of every value, so that the ink's wrap past 255 shows up.
std::vector<uint8_t> MakeBackground() {
  std::vector<uint8_t> page(PageSize);
  for (int o = 0; o < PageSize; ++o) page[o] = static_cast<uint8_t>(o * 7 + o / PageWidth);
  return page;
}

bool Setup() {
  fuzz::EnterScratchDirectory();
  const std::vector<uint8_t> archive = fuzz::BuiltDataFile(PictureArchiveName);
  if (archive.empty()) fuzz::Fail("the build's data.dat is missing: build show_data_files first");
  fuzz::WriteInputFile(PictureArchiveName, archive.data(), archive.size());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  fuzz::WriteInputFile(ViewerTextName, data, size);

  FreshShow();
  EnterGraphicsMode();
  static const std::vector<uint8_t> background = MakeBackground();
  std::memcpy(SourcePage, background.data(), PageSize);
  try {
    LoadViewerText();
  } catch (const ShowExit& exit) {
    fuzz::Fail("a readable introtxt.txt ended the run with " + std::to_string(exit.code) + ": " +
               fuzz::LastConsoleLine());
  }
  CheckLoadedText(data, size);

  const Steering steering = SteeringOf(data, size);
  TopLine = 1;
  InstallKeyboard();
  for (int frame = 0; frame < Frames; ++frame) {
    if (frame == 1) TopLine = static_cast<int16_t>(1 + steering.start % HighestTopLine());
    for (int k = 0; k < 4; ++k) {
      const bool held = steering.keys >> (4 * frame + k) & 1;
      KeyboardIsr(held ? ScrollKeys[k] : static_cast<uint8_t>(ScrollKeys[k] | ScanCode::Release));
    }
    TextViewerFrame();
    CheckTopLine(frame);
  }
  return 0;
}
