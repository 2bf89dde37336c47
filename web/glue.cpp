// The show in a browser page: main() for the WebAssembly build, and what the page reads
// and sends besides the keyboard (touch buttons, the menu's lines, the visitor's own
// text, the end of the show and its failure, the test hooks).
#include <SDL.h>
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lowlevel/exit.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/vga.h"
#include "scenes/blocks.h"
#include "show/failure.h"
#include "show/show.h"
#include "tools/data/viewer_text.h"

namespace {
std::array<uint8_t, TextPixelWidth * TextPixelHeight> TextPixels;
bool ShowEnded = false;
std::array<uint8_t, 768> DacRead;
std::vector<uint8_t> Formatted;
std::string FormatError;
std::string FailureWords;  // the last of the web_failure_ texts asked for
}  // namespace

// The page takes over once the show has returned: the last text screen, "play again".
EM_JS(void, PageShowEnded, (int exit_code), {
  if (Module["onShowEnded"]) Module["onShowEnded"](exit_code);
});

extern "C" {

void web_audio_support();

// A key from the page's own buttons, by SDL scancode, through SDL's event queue like
// any other key.
EMSCRIPTEN_KEEPALIVE void web_key(int scancode, int down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.type = event.type;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
  event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
  SDL_PushEvent(&event);
}

// The display as the show left it: graphics memory, the DAC, the mode (1: graphics).
EMSCRIPTEN_KEEPALIVE const uint8_t* web_screen() { return Vga.screen.data(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* web_dac() {
  DacRead = DacBytes();
  return DacRead.data();
}
EMSCRIPTEN_KEEPALIVE int web_graphics_mode() { return Vga.mode == VideoMode::Graphics; }
// The text screen rendered as 720x400 DAC indices.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_text_pixels() {
  RenderTextScreen(Vga.text.data(), TextPixels.data());
  return TextPixels.data();
}
// The text screen's cells (character | attribute << 8), for the page to find the menu's lines.
EMSCRIPTEN_KEEPALIVE const uint16_t* web_text() { return Vga.text.data(); }
// A visitor's own text laid out as the data tool lays out the show's: 1 and the bytes of
// introtxt.txt in web_formatted(), or 0 and the reason, naming the line, in web_format_error().
EMSCRIPTEN_KEEPALIVE int web_format_text(const char* source, int length) {
  Result<std::vector<uint8_t>> text = FormatViewerText(std::string_view(source, static_cast<size_t>(length)));
  Formatted = std::move(text.value);
  FormatError = std::move(text.error);
  return FormatError.empty();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* web_formatted() { return Formatted.data(); }
EMSCRIPTEN_KEEPALIVE int web_formatted_size() { return static_cast<int>(Formatted.size()); }
EMSCRIPTEN_KEEPALIVE const char* web_format_error() { return FormatError.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* web_scene() { return RunningScene; }
// One more draw from the show's generator, for the test to tell how many draws the run
// made (the logo draws once a frame). Only once the show is over: the draw is consumed.
EMSCRIPTEN_KEEPALIVE int web_next_random() { return ShowEnded ? Random(65535) : -1; }
EMSCRIPTEN_KEEPALIVE int web_top_line() { return TopLine; }
// The run's failure for the page's own message, as the value the show keeps: the data
// file it is about ("" for none), what is wrong with it, the note the show writes on
// stderr (for the page to know that line when it comes), and the console line.
EMSCRIPTEN_KEEPALIVE const char* web_failure_file() { return DataFileName(RunFailure().file); }
EMSCRIPTEN_KEEPALIVE const char* web_failure_problem() {
  FailureWords = FailureProblem(RunFailure());
  return FailureWords.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* web_failure_note() {
  FailureWords = FailureNote(RunFailure());
  return FailureWords.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* web_failure_line() {
  FailureWords = ConsoleLineOf(RunFailure());
  return FailureWords.c_str();
}

}  // extern "C"

int main() {
  web_audio_support();
  int exit_code = ShowMain();
  ShowEnded = true;
  PageShowEnded(exit_code);
  return exit_code;
}
