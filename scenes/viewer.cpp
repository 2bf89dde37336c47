// The text viewer: introtxt.txt in the bitmap font, fourteen lines at a time between the
// title bars, scrolled with the arrow and page keys until Escape.
//
// The file is fixed 34-byte lines (31 characters, quote mark, CR LF); the viewer only
// counts bytes, so a line of another length shifts every later line.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "assets/picture.h"
#include "lowlevel/exit.h"
#include "lowlevel/file.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/scancodes.h"
#include "scenes/blocks.h"
#include "scenes/scenes.h"

namespace {

constexpr ErrorPlace OpenPlace{0x0003, 0x0027};
constexpr ErrorPlace LengthPlace{0x0003, 0x004A};
constexpr ErrorPlace SeekPlace{0x0003, 0x0063};
constexpr ErrorPlace ReadPlace{0x0003, 0x0085};
constexpr ErrorPlace ClosePlace{0x0003, 0x0096};

constexpr int VisibleLines = 14;
constexpr int FirstLineY = 28;  // just below the top bar
constexpr int LineSpacing = 10;
constexpr int32_t FrameUnits = 250;  // about 54 ms: at most about 18.6 frames a second

// Closes the file before reporting, so that nothing stays open behind the report.
[[noreturn]] void FailAndClose(InputFile& file, ErrorPlace place) {
  int e = errno;
  file.Close();
  FileError(DataFile::ViewerText, e, place);
}

// Signed 32-bit difference of two time stamps, well defined across a wrap.
int32_t UnitsSince(int32_t start) {
  return static_cast<int32_t>(static_cast<uint32_t>(ReadTimeStamp()) - static_cast<uint32_t>(start));
}

}  // namespace

void LoadViewerText() {
  // As the show did; the driver has zeroed the rest of the buffer, which a text of more
  // quote marks than lines brings into view.
  std::memset(TextBuffer, 0, ViewerClearedBytes);

  InputFile file;
  errno = 0;
  if (!file.Open(ViewerTextName)) FileError(DataFile::ViewerText, errno, OpenPlace);
  // DOS refuses to open a directory; here the open succeeds and what follows depends on
  // the file system, so a directory is refused at the open as access denied.
  std::error_code ignored;
  if (std::filesystem::is_directory(ViewerTextName, ignored)) {
    file.Close();
    FileError(DataFile::ViewerText, EISDIR, OpenPlace);
  }

  errno = 0;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) FailAndClose(file, LengthPlace);
  long length = std::ftell(file.get());
  if (length < 0) FailAndClose(file, LengthPlace);
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) FailAndClose(file, SeekPlace);

  // A file longer than the buffer: only its first TextBufferSize bytes are read (and
  // counted), which is all the viewer could ever show.
  const size_t size = length < TextBufferSize ? static_cast<size_t>(length) : TextBufferSize;
  errno = 0;
  if (std::fread(TextBuffer, 1, size, file.get()) != size) {
    // A read that comes up short without an error is reported as errno 0 (error 100).
    if (!std::ferror(file.get())) errno = 0;
    FailAndClose(file, ReadPlace);
  }
  if (!file.Close()) FileError(DataFile::ViewerText, errno, ClosePlace);

  LineCount = static_cast<int16_t>(LineCount + ViewerLineCount(TextBuffer, size));
  std::replace(TextBuffer, TextBuffer + size, ViewerLineMarker, uint8_t{0});

  LoadPicture(FontPictureOffset, WorkPage);
}

void TextViewerFrame() {
  CopyPage(SourcePage, ComposePage);

  // Each entry is read once; keys act on every frame they are held, and more than one
  // can act in the same frame. Comparisons are signed, in int.
  const int line_count = LineCount;
  int top = TopLine;
  if (KeyTable[ScanCode::Up] && top > 1) top -= 1;
  if (KeyTable[ScanCode::PageUp]) top = top > VisibleLines ? top - VisibleLines : 1;
  if (KeyTable[ScanCode::Down] && top < line_count - VisibleLines) top += 1;
  if (KeyTable[ScanCode::PageDown]) {
    if (top < line_count - 2 * VisibleLines) {
      top += VisibleLines;
    } else {
      top = line_count - VisibleLines < 1 ? 1 : line_count - VisibleLines;
    }
  }
  TopLine = static_cast<int16_t>(top);

  for (int i = 0; i < VisibleLines; ++i) {
    DrawTextLine(TopLine + i, 0, FirstLineY + LineSpacing * i);
  }
  CopyPage(ComposePage, Screen);
}

void TextViewerScene() {
  LoadViewerText();
  TopLine = 1;
  for (;;) {
    const int32_t t0 = ReadTimeStamp();
    TextViewerFrame();
    // Topped up to 250 units with the time read afresh; a slow frame is not shortened.
    if (UnitsSince(t0) < FrameUnits) WaitUnits(FrameUnits - UnitsSince(t0));
    // The keyboard's latest byte, not KeyTable: Escape must be the last key pressed and
    // still down.
    if (EscapeDown()) return;
  }
}
