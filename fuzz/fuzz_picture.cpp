// Fuzz target: LoadPicture on arbitrary archive bytes and offsets.
//
// Input: a 32-bit little-endian offset, then the bytes of data.dat. The offset is taken
// modulo a little more than the archive's size, so that records at, near and past its
// end all come up; a value from FF000000h up is used as it stands, far past any end.
//
// Besides what the sanitizers watch, each load is held against the same record decoded
// straight from the input's bytes: the file reader (its buffer, the seek, the short read
// at the end) must give exactly those pixels and that palette, and when the record is cut
// short, error 100 after the shutdown with the pixels and entries set before it.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "assets/picture.h"
#include "fuzz/fuzz_support.h"
#include "lowlevel/exit.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/private/state.h"
#include "lowlevel/vga.h"
#include "scenes/blocks.h"
#include "tests/test_support.h"

namespace {

constexpr size_t OffsetBytes = 4;
constexpr uint32_t PastEndSlack = 17;  // offsets up to 16 bytes past the end
constexpr uint32_t FarOffsets = 0xFF000000u;
constexpr uint8_t Untouched = 0xA5;  // what the page holds before the load
constexpr const char* ShortReadLine = "Runtime error 100 at 0002:00A6.";

using Dac = decltype(VgaState::dac);

struct Expected {
  DecodeEnd end = DecodeEnd::Complete;
  std::vector<uint8_t> page;
  Dac dac{};
};

// The record decoded from memory, onto the same page and DAC the load starts from.
Expected DecodeInMemory(const uint8_t* archive, size_t size, uint32_t offset, const Dac& dac) {
  Expected expected{DecodeEnd::Complete, std::vector<uint8_t>(PageSize, Untouched), dac};
  size_t next = offset;
  expected.end =
      DecodePictureRecord([&]() -> int { return next < size ? archive[next++] : -1; }, expected.page.data(),
                          [&](uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
                            // The DAC keeps six bits of each component.
                            expected.dac[index] = {static_cast<uint8_t>(red & 63), static_cast<uint8_t>(green & 63),
                                                   static_cast<uint8_t>(blue & 63)};
                          });
  return expected;
}

std::string Where(uint32_t offset, size_t size) {
  return " (offset " + std::to_string(offset) + ", archive of " + std::to_string(size) + " bytes)";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterScratchDirectory();

  const size_t offset_bytes = std::min(size, OffsetBytes);
  uint32_t raw = 0;
  for (size_t i = 0; i < offset_bytes; ++i) raw |= uint32_t{data[i]} << (8 * i);
  const uint8_t* archive = data + offset_bytes;
  const size_t archive_size = size - offset_bytes;
  const uint32_t offset = raw >= FarOffsets ? raw : raw % (static_cast<uint32_t>(archive_size) + PastEndSlack);
  fuzz::WriteInputFile(PictureArchiveName, archive, archive_size);

  FreshShow();
  EnterGraphicsMode();
  InstallKeyboard();  // the shutdown's first step undoes it
  FillPage(SourcePage, Untouched);
  const Expected expected = DecodeInMemory(archive, archive_size, offset, Vga.dac);

  int exit_code = -1;
  try {
    LoadPicture(offset, SourcePage);
  } catch (const ShowExit& exit) {
    exit_code = exit.code;
  }

  const std::string where = Where(offset, archive_size);
  if (expected.end == DecodeEnd::Truncated) {
    if (exit_code != 100) fuzz::Fail("a short record gave exit code " + std::to_string(exit_code) + where);
    if (fuzz::LastConsoleLine() != ShortReadLine)
      fuzz::Fail("short record reported as \"" + fuzz::LastConsoleLine() + "\"" + where);
    if (KeyboardInstalled()) fuzz::Fail("a short record ended the run without the shutdown" + where);
  } else if (exit_code != -1) {
    fuzz::Fail("a whole record ended the run with exit code " + std::to_string(exit_code) + where);
  }
  if (std::memcmp(SourcePage, expected.page.data(), PageSize) != 0) {
    const auto at = std::mismatch(SourcePage, SourcePage + PageSize, expected.page.begin()).first - SourcePage;
    fuzz::Fail("pixel " + std::to_string(at) + " differs from the record's" + where);
  }
  if (Vga.dac != expected.dac) fuzz::Fail("the DAC differs from the record's palette" + where);
  if (std::any_of(Vga.dac.begin(), Vga.dac.end(), [](Rgb6 c) { return c.red > 63 || c.green > 63 || c.blue > 63; })) {
    fuzz::Fail("a DAC component above 63" + where);
  }
  return 0;
}
