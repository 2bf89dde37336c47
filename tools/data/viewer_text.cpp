#include "tools/data/viewer_text.h"

#include "assets/show_files.h"
#include "lowlevel/quote.h"

namespace {

constexpr uint8_t LineMarker = '\'';

// The x at which DrawTextLine puts position j of a viewer line (x = 0): every M or W up
// to and including j pushes it 2 pixels right.
int GlyphX(const std::vector<uint8_t>& line, int position) {
  int wide = 0;
  for (int j = 0; j <= position; ++j) {
    uint8_t c = j == 0 ? '\n' : line[static_cast<size_t>(j - 1)];
    if (c == 'M' || c == 'W' || c == 'm' || c == 'w') ++wide;
  }
  return 10 * position - 2 + 2 * wide;
}

std::string Describe(uint8_t code) {
  if (code >= 32 && code < 127) return std::string("'") + static_cast<char>(code) + "'";
  return "code " + std::to_string(code);
}

}  // namespace

bool IsViewerCharacter(uint8_t code) {
  if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) return true;
  if (code >= '0' && code <= '9') return true;
  // clang-format off
  switch (code) {
    case ' ': case '.': case ',': case ':': case ';': case '-': case '+': case '!':
    case '%': case '(': case ')': case '_':
    case 132: case 142: case 148: case 153:  // a, A, o, O with umlaut in code page 437
    case ViewerSlashCode:
      return true;
    default:
      return false;
  }
  // clang-format on
}

namespace {

Result<std::vector<uint8_t>> FormatLines(std::string_view source, std::vector<uint8_t> out) {
  int number = 0;
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view text = source.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    auto fail = [&](const std::string& why) {
      return Failure<std::vector<uint8_t>>("line " + std::to_string(number) + " (" + QuotedPrefix(text) + "): " + why);
    };

    std::vector<uint8_t> line;
    for (size_t i = 0; i < text.size(); ++i) {
      uint8_t c = static_cast<uint8_t>(text[i]);
      if (c == 0xC3 && i + 1 < text.size()) {
        switch (static_cast<uint8_t>(text[i + 1])) {
          case 0xA4: c = 132; break;  // a umlaut
          case 0x84: c = 142; break;  // A umlaut
          case 0xB6: c = 148; break;  // o umlaut
          case 0x96: c = 153; break;  // O umlaut
          default: break;
        }
        if (c != 0xC3) ++i;
      }
      // The viewer takes every apostrophe for the end of a line.
      if (c == LineMarker) return fail("an apostrophe inside the text would end a line there");
      // The slash's cell is reached by the backslash's code: a backslash would show as one.
      if (c == ViewerSlashCode) return fail("'\\' is not in the font (a slash is)");
      if (c == '/') c = ViewerSlashCode;
      if (!IsViewerCharacter(c)) return fail(Describe(c) + " is not in the font");
      line.push_back(c);
    }
    if (line.size() > ViewerLineChars) {
      return fail(std::to_string(line.size()) + " characters, more than " + std::to_string(ViewerLineChars));
    }
    for (int j = static_cast<int>(line.size()); j >= 1; --j) {
      if (line[static_cast<size_t>(j - 1)] == ' ') continue;
      // A glyph past x 310 would wrap onto the left edge one row lower.
      if (GlyphX(line, j) > 310) return fail("too wide with its M and W: the last letters would wrap");
      break;
    }
    line.resize(ViewerLineChars, ' ');
    out.insert(out.end(), line.begin(), line.end());
    out.insert(out.end(), {LineMarker, '\r', '\n'});
    // The viewer reads no further: a longer text is the caller's to refuse, not to build.
    if (out.size() > static_cast<size_t>(TextBufferSize)) break;
  }
  return Success(std::move(out));
}

}  // namespace

Result<std::vector<uint8_t>> FormatViewerText(std::string_view source) { return FormatLines(source, {}); }

Result<std::vector<uint8_t>> FormatPlainText(std::string_view source) {
  std::vector<uint8_t> hidden(ViewerLineChars, ' ');
  hidden.insert(hidden.end(), {LineMarker, '\r', '\n'});
  return FormatLines(source, std::move(hidden));
}
