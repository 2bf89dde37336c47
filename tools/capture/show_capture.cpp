// show-capture [--data DIR] [--keys SCRIPT] [--every K] [--png-level N] [--from S] [--to S] [--video FILE]
//              [--fps N] [--rate HZ] [--volume DB] [--stereo-separation PERCENT] [--interpolation FILTER] OUTDIR
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "show/options.h"
#include "tools/capture/capture.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: show-capture [--data DIR] [--keys SCRIPT] [--every K] [--png-level N] [--from S] [--to S]\n"
               "                    [--video FILE] [--fps N] [--rate HZ] [--volume DB]\n"
               "                    [--stereo-separation PERCENT] [--interpolation FILTER] OUTDIR\n"
               "  SCRIPT is a file or the events themselves: KEY@T taps a key at T seconds,\n"
               "  KEY@T+D holds it for D seconds; keys 1 2 KP1 KP2 End Up Down PageUp PageDown\n"
               "  Escape Enter Space, or a set-1 scan code as 0xNN. A minute after the last\n"
               "  key the window is closed, as if the viewer had left. N is the frames' zlib\n"
               "  level, 0 (none) to 9 (smallest); 1, the fastest, unless told. --fps N makes the\n"
               "  video N frames a second (1 to 240), each the refresh a monitor at that rate\n"
               "  would show; without it the video has one frame per frame written. --rate,\n"
               "  --volume, --stereo-separation and --interpolation are the show's own.\n");
  return 2;
}

bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == 0;
}

// A whole number from low to high, nothing else.
bool ParseWhole(const char* text, int& number, int low, int high) {
  std::string_view digits(text);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && end == digits.data() + digits.size() && number >= low && number <= high;
}

// The show's sound options, parsed by the show's own table.
bool IsSoundOption(std::string_view name) {
  return name == "--rate" || name == "--volume" || name == "--stereo-separation" || name == "--interpolation";
}

}  // namespace

int main(int argc, char** argv) {
  CaptureOptions options;
  std::vector<std::string> sound;
  bool have_out = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    double number = 0;
    if (arg == "--data" && has_value) {
      options.data_dir = argv[++i];
    } else if (arg == "--keys" && has_value) {
      std::string script = argv[++i];
      std::ifstream file(script, std::ios::binary);
      if (file) {
        std::stringstream text;
        text << file.rdbuf();
        script = text.str();
      }
      options.keys = script;
    } else if (arg == "--every" && has_value && ParseNumber(argv[i + 1], number) && number >= 0) {
      options.every = static_cast<int>(number);
      ++i;
    } else if (arg == "--png-level") {
      if (!has_value || !ParseWhole(argv[i + 1], options.png_level, 0, 9)) {
        std::fprintf(stderr, "show-capture: --png-level takes a whole number from 0 to 9\n");
        return 2;
      }
      ++i;
    } else if (arg == "--from" && has_value && ParseNumber(argv[i + 1], number)) {
      options.from_s = number;
      ++i;
    } else if (arg == "--to" && has_value && ParseNumber(argv[i + 1], number)) {
      options.to_s = number;
      ++i;
    } else if (arg == "--video" && has_value) {
      options.video = argv[++i];
    } else if (arg == "--fps") {
      if (!has_value || !ParseWhole(argv[i + 1], options.fps, 1, 240)) {
        std::fprintf(stderr, "show-capture: --fps takes a whole number from 1 to 240\n");
        return 2;
      }
      ++i;
    } else if (IsSoundOption(std::string_view(arg).substr(0, arg.find('=')))) {
      sound.push_back(arg);
      if (arg.find('=') == std::string::npos && has_value) sound.push_back(argv[++i]);
    } else if (!arg.empty() && arg[0] != '-' && !have_out) {
      options.out_dir = arg;
      have_out = true;
    } else {
      return Usage();
    }
  }
  ParsedOptions parsed = ParseShowOptions(sound, "show-capture");
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return 2;
  }
  options.sound = parsed.options.sound;
  if (!have_out) return Usage();
  Result<int> run = RunCapture(options);
  if (!run.ok()) {
    std::fprintf(stderr, "show-capture: %s\n", run.error.c_str());
    return 2;
  }
  return run.value;
}
