#include "show/options.h"
#include "assets/show_files.h"
#include "lowlevel/file.h"
#include "lowlevel/quote.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "show_version.h"  // LUMBO_VERSION, written by the build: the version and the checkout's git description

namespace fs = std::filesystem;

const char* const ShowVersion = LUMBO_VERSION;
const char* const ShowDataFiles[3] = {PictureArchiveName, ViewerTextName, ModuleName};
std::vector<fs::path> DataFoldersLookedIn;
const char* NotesProgramName = ShowCommandName;

namespace {

// One row per option. value_name is null for a flag, "[=NAME]" for a value given only
// after '='; apply returns "" or what is wrong with the value, said after the option's name.
struct OptionRow {
  // Compared whole with the argument up to its '=', so it includes the dashes and no abbreviation
  // matches.
  const char* name;
  const char* value_name;
  const char* help;
  // A plain function pointer, so the table's lambdas can capture nothing and store their results
  // through options. A flag, or an optional value left out, gets an empty string.
  std::string (*apply)(ShowOptions& options, const std::string& value);
};

// A whole number with nothing around it, or nothing.
std::optional<int> WholeNumber(const std::string& text) {
  int number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops at the first character it cannot use: "48000x" yields 48000 and only the end
  // test refuses it. Overflow, an empty text and a leading '+' come back as errors.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// A decimal number: an optional sign, digits, an optional point and more digits.
std::optional<double> DecimalNumber(const std::string& text) {
  // This scan decides what is accepted, because strtod alone would also take leading spaces,
  // exponents, hexadecimal, "inf" and "nan". "-2.5" passes; "1e1" stops at the 'e'.
  size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
  size_t digits = 0, points = 0;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] >= '0' && text[j] <= '9') {
      ++digits;
    } else if (text[j] == '.' && points == 0) {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  // A lone sign or point has no digit and is refused, while "5." and ".5" pass.
  if (digits == 0) return std::nullopt;
  return std::strtod(text.c_str(), nullptr);
}

// Both ends are allowed. The --volume row repeats these numbers in its help and its message, so
// change them together.
constexpr double MinVolumeDb = -60, MaxVolumeDb = 20;

struct Filter {
  const char* name;
  int taps;
};
// The --interpolation row spells these names out in its help and its message, so a filter added
// here must be added there too.
const Filter Filters[] = {{"none", 1}, {"linear", 2}, {"cubic", 4}, {"sinc", 8}};

// A whole number from low to high, nothing else.
bool ParseWhole(std::string_view text, int low, int high, int& value) {
  // value is written before the range test: 150 for --scanlines=150 is stored and then refused.
  // Callers may use it only after a true result.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// The null test is needed because ParseShowOptions asks this about flags too, and their value_name
// is null.
bool OptionalValue(const char* value_name) { return value_name != nullptr && value_name[0] == '['; }

// The help and the error messages list the rows in this order. A repeated option runs its apply
// again, so with --volume 3 --volume 5 the later value stands.
const OptionRow OptionTable[] = {
    {"--data", "DIR", "read data.dat, introtxt.txt and lumbo(c).s3m from DIR",
     [](ShowOptions& options, const std::string& value) -> std::string {
       std::error_code error;
       // "--data=" arrives as an empty value and is refused here. With the error_code overload, a
       // path that cannot be examined counts as no folder instead of throwing.
       if (value.empty() || !fs::is_directory(PathFromArgument(value), error)) return "'" + value + "' is not a folder";
       options.data_dir = PathFromArgument(value);
       return "";
     }},
    {"--volume", "DB", "louder or softer by DB decibels, -60 to 20 (0: as the song is)",
     [](ShowOptions& options, const std::string& value) -> std::string {
       std::optional<double> db = DecimalNumber(value);
       if (!db || *db < MinVolumeDb || *db > MaxVolumeDb) {
         return "'" + value + "' is not a number of decibels from -60 to 20";
       }
       // Stored in hundredths of a decibel: -2.5 becomes -250. Rounding matters because 0.29 * 100
       // falls just below 29 in floating point, and a plain cast would store 28.
       options.sound.gain_millibel = static_cast<int>(std::lround(*db * 100));
       return "";
     }},
    {"--mute", nullptr, "start with the sound off (F8 turns it on and off)",
     [](ShowOptions& options, const std::string&) -> std::string {
       options.sound.muted = true;
       return "";
     }},
    {"--stereo-separation", "PERCENT", "stereo separation, 0 (mono) to 200; 100 unless told",
     [](ShowOptions& options, const std::string& value) -> std::string {
       std::optional<int> percent = WholeNumber(value);
       if (!percent || *percent < 0 || *percent > 200) return "'" + value + "' is not a whole number from 0 to 200";
       options.sound.stereo_separation_percent = *percent;
       return "";
     }},
    {"--interpolation", "FILTER", "resampling: none, linear, cubic or sinc (libopenmpt's choice unless told)",
     [](ShowOptions& options, const std::string& value) -> std::string {
       for (const Filter& filter : Filters) {
         if (value == filter.name) {
           options.sound.interpolation_taps = filter.taps;
           return "";
         }
       }
       return "'" + value + "' is not none, linear, cubic or sinc";
     }},
    {"--rate", "HZ", "the mix rate, 44100 or 48000; 44100 unless told",
     [](ShowOptions& options, const std::string& value) -> std::string {
       std::optional<int> rate = WholeNumber(value);
       if (!rate || (*rate != 44100 && *rate != 48000)) return "'" + value + "' is not 44100 or 48000";
       options.sound.rate_hz = *rate;
       return "";
     }},
    {"--scale", "MODE", "sharp (the default), integer, nearest or stretch",
     [](ShowOptions& options, const std::string& value) -> std::string {
       const std::pair<const char*, ScaleMode> modes[] = {{"sharp", ScaleMode::Sharp},
                                                          {"integer", ScaleMode::Integer},
                                                          {"nearest", ScaleMode::Nearest},
                                                          {"stretch", ScaleMode::Stretch}};
       for (const auto& [name, mode] : modes) {
         if (value == name) {
           options.window.present.scale = mode;
           return "";
         }
       }
       return "'" + value + "' is not one of sharp, integer, nearest, stretch";
     }},
    {"--aspect", "SHAPE", "4:3 as on the period monitor (the default) or square pixels",
     [](ShowOptions& options, const std::string& value) -> std::string {
       if (value == "4:3") {
         options.window.present.aspect = AspectMode::Vga4x3;
       } else if (value == "square") {
         options.window.present.aspect = AspectMode::Square;
       } else {
         return "'" + value + "' is not one of 4:3, square";
       }
       return "";
     }},
    {"--scanlines", "[=PERCENT]", "a darker gap under each row, PERCENT bright (0 to 100, 50 unless given)",
     [](ShowOptions& options, const std::string& value) -> std::string {
       int percent = 50;
       // A bare --scanlines and "--scanlines=" both arrive empty and keep the 50.
       if (!value.empty() && !ParseWhole(value, 0, 100, percent)) {
         return "'" + value + "' is not a whole number from 0 to 100";
       }
       options.window.present.scanlines = true;
       options.window.present.gap_percent = percent;
       return "";
     }},
    {"--fullscreen", nullptr, "start in full screen (F11 or Alt+Enter toggles)",
     [](ShowOptions& options, const std::string&) -> std::string {
       options.window.fullscreen = true;
       return "";
     }},
    {"--window", "WxH", "the window's first size in pixels, at least 320x240",
     [](ShowOptions& options, const std::string& value) -> std::string {
       size_t x = value.find('x');
       int w = 0, h = 0;
       // The split is at the first 'x', so "640x480x2" leaves "480x2" as the height and is
       // refused. With nothing after the 'x' the second part is empty and fails too. The options
       // are written only once both halves have passed.
       if (x == std::string::npos || !ParseWhole(std::string_view(value).substr(0, x), 320, 16384, w) ||
           !ParseWhole(std::string_view(value).substr(x + 1), 240, 16384, h)) {
         return "'" + value + "' is not WIDTHxHEIGHT from 320x240 to 16384x16384";
       }
       options.window.width = w;
       options.window.height = h;
       return "";
     }},
    {"--vsync", nullptr, "show frames on the display's refresh, without tearing",
     [](ShowOptions& options, const std::string&) -> std::string {
       options.window.vsync = true;
       return "";
     }},
    {"--screenshots", "DIR", "where F12 writes its pictures (default: the pictures folder)",
     [](ShowOptions& options, const std::string& value) -> std::string {
       std::error_code error;
       if (value.empty() || !fs::is_directory(PathFromArgument(value), error)) return "'" + value + "' is not a folder";
       // Made absolute now because main later moves into the data folder, where a relative path
       // would name another place.
       options.window.screenshots = fs::absolute(PathFromArgument(value), error);
       return "";
     }},
    {"--error-box", nullptr, "also show a failure's reason in a message box (the desktop launcher's)",
     [](ShowOptions& options, const std::string&) -> std::string {
       options.error_box = true;
       return "";
     }},
    {"--help", nullptr, "print this help and exit",
     [](ShowOptions& options, const std::string&) -> std::string {
       // Only noted here: parsing goes on, and main looks at the error first, so a bad option
       // after --help still ends with its message.
       options.help = true;
       return "";
     }},
    {"--version", nullptr, "print the version and exit",
     [](ShowOptions& options, const std::string&) -> std::string {
       options.version = true;
       return "";
     }},
};

std::string AllowedOptions() {
  std::string list;
  for (const OptionRow& row : OptionTable) {
    if (!list.empty()) list += ", ";
    list += row.name;
    // An optional value's name brings its own bracket and '=', so it is joined without a space:
    // "--scanlines[=PERCENT]" but "--data DIR".
    if (row.value_name) list.append(OptionalValue(row.value_name) ? "" : " ").append(row.value_name);
  }
  return list;
}

bool HasAllDataFiles(const fs::path& folder) {
  std::error_code error;
  for (const char* name : ShowDataFiles) {
    // One missing name rejects the whole folder, and so does a directory bearing one of the names.
    if (!fs::is_regular_file(folder / name, error)) return false;
  }
  return true;
}

}  // namespace

ParsedOptions ParseShowOptions(const std::vector<std::string>& args, std::string_view program) {
  ParsedOptions parsed;
  auto fail = [&](std::string message) {
    parsed.error = std::string(program) + ": " + message;
    return parsed;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name = arg;
    std::optional<std::string> value;
    if (size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    if (name == "-h") name = "--help";
    const OptionRow* row = nullptr;
    for (const OptionRow& candidate : OptionTable) {
      if (name == candidate.name) row = &candidate;
    }
    if (row == nullptr) {
      if (arg.empty() || arg[0] != '-') {
        return fail("unexpected argument '" + QuotedPrefix(arg) + "' (options: " + AllowedOptions() + ")");
      }
      return fail("unknown option '" + QuotedPrefix(name) + "' (options: " + AllowedOptions() + ")");
    }
    if (row->value_name == nullptr && value) return fail(std::string(row->name) + " takes no value");
    if (row->value_name != nullptr && !value && !OptionalValue(row->value_name)) {
      if (i + 1 >= args.size())
        return fail(std::string(row->name) + " needs a value: " + row->name + " " + row->value_name);
      value = args[++i];
    }
    // "--scanlines 30" would otherwise be named as a stray argument.
    if (!value && OptionalValue(row->value_name) && i + 1 < args.size() && !args[i + 1].starts_with("-")) {
      return fail(std::string(row->name) + " takes its value after '=': write " + row->name + "=" +
                  QuotedPrefix(args[i + 1]));
    }
    const std::string given = value.value_or("");
    std::string problem = row->apply(parsed.options, given);
    // The value as the messages quote outside input: a short start, control bytes escaped.
    if (const std::string quoted = "'" + given + "'"; problem.rfind(quoted, 0) == 0) {
      // Named, not a temporary: "'" + a temporary string is a false -Wrestrict in GCC 12 -O3.
      const std::string prefix = QuotedPrefix(given);
      problem.replace(0, quoted.size(), "'" + prefix + "'");
    }
    if (!problem.empty()) return fail(std::string(row->name) + ": " + problem);
  }
  return parsed;
}

std::string ShowUsage(std::string_view program) {
  std::string text = "usage: " + std::string(program) + " [OPTION]...\n";
  text += "Plays the show: a menu, then six scenes to the music, then back to the prompt.\n\n";
  size_t width = 0;
  for (const OptionRow& row : OptionTable) {
    // Must measure exactly what the second loop builds, including 4 for the "-h, " before --help.
    // The padding below is unsigned, so a left side more than 2 longer than width would wrap to a
    // huge count. The widest is "--stereo-separation PERCENT" at 27, so "--rate HZ", 9 long, gets
    // 20 spaces.
    size_t w = std::string_view(row.name).size() + (std::string_view(row.name) == "--help" ? 4 : 0) +
               (row.value_name ? (OptionalValue(row.value_name) ? 0 : 1) + std::string_view(row.value_name).size() : 0);
    width = std::max(width, w);
  }
  for (const OptionRow& row : OptionTable) {
    std::string left = std::string_view(row.name) == "--help" ? "-h, --help" : row.name;
    if (row.value_name) left.append(OptionalValue(row.value_name) ? "" : " ").append(row.value_name);
    text += "  " + left + std::string(width + 2 - left.size(), ' ') + row.help + "\n";
  }
  text += "\nF12 writes a screenshot: the frame as the window shows it and the raw frame.\n";
  text +=
      "\nWithout --data the files are read from the current folder when all three are there,\n"
      "else from the installed data folder.\n";
  return text;
}

DataFolderChoice ChooseDataFolder(const ShowOptions& options, const fs::path& current, const fs::path& given_installed) {
  std::error_code error;
  if (options.data_dir) {
    fs::path folder = fs::absolute(*options.data_dir, error);
    return {folder, {folder}};
  }
  // Started in its own folder (the unzipped folder on Windows), the program has one folder
  // to look in, not the same one twice.
  fs::path installed = given_installed;
  if (!installed.empty() && (installed.lexically_normal() == current.lexically_normal() ||
                             fs::equivalent(installed, current, error))) {
    installed.clear();
  }
  if (HasAllDataFiles(current)) return {current, {current}};
  if (!installed.empty() && fs::is_directory(installed, error)) return {installed, {current, installed}};
  return {current, installed.empty() ? std::vector<fs::path>{current} : std::vector<fs::path>{current, installed}};
}

fs::path InstalledDataFolder(const fs::path& exe) {
  fs::path dir = exe.parent_path();
#ifdef _WIN32
  return dir;
#else
  return (dir / LUMBO_DATA_FROM_BIN).lexically_normal();
#endif
}

fs::path RunningExecutable(const char* argv0) {
  std::error_code error;
#ifdef _WIN32
  wchar_t buffer[32768];
  DWORD size = GetModuleFileNameW(nullptr, buffer, sizeof buffer / sizeof buffer[0]);
  // A result that fills the buffer means the path was cut short, so it is dropped in favour of
  // argv0, as is a failed call.
  if (size > 0 && size < sizeof buffer / sizeof buffer[0]) return fs::path(std::wstring(buffer, size));
#else
  // On Linux this link leads to the running file however it was started. Where it cannot be read,
  // argv0 serves instead.
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) return self;
#endif
  fs::path given = argv0 ? argv0 : "";
  return fs::absolute(given, error);
}
