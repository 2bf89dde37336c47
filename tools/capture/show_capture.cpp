// lumbo-capture (show-capture in the build tree): the show written out frame by frame; its
// options are in UsageText.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lowlevel/file.h"
#include "show/options.h"
#include "tools/capture/capture.h"

namespace {

// A script is typed or made by a tool; 16 MiB holds about a million events.
constexpr uint64_t LargestScriptBytes = uint64_t{16} << 20;

constexpr const char* UsageText =
    "usage: lumbo-capture [--data DIR] [--keys SCRIPT] [--every K] [--png-level N] [--from S] [--to S]\n"
    "                     [--video FILE] [--fps N] [--rate HZ] [--volume DB]\n"
    "                     [--stereo-separation PERCENT] [--interpolation FILTER]\n"
    "                     [--scale MODE] [--aspect SHAPE] [--scanlines[=PERCENT]]\n"
    "                     [--size WxH] OUTDIR\n"
    "       lumbo-capture -h | --help\n"
    "  SCRIPT is a file or the events themselves: KEY@T taps a key at T seconds,\n"
    "  KEY@T+D holds it for D seconds; keys 1 2 KP1 KP2 End Up Down PageUp PageDown\n"
    "  Escape Enter Space, or a set-1 scan code as 0xNN. A minute after the last\n"
    "  key the window is closed, as if the viewer had left. N is the frames' zlib\n"
    "  level, 0 (none) to 9 (smallest); 1, the fastest, unless told. --fps N makes the\n"
    "  video N frames a second (1 to 240), each the refresh a monitor at that rate\n"
    "  would show; without it the video has one frame per frame written. --rate,\n"
    "  --volume, --stereo-separation and --interpolation are the show's own.\n"
    "  --scale sharp|integer|nearest|stretch, --aspect 4:3|square, --scanlines[=PERCENT]\n"
    "  (the gap's brightness, 0 to 100, 50 unless given) and --size WxH (even, 1280x960\n"
    "  unless given) write the frames as RGB pictures the way the window shows them,\n"
    "  and the video from those; without them the frames are the indexed 320x200 or\n"
    "  720x400 pictures.\n";

// The status is 2 for a command line that cannot be read, and the text goes to stderr; --help
// prints the same text to stdout and ends with 0.
int Usage() {
  std::fputs(UsageText, stderr);
  return 2;
}

// "12.5" leaves end on the closing zero and passes; "12.5s" stops at the s and an empty text never
// moves end, so both fail. strtod also takes "inf" and "nan", so the caller must test for a finite
// number.
bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == 0;
}

// A whole number from low to high, nothing else.
bool ParseWhole(std::string_view digits, int low, int high, int& value) {
  // from_chars takes no leading blank or plus sign, and the end test refuses anything after the
  // digits: "+5", " 5" and "5x" all fail. value is written before its range is tested, so after a
  // false answer it may hold a number out of range.
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size() && value >= low && value <= high;
}

// The show's sound options, parsed by the show's own table.
bool IsSoundOption(std::string_view name) {
  return name == "--rate" || name == "--volume" || name == "--stereo-separation" || name == "--interpolation";
}

}  // namespace

int main(int argc, char** argv) {
  // Every argument as the user typed it, in any script (wide on Windows); folder and file
  // names become paths by PathFromArgument.
  std::vector<std::string> given = ProgramArguments(argc, argv);
  // The pointers lead into the strings of given, which must stay unchanged while they are in use.
  // No null pointer closes this array, so argv[i + 1] may be read only when has_value is true.
  std::vector<char*> pointers;
  for (std::string& text : given) pointers.push_back(text.data());
  argc = static_cast<int>(pointers.size());
  argv = pointers.data();
  CaptureOptions options;
  std::vector<std::string> sound;
  bool have_out = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    double number = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(UsageText, stdout);
      return 0;
    } else if (arg == "--data" && has_value) {
      options.data_dir = PathFromArgument(argv[++i]);
    } else if (arg == "--keys" && has_value) {
      std::string script = argv[++i];
      std::error_code ignored;
      const std::filesystem::path script_file = PathFromArgument(script);
      // A name that exists is read as a file; anything else, a mistyped file name included, goes
      // into options.keys as the events themselves.
      if (std::filesystem::exists(script_file, ignored)) {
        // A file, read as the data files are: a FIFO or a device would wait or never end.
        InputFile file;
        const bool regular = std::filesystem::is_regular_file(script_file, ignored);
        if (!regular || !file.Open(script_file, LargestScriptBytes)) {
          // errno is saved before the calls that build the message can change it. For a file that
          // is not regular, Open was never tried and the message does not use it.
          const int why = errno;
          std::fprintf(stderr, "lumbo-capture: --keys: %s: %s\n", script.c_str(),
                       !regular       ? "not a regular file"
                       : why == EFBIG ? "larger than 16 MiB"
                                      : std::strerror(why));
          return 2;
        }
        std::string text;
        char chunk[16384];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) text.append(chunk, got);
        script = text;
      }
      options.keys = script;
    } else if (arg == "--every") {
      // i moves on only after the value has passed, and a missing value gets the same message as a
      // bad one. Options that test has_value in their own condition end in Usage when they stand
      // last.
      if (!has_value || !ParseWhole(argv[i + 1], 0, LargestEvery, options.every)) {
        std::fprintf(stderr, "lumbo-capture: --every takes a whole number from 0 to %d\n", LargestEvery);
        return 2;
      }
      ++i;
    } else if (arg == "--png-level") {
      if (!has_value || !ParseWhole(argv[i + 1], 0, 9, options.png_level)) {
        std::fprintf(stderr, "lumbo-capture: --png-level takes a whole number from 0 to 9\n");
        return 2;
      }
      ++i;
    } else if (arg == "--from" || arg == "--to") {
      // NaN is not below 0, so the last test alone would let it in; isfinite stops it, and
      // infinity too.
      if (!has_value || !ParseNumber(argv[i + 1], number) || !std::isfinite(number) || number < 0) {
        std::fprintf(stderr, "lumbo-capture: %s takes seconds, 0 or more\n", arg.c_str());
        return 2;
      }
      (arg == "--from" ? options.from_s : options.to_s) = number;
      ++i;
    } else if (arg == "--scale" && has_value) {
      std::string mode = argv[++i];
      // look stays empty until a picture option is met. value_or copies what earlier options set,
      // or the defaults, before emplace replaces the object, so --scale, --aspect, --scanlines and
      // --size add up in any order.
      PresentOptions& look = options.look.emplace(options.look.value_or(PresentOptions{}));
      if (mode == "sharp") {
        look.scale = ScaleMode::Sharp;
      } else if (mode == "integer") {
        look.scale = ScaleMode::Integer;
      } else if (mode == "nearest") {
        look.scale = ScaleMode::Nearest;
      } else if (mode == "stretch") {
        look.scale = ScaleMode::Stretch;
      } else {
        std::fprintf(stderr, "lumbo-capture: --scale takes sharp, integer, nearest or stretch\n");
        return 2;
      }
    } else if (arg == "--aspect" && has_value) {
      std::string shape = argv[++i];
      PresentOptions& look = options.look.emplace(options.look.value_or(PresentOptions{}));
      if (shape != "4:3" && shape != "square") {
        std::fprintf(stderr, "lumbo-capture: --aspect takes 4:3 or square\n");
        return 2;
      }
      look.aspect = shape == "square" ? AspectMode::Square : AspectMode::Vga4x3;
    } else if (arg == "--scanlines" || arg.rfind("--scanlines=", 0) == 0) {
      // A number after a bare --scanlines is a value given the wrong way, not OUTDIR.
      int unused = 0;
      // "--scanlines 50 out" is refused here, since 50 would otherwise be taken as OUTDIR. A
      // folder really called 50 can be given as ./50, which is not a whole number.
      if (arg == "--scanlines" && has_value && ParseWhole(argv[i + 1], 0, 100, unused)) {
        std::fprintf(stderr, "lumbo-capture: --scanlines takes its value after '=': write --scanlines=%s\n",
                     argv[i + 1]);
        return 2;
      }
      PresentOptions& look = options.look.emplace(options.look.value_or(PresentOptions{}));
      look.scanlines = true;
      // "--scanlines" is 11 characters long and '=' stands at index 11, so the value starts at 12.
      // A bare option keeps the default gap_percent; "--scanlines=" leaves an empty value, which
      // ParseWhole refuses.
      if (arg.size() > 11 && !ParseWhole(std::string_view(arg).substr(12), 0, 100, look.gap_percent)) {
        std::fprintf(stderr, "lumbo-capture: --scanlines=PERCENT takes a whole number from 0 to 100\n");
        return 2;
      }
    } else if (arg == "--size" && has_value) {
      std::string_view size = argv[++i];
      size_t x = size.find('x');
      options.look.emplace(options.look.value_or(PresentOptions{}));
      // "640x480" splits at index 3 into 640 and 480. Only the first 'x' splits, so "640x480x2"
      // leaves "480x2" as the height and fails.
      if (x == std::string_view::npos || !ParseWhole(size.substr(0, x), 320, 7680, options.look_width) ||
          !ParseWhole(size.substr(x + 1), 200, 4320, options.look_height) || options.look_width % 2 != 0 ||
          options.look_height % 2 != 0) {
        std::fprintf(stderr, "lumbo-capture: --size takes WIDTHxHEIGHT, even, from 320x200 to 7680x4320\n");
        return 2;
      }
    } else if (arg == "--video" && has_value) {
      options.video = PathFromArgument(argv[++i]);
    } else if (arg == "--fps") {
      if (!has_value || !ParseWhole(argv[i + 1], 1, 240, options.fps)) {
        std::fprintf(stderr, "lumbo-capture: --fps takes a whole number from 1 to 240\n");
        return 2;
      }
      ++i;
    } else if (IsSoundOption(std::string_view(arg).substr(0, arg.find('=')))) {
      sound.push_back(arg);
      // Without an '=' the next argument goes along unread as the value, so a negative one, as in
      // "--volume -6", is not mistaken for an option.
      if (arg.find('=') == std::string::npos && has_value) sound.push_back(argv[++i]);
    } else if (!arg.empty() && arg[0] != '-' && !have_out) {
      options.out_dir = PathFromArgument(arg);
      have_out = true;
    } else {
      return Usage();
    }
  }
  // The sound options are parsed together after the loop, so a mistake in another option is
  // reported before one in these. Only the sound part of the result is kept.
  ParsedOptions parsed = ParseShowOptions(sound, "lumbo-capture");
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return 2;
  }
  options.sound = parsed.options.sound;
  if (!have_out) return Usage();
  Result<int> run = RunCapture(options);
  if (!run.ok()) {
    std::fprintf(stderr, "lumbo-capture: %s\n", run.error.c_str());
    return 2;
  }
  // Once the capture has run, its own value is the exit status.
  return run.value;
}
