// lumbo-capture (lumbo-capture in the build tree): the show written out frame by frame; its
// options are in UsageText.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lowlevel/file.h"
#include "lowlevel/quote.h"
#include "show/options.h"
#include "tools/capture/capture.h"

namespace {

// A script is typed or made by a tool; 16 MiB holds about a million events.
constexpr uint64_t LargestScriptBytes = uint64_t{16} << 20;

constexpr const char* UsageText =
    "usage: lumbo-capture [--data DIR] [--keys SCRIPT] [--every K] [--png-level N] [--from S] [--to S]\n"
    "                     [--video FILE] [--fps N] [--strict] [--rate HZ] [--volume DB]\n"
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
    "  720x400 pictures.\n"
    "  Without --data the show's files are read from the current folder when all three\n"
    "  are there, else from the installed data folder, as lumbo does. --video FILE\n"
    "  makes a new file only (one there already is refused) and needs ffmpeg; a capture\n"
    "  that cannot make it exits 2 and leaves no partial video. The exit code is the\n"
    "  show's; with --strict a show that ended on a failure (a missing or damaged data\n"
    "  file, a runtime error) exits 3 where the show's own code is 0, with a line saying\n"
    "  why. A stop signal (Ctrl+C) ends the capture at once: the files hold the show up\n"
    "  to there, a line says where, and the exit code is 128 + the signal.\n";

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

// The options the capture shares with the show, parsed by the show's own table: one parser,
// one answer.
bool IsSharedOption(std::string_view name) {
  return name == "--data" || name == "--rate" || name == "--volume" || name == "--stereo-separation" ||
         name == "--interpolation" || name == "--scale" || name == "--aspect" || name == "--scanlines";
}
bool IsLookOption(std::string_view name) { return name == "--scale" || name == "--aspect" || name == "--scanlines"; }

void OnStopSignal(int signal_number) { StopCaptureOnSignal(signal_number); }

// A name of a script file or the events themselves: the events where no file by that name
// can be there; a name whose status cannot be read is neither.
bool NamesNoFile(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
         error == std::errc::filename_too_long || error == std::errc::invalid_argument;
}

}  // namespace

int main(int argc, char** argv) {
  // Every argument as the user typed it, in any script (wide on Windows); folder and file
  // names become paths by PathFromArgument.
  std::vector<std::string> given = ProgramArguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& text : given) pointers.push_back(text.data());
  argc = static_cast<int>(pointers.size());
  argv = pointers.data();
  CaptureOptions options;
  std::vector<std::string> shared;
  bool have_out = false, have_look = false;
  NotesProgramName = "lumbo-capture";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    double number = 0;
    int whole_unused = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(UsageText, stdout);
      return 0;
    } else if (arg == "--strict") {
      options.strict = true;
    } else if (arg == "--keys" && has_value) {
      std::string script = argv[++i];
      std::error_code error;
      const std::filesystem::path script_file = PathFromArgument(script);
      const std::filesystem::file_status status = std::filesystem::status(script_file, error);
      if (error && !NamesNoFile(error)) {
        std::fprintf(stderr, "lumbo-capture: --keys: %s: %s\n", QuotedPrefix(script).c_str(), error.message().c_str());
        return 2;
      }
      if (std::filesystem::exists(status)) {
        // A file, read as the data files are: a FIFO or a device would wait or never end.
        InputFile file;
        const bool regular = std::filesystem::is_regular_file(status);
        if (!regular || !file.Open(script_file, LargestScriptBytes)) {
          const int why = errno;
          std::fprintf(stderr, "lumbo-capture: --keys: %s: %s\n", QuotedPrefix(script).c_str(),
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
      if (!has_value || !ParseNumber(argv[i + 1], number) || !std::isfinite(number) || number < 0) {
        std::fprintf(stderr, "lumbo-capture: %s takes seconds, 0 or more\n", arg.c_str());
        return 2;
      }
      (arg == "--from" ? options.from_s : options.to_s) = number;
      ++i;
    } else if (arg == "--scanlines" && has_value && ParseWhole(argv[i + 1], 0, 100, whole_unused)) {
      // A number after a bare --scanlines is a value given the wrong way, not OUTDIR: the
      // show's parser says so.
      shared.push_back(arg);
      shared.push_back(argv[++i]);
    } else if (arg == "--size" && has_value) {
      std::string_view size = argv[++i];
      size_t x = size.find('x');
      options.look.emplace(options.look.value_or(PresentOptions{}));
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
    } else if (const std::string_view name = std::string_view(arg).substr(0, arg.find('=')); IsSharedOption(name)) {
      shared.push_back(arg);
      have_look = have_look || IsLookOption(name);
      // --scanlines takes its value only after '='.
      if (arg.find('=') == std::string::npos && name != "--scanlines" && has_value) shared.push_back(argv[++i]);
    } else if (!arg.empty() && arg[0] != '-' && !have_out) {
      options.out_dir = PathFromArgument(arg);
      have_out = true;
    } else {
      return Usage();
    }
  }
  ParsedOptions parsed = ParseShowOptions(shared, "lumbo-capture");
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return 2;
  }
  options.sound = parsed.options.sound;
  if (have_look) options.look = parsed.options.window.present;
  if (!have_out) return Usage();
  // The data as the show finds it: --data, else the current folder when it holds the files,
  // else the installed data folder.
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  DataFolderChoice choice = ChooseDataFolder(parsed.options, current,
                                             InstalledDataFolder(RunningExecutable(argc > 0 ? argv[0] : nullptr)));
  options.data_dir = choice.folder;
  DataFoldersLookedIn = choice.looked_in;
  // Ended at the next refresh, its files finished as far as the show went.
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
#ifdef SIGHUP
  std::signal(SIGHUP, OnStopSignal);
#endif
  Result<int> run = RunCapture(options);
  if (!run.ok()) {
    std::fprintf(stderr, "lumbo-capture: %s\n", run.error.c_str());
    return 2;
  }
  return run.value;
}
