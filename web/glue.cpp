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

#include "assets/show_files.h"
#include "lowlevel/exit.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/present.h"
#include "lowlevel/vga.h"
#include "music/music.h"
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
std::vector<uint32_t> Presented;
Presenter PagePresenter;

bool RowStarts(int row, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if ((Vga.text[static_cast<size_t>(row * TextColumns) + i] & 0xFF) != static_cast<uint8_t>(text[i])) return false;
  }
  return true;
}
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
// The menu: 0 once the show has gone on, 1 while its lines fade in (keys are not read
// yet), 2 while it reads the keyboard.
EMSCRIPTEN_KEEPALIVE int web_menu_state() {
  if (std::string_view(RunningScene) != "menu") return 0;
  return Vga.dac[16] == Rgb6{63, 63, 63} ? 2 : 1;
}
// The key a menu line on text row `row` names (SDL scancode of 1 or 2), or 0.
EMSCRIPTEN_KEEPALIVE int web_menu_choice_at(int row) {
  if (std::string_view(RunningScene) != "menu" || Vga.mode != VideoMode::Text || row < 0 || row >= TextRows) return 0;
  if (RowStarts(row, "1 - Musics")) return SDL_SCANCODE_1;
  if (RowStarts(row, "2 - No musics")) return SDL_SCANCODE_2;
  return 0;
}
// F8's state as the show keeps it.
EMSCRIPTEN_KEEPALIVE int web_muted() { return platform::AudioMuted(); }
// The display as the window presents it (the sharp scale, 4:3, black around), width x
// height 0xFFRRGGBB pixels: the page's screenshot and its last screen.
EMSCRIPTEN_KEEPALIVE const uint32_t* web_present(int width, int height) {
  const bool graphics = Vga.mode == VideoMode::Graphics;
  if (!graphics) RenderTextScreen(Vga.text.data(), TextPixels.data());
  DacRead = DacBytes();
  DisplayFrame frame{graphics ? Vga.screen.data() : TextPixels.data(), graphics ? 320 : TextPixelWidth,
                     graphics ? 200 : TextPixelHeight, DacRead.data()};
  Presented.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  PagePresenter.Draw(frame, Presented.data(), width, height, width);
  return Presented.data();
}
// What the show reads at most: a larger song is refused unread, and the viewer shows
// no more of its text than this.
EMSCRIPTEN_KEEPALIVE double web_largest_song() { return static_cast<double>(LargestModuleBytes); }
EMSCRIPTEN_KEEPALIVE int web_largest_text() { return TextBufferSize; }
// A visitor's own text laid out as the data tool lays out a person's: 1 and the bytes of
// introtxt.txt in web_formatted(), or 0 and the reason, naming the line, in web_format_error().
EMSCRIPTEN_KEEPALIVE int web_format_text(const char* source, int length) {
  Result<std::vector<uint8_t>> text = FormatPlainText(std::string_view(source, static_cast<size_t>(length)));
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
