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

// True for the bytes the font draws (A-Z in either case, 0-9, . , : ; - + ! % ( ) _, the
// code-page-437 a/o umlauts and the slash's code) and the blank.
bool IsViewerCharacter(uint8_t code);

// The code a slash is stored as: the show's character map reads code 92 from the letter
// cell between the umlauts, where the font draws its slash.
constexpr uint8_t ViewerSlashCode = 92;

// Each source line (UTF-8; the umlauts become code page 437, a slash its code) padded
// with blanks to 31 characters, then the line marker and CR LF. A line that is too long,
// holds an apostrophe or a character the font cannot draw, or would run off the right
// edge of the screen is refused, naming the line. The file's first line is never shown.
Result<std::vector<uint8_t>> FormatViewerText(std::string_view source);

// A person's plain text as the viewer shows it: a blank line goes first, the one the
// viewer never shows, so that the author's first line is the first one seen. Refusals
// name the author's own line numbers.
Result<std::vector<uint8_t>> FormatPlainText(std::string_view source);
