// introtxt.txt: the viewer's text in fixed 34-byte lines, written from plain text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/show_files.h"
#include "lowlevel/result.h"

// The show's own text: one source line per file line, the first of which is never shown.
extern const std::string_view ViewerSourceText;

// True for the bytes the font draws (A-Z in either case, 0-9, . , : ; - + ! % ( ) _ and
// the code-page-437 a/o umlauts) and the blank.
bool IsViewerCharacter(uint8_t code);

// Each source line (UTF-8; the umlauts become code page 437) padded with blanks to 31
// characters, then the line marker and CR LF. A line that is too long, holds an
// apostrophe or a character the font cannot draw, or would run off the right edge of the
// screen is refused, naming the line.
Result<std::vector<uint8_t>> FormatViewerText(std::string_view source);
