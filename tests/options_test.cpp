// The show's command line, where it looks for its data, and the stderr line that names a
// missing or damaged data file and the folders it was looked for in.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include "lowlevel/console.h"
#include "lowlevel/exit.h"
#include "lowlevel/headless.h"
#include "lowlevel/scancodes.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/vga.h"
#include "music/music.h"
#include "music/test_hooks.h"
#include "show/driver_state.h"
#include "show/failure.h"
#include "show/options.h"
#include "show/show.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// Checks the command line parser, the search for the data folder and the reports of a failed run,
// mostly by walking tables of cases and comparing exact texts. Parser tests pass a list of
// arguments to ParseShowOptions and read back an error or the filled options, and one group runs
// the built program through the shell instead. Folder tests lay out real files and compare both
// the folder chosen and the list of folders tried. The failure tests share global state: the
// fixture fills DataFoldersLookedIn and registers two note functions before a failure is raised,
// and undoes both afterwards.
const std::string Allowed =
    "(options: --data DIR, --volume DB, --mute, --stereo-separation PERCENT, --interpolation FILTER, --rate HZ, "
    "--scale MODE, --aspect SHAPE, --scanlines[=PERCENT], --fullscreen, --window WxH, --vsync, --screenshots DIR, "
    "--error-box, --help, --version)";

// An empty error string is how the parser reports success, so the tests of good input check it as
// well as the values. An unset data_dir is what leaves ChooseDataFolder free to search.
TEST(ShowOptions, NoArgumentsIsThePlainShow) {
  ParsedOptions parsed = ParseShowOptions({});
  EXPECT_EQ(parsed.error, "");
  EXPECT_FALSE(parsed.options.data_dir);
  EXPECT_FALSE(parsed.options.help);
  EXPECT_FALSE(parsed.options.version);
  // The sound as it always was: libopenmpt's own settings at 44100 Hz.
  const MusicSoundOptions& sound = parsed.options.sound;
  EXPECT_EQ(sound.gain_millibel, 0);
  EXPECT_EQ(sound.stereo_separation_percent, 100);
  EXPECT_EQ(sound.interpolation_taps, 0);
  EXPECT_EQ(sound.rate_hz, 44100);
  EXPECT_FALSE(sound.muted);
}

TEST(ShowOptions, SoundOptions) {
  struct Case {
    std::vector<std::string> args;
    // The rows are filled by position, so these four numbers must keep this order: two swapped
    // fields would still compile. Taps are the filter's length as the parser stores it: none is 1,
    // linear 2, cubic 4 and sinc 8, while 0 means no filter was asked for.
    int gain_millibel, separation, taps, rate;
    bool muted;
  };
  const Case cases[] = {
      {{"--volume", "-6"}, -600, 100, 0, 44100, false},
      {{"--volume=3.5"}, 350, 100, 0, 44100, false},
      {{"--volume", "+20"}, 2000, 100, 0, 44100, false},
      {{"--volume", "-60.0"}, -6000, 100, 0, 44100, false},
      {{"--volume", "-0.125"}, -13, 100, 0, 44100, false},  // to the nearest millibel
      {{"--volume", ".5"}, 50, 100, 0, 44100, false},
      {{"--mute"}, 0, 100, 0, 44100, true},
      {{"--stereo-separation", "0"}, 0, 0, 0, 44100, false},
      {{"--stereo-separation=200"}, 0, 200, 0, 44100, false},
      {{"--interpolation", "none"}, 0, 100, 1, 44100, false},
      {{"--interpolation", "linear"}, 0, 100, 2, 44100, false},
      {{"--interpolation", "cubic"}, 0, 100, 4, 44100, false},
      {{"--interpolation=sinc"}, 0, 100, 8, 44100, false},
      {{"--rate", "48000"}, 0, 100, 0, 48000, false},
      {{"--rate", "44100"}, 0, 100, 0, 44100, false},
      {{"--rate", "48000", "--volume", "-3", "--mute", "--stereo-separation", "50", "--interpolation", "cubic"},
       -300,
       50,
       4,
       48000,
       true},
  };
  for (const Case& c : cases) {
    // Adds the arguments to the message of any check that fails below, since the checks themselves
    // show only the differing values.
    SCOPED_TRACE(testing::PrintToString(c.args));
    ParsedOptions parsed = ParseShowOptions(c.args);
    EXPECT_EQ(parsed.error, "");
    const MusicSoundOptions& sound = parsed.options.sound;
    EXPECT_EQ(sound.gain_millibel, c.gain_millibel);
    EXPECT_EQ(sound.stereo_separation_percent, c.separation);
    EXPECT_EQ(sound.interpolation_taps, c.taps);
    EXPECT_EQ(sound.rate_hz, c.rate);
    EXPECT_EQ(sound.muted, c.muted);
  }
}

// Asking for help or the version does not stop the parse: "--version --data d" must set both. The
// folder is kept as it was typed, so "d" stays "d" here; it is ChooseDataFolder that turns it into
// a full path.
TEST(ShowOptions, GoodOptions) {
  ScratchDirectory scratch;
  // The parser refuses a --data value that is not an existing folder, so "d" has to be there
  // before any row is parsed.
  fs::create_directory("d");
  struct Case {
    std::vector<std::string> args;
    // Compared as an optional: a row with nullopt passes only if the parser left the folder unset,
    // not if it stored an empty path.
    std::optional<fs::path> data_dir;
    bool help, version;
  };
  const Case cases[] = {
      {{"--data", "d"}, "d", false, false},
      {{"--data=d"}, "d", false, false},
      {{"--data", "d", "--data", "."}, ".", false, false},  // the last one counts
      {{"--help"}, std::nullopt, true, false},
      {{"-h"}, std::nullopt, true, false},
      {{"--version"}, std::nullopt, false, true},
      {{"--version", "--data", "d"}, "d", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ParsedOptions parsed = ParseShowOptions(c.args);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.data_dir, c.data_dir);
    EXPECT_EQ(parsed.options.help, c.help);
    EXPECT_EQ(parsed.options.version, c.version);
  }
}

TEST(ShowOptions, BadOptionsAndValuesAreOneLineNamingTheOptionAndWhatIsAllowed) {
  ScratchDirectory scratch;
  scratch.Write("file", std::string("x"));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--bogus"}, "lumbo: unknown option '--bogus' " + Allowed},
      {{"-v"}, "lumbo: unknown option '-v' " + Allowed},
      {{"--bogus=1"}, "lumbo: unknown option '--bogus' " + Allowed},
      {{"extra"}, "lumbo: unexpected argument 'extra' " + Allowed},
      {{""}, "lumbo: unexpected argument '' " + Allowed},
      {{"--data"}, "lumbo: --data needs a value: --data DIR"},
      {{"--data", "missing"}, "lumbo: --data: 'missing' is not a folder"},
      {{"--data", "file"}, "lumbo: --data: 'file' is not a folder"},
      {{"--data="}, "lumbo: --data: '' is not a folder"},
      {{"--help=yes"}, "lumbo: --help takes no value"},
      {{"--version", "--bogus"}, "lumbo: unknown option '--bogus' " + Allowed},
      {{"--volume"}, "lumbo: --volume needs a value: --volume DB"},
      {{"--volume", "loud"}, "lumbo: --volume: 'loud' is not a number of decibels from -60 to 20"},
      {{"--volume", "-60.5"}, "lumbo: --volume: '-60.5' is not a number of decibels from -60 to 20"},
      {{"--volume", "21"}, "lumbo: --volume: '21' is not a number of decibels from -60 to 20"},
      {{"--volume", "nan"}, "lumbo: --volume: 'nan' is not a number of decibels from -60 to 20"},
      {{"--volume", "1e1"}, "lumbo: --volume: '1e1' is not a number of decibels from -60 to 20"},
      {{"--volume", "-"}, "lumbo: --volume: '-' is not a number of decibels from -60 to 20"},
      {{"--volume", "1.2.3"}, "lumbo: --volume: '1.2.3' is not a number of decibels from -60 to 20"},
      {{"--volume="}, "lumbo: --volume: '' is not a number of decibels from -60 to 20"},
      {{"--mute=yes"}, "lumbo: --mute takes no value"},
      {{"--stereo-separation", "201"}, "lumbo: --stereo-separation: '201' is not a whole number from 0 to 200"},
      {{"--stereo-separation", "-1"}, "lumbo: --stereo-separation: '-1' is not a whole number from 0 to 200"},
      {{"--stereo-separation", "50%"}, "lumbo: --stereo-separation: '50%' is not a whole number from 0 to 200"},
      {{"--stereo-separation", "1.5"}, "lumbo: --stereo-separation: '1.5' is not a whole number from 0 to 200"},
      {{"--stereo-separation"}, "lumbo: --stereo-separation needs a value: --stereo-separation PERCENT"},
      {{"--interpolation", "fast"}, "lumbo: --interpolation: 'fast' is not none, linear, cubic or sinc"},
      {{"--interpolation", "Sinc"}, "lumbo: --interpolation: 'Sinc' is not none, linear, cubic or sinc"},
      {{"--interpolation", "8"}, "lumbo: --interpolation: '8' is not none, linear, cubic or sinc"},
      {{"--rate", "22050"}, "lumbo: --rate: '22050' is not 44100 or 48000"},
      {{"--rate", "48k"}, "lumbo: --rate: '48k' is not 44100 or 48000"},
      {{"--rate", " 48000"}, "lumbo: --rate: ' 48000' is not 44100 or 48000"},
      {{"--rate", "48000", "--rate", "0"}, "lumbo: --rate: '0' is not 44100 or 48000"},
      // Only the two rates, nothing between them.
      {{"--rate", "44101"}, "lumbo: --rate: '44101' is not 44100 or 48000"},
      {{"--rate", "46000"}, "lumbo: --rate: '46000' is not 44100 or 48000"},
      {{"--rate", "47999"}, "lumbo: --rate: '47999' is not 44100 or 48000"},
      // Whole names only: an option that begins with a known one is still unknown.
      {{"--scalefoo", "sharp"}, "lumbo: unknown option '--scalefoo' " + Allowed},
      {{"--mutex"}, "lumbo: unknown option '--mutex' " + Allowed},
      {{"--helpful"}, "lumbo: unknown option '--helpful' " + Allowed},
      {{"--rate48000"}, "lumbo: unknown option '--rate48000' " + Allowed},
      {{"--datadir=d"}, "lumbo: unknown option '--datadir' " + Allowed},
      // Outside input quoted as a short start, control bytes escaped: no escape sequence
      // reaches the terminal, no huge value makes a huge line.
      {{"--volume", "\x1b]0;owned\x07"}, "lumbo: --volume: '\\x1B]0;owned\\x07' is not a number of decibels from -60 to 20"},
      {{"--rate", std::string(100000, '9')},
       "lumbo: --rate: '" + std::string(60, '9') + "...' is not 44100 or 48000"},
      {{"\x1b[2J"}, "lumbo: unexpected argument '\\x1B[2J' " + Allowed},
      {{"--\x1b[2J"}, "lumbo: unknown option '--\\x1B[2J' " + Allowed},
      {{"--scanlines", "3\n0"}, "lumbo: --scanlines takes its value after '=': write --scanlines=3\\x0A0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ParsedOptions parsed = ParseShowOptions(c.args);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
  }
}

// The window's options: each value it takes, and that none changes the plain show's look.
TEST(ShowOptions, WindowOptions) {
  ScratchDirectory scratch;
  fs::create_directory("shots");
  // Covers only the present part of the window options, through its own comparison; the size,
  // fullscreen and vsync defaults are not looked at here.
  EXPECT_EQ(ParseShowOptions({}).options.window.present, PresentOptions{});
  struct Case {
    std::vector<std::string> args;
    // A test per row instead of a full set of expected values, so each row checks just the fields
    // its option touches.
    std::function<bool(const WindowOptions&)> holds;
  };
  // Plain "--scanlines" means a gap of 50 percent, and "--scanlines=0" still switches scanlines
  // on, with a gap of 0. The screenshots folder must come back as a full path, unlike --data,
  // which keeps what was typed. When --scale is given twice the last one counts.
  const Case cases[] = {
      {{"--scale", "sharp"}, [](const WindowOptions& w) { return w.present.scale == ScaleMode::Sharp; }},
      {{"--scale", "integer"}, [](const WindowOptions& w) { return w.present.scale == ScaleMode::Integer; }},
      {{"--scale=nearest"}, [](const WindowOptions& w) { return w.present.scale == ScaleMode::Nearest; }},
      {{"--scale", "stretch"}, [](const WindowOptions& w) { return w.present.scale == ScaleMode::Stretch; }},
      {{"--aspect", "4:3"}, [](const WindowOptions& w) { return w.present.aspect == AspectMode::Vga4x3; }},
      {{"--aspect", "square"}, [](const WindowOptions& w) { return w.present.aspect == AspectMode::Square; }},
      {{"--scanlines"}, [](const WindowOptions& w) { return w.present.scanlines && w.present.gap_percent == 50; }},
      {{"--scanlines=0"}, [](const WindowOptions& w) { return w.present.scanlines && w.present.gap_percent == 0; }},
      {{"--scanlines=100"}, [](const WindowOptions& w) { return w.present.gap_percent == 100; }},
      {{"--fullscreen"}, [](const WindowOptions& w) { return w.fullscreen; }},
      {{"--window", "1280x960"}, [](const WindowOptions& w) { return w.width == 1280 && w.height == 960; }},
      {{"--window=320x240"}, [](const WindowOptions& w) { return w.width == 320 && w.height == 240; }},
      {{"--vsync"}, [](const WindowOptions& w) { return w.vsync; }},
      {{"--screenshots", "shots"},
       [&](const WindowOptions& w) { return fs::path(w.screenshots) == fs::absolute("shots"); }},
      {{"--scale", "integer", "--scale", "nearest"},
       [](const WindowOptions& w) { return w.present.scale == ScaleMode::Nearest; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ParsedOptions parsed = ParseShowOptions(c.args);
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(c.holds(parsed.options.window));
  }
}

// The size limits are tried one step outside on each side: 319x240 breaks only the width and
// 320x239 only the height, while 320x240 itself is accepted in the test of good values.
// "--scanlines 50" is refused with the corrected spelling, built from the value typed, whether or
// not more arguments follow.
TEST(ShowOptions, BadWindowValues) {
  ScratchDirectory scratch;
  scratch.Write("file", std::string("x"));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // A std::string rather than a literal, because the rows join it to a literal with +, which two
  // literals do not allow.
  const std::string size = " is not WIDTHxHEIGHT from 320x240 to 16384x16384";
  const Case cases[] = {
      {{"--scale"}, "lumbo: --scale needs a value: --scale MODE"},
      {{"--scale", "smooth"}, "lumbo: --scale: 'smooth' is not one of sharp, integer, nearest, stretch"},
      {{"--scale="}, "lumbo: --scale: '' is not one of sharp, integer, nearest, stretch"},
      {{"--aspect", "16:9"}, "lumbo: --aspect: '16:9' is not one of 4:3, square"},
      {{"--scanlines=101"}, "lumbo: --scanlines: '101' is not a whole number from 0 to 100"},
      {{"--scanlines=-1"}, "lumbo: --scanlines: '-1' is not a whole number from 0 to 100"},
      {{"--scanlines=50%"}, "lumbo: --scanlines: '50%' is not a whole number from 0 to 100"},
      // A value after a space is not taken for an option that takes one only after '='.
      {{"--scanlines", "50"}, "lumbo: --scanlines takes its value after '=': write --scanlines=50"},
      {{"--scanlines", "50", "--mute"}, "lumbo: --scanlines takes its value after '=': write --scanlines=50"},
      {{"--fullscreen=yes"}, "lumbo: --fullscreen takes no value"},
      {{"--vsync=1"}, "lumbo: --vsync takes no value"},
      {{"--window"}, "lumbo: --window needs a value: --window WxH"},
      {{"--window", "1280"}, "lumbo: --window: '1280'" + size},
      {{"--window", "319x240"}, "lumbo: --window: '319x240'" + size},
      {{"--window", "320x239"}, "lumbo: --window: '320x239'" + size},
      {{"--window", "1280x960x2"}, "lumbo: --window: '1280x960x2'" + size},
      {{"--window", "x960"}, "lumbo: --window: 'x960'" + size},
      {{"--window", "20000x960"}, "lumbo: --window: '20000x960'" + size},
      {{"--screenshots", "missing"}, "lumbo: --screenshots: 'missing' is not a folder"},
      {{"--screenshots", "file"}, "lumbo: --screenshots: 'file' is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(ParseShowOptions(c.args).error, c.error);
  }
}

TEST(ShowOptions, HelpListsEveryOption) {
  std::string usage = ShowUsage("lumbo");
  EXPECT_EQ(usage.rfind("usage: lumbo [OPTION]...\n", 0), 0u);
  for (const char* option :
       {"--data DIR", "-h, --help", "--version", "--volume DB", "--mute", "--stereo-separation PERCENT",
        "--interpolation FILTER", "--rate HZ", "--scale MODE", "--aspect SHAPE", "--scanlines[=PERCENT]",
        "--fullscreen", "--window WxH", "--vsync", "--screenshots DIR"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

#ifdef LUMBO_BINARY
// The real program: a bad option ends it with one line and exit code 2 before any window,
// whatever the display is (none here: neither an X display nor a driver chosen).
TEST(ShowOptions, TheShowRefusesBadOptionsBeforeOpeningAWindow) {
  ScratchDirectory scratch;
  struct Case {
    const char* args;
    const char* line;
  };
  const Case cases[] = {
      {"--volume x", "lumbo: --volume: 'x' is not a number of decibels from -60 to 20\n"},
      {"--rate 96000", "lumbo: --rate: '96000' is not 44100 or 48000\n"},
      {"--interpolation", "lumbo: --interpolation needs a value: --interpolation FILTER\n"},
      {"--stereo-separation=300", "lumbo: --stereo-separation: '300' is not a whole number from 0 to 200\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER '") +
                          LUMBO_BINARY + "' " + c.args + " >out.txt 2>err.txt";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::vector<uint8_t> err = ReadFileBytes("err.txt");
    EXPECT_EQ(std::string(err.begin(), err.end()), c.line);
    EXPECT_TRUE(ReadFileBytes("out.txt").empty());
  }
}
#endif

// The three files written into a folder, or all but one.
void WriteData(const fs::path& folder, const char* except = nullptr) {
  // Makes the parent folders too and does not mind a folder that already exists, so it serves both
  // share/lumbo, which is removed between cases, and a scratch folder that is already there.
  fs::create_directories(folder);
  for (const char* name : ShowDataFiles) {
    // Compared as strings, because comparing the two pointers would tell nothing about the names.
    // With no exception given, all the files are written.
    if (except && std::string(name) == except) continue;
    std::vector<uint8_t> bytes = ReadFileBytes(BuiltDataDirectory() / name);
    FILE* out = std::fopen((folder / name).c_str(), "wb");
    // A failed ASSERT returns from this function only. The calling test is marked as failed but
    // carries on with an incomplete folder.
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

// A folder counts only when it holds all the files: with introtxt.txt missing from the current
// folder, the installed one is taken as a whole rather than for that file alone. The list of
// folders looked in grows in search order and ends at the first full one, so a full current folder
// gives a list of one. With --data neither other folder is tried, even if the given one is empty.
TEST(DataFolder, SearchOrder) {
  ScratchDirectory scratch;
  const fs::path root = scratch.path();
  const fs::path current = root / "here", installed = root / "share" / "lumbo", given = root / "given";
  fs::create_directories(current);
  fs::create_directories(given);
  struct Case {
    const char* name;
    // Run inside the loop, not while the table is built, so each row lays out its files after the
    // cleaning. The rows capture the paths by reference, which is fine as the paths outlive the
    // table.
    std::function<void()> arrange;
    bool with_data_option;
    fs::path folder;
    std::vector<fs::path> looked_in;
  };
  const Case cases[] = {
      {"all three here", [&] { WriteData(current); }, false, current, {current}},
      {"all three here and installed", [&] { WriteData(current), WriteData(installed); }, false, current, {current}},
      {"one missing here, installed",
       [&] { WriteData(current, "introtxt.txt"), WriteData(installed); },
       false,
       installed,
       {current, installed}},
      {"none here, installed", [&] { WriteData(installed); }, false, installed, {current, installed}},
      // Nowhere to go: the show stays here and fails as it always has.
      {"none here, nothing installed", [] {}, false, current, {current, installed}},
      // --data is the only place looked in, even when the current folder holds the data.
      {"--data over a full current folder", [&] { WriteData(current), WriteData(installed); }, true, given, {given}},
      {"--data to an empty folder", [&] { WriteData(installed); }, true, given, {given}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what earlier rows left, keeping the current folder itself. remove_all takes a path
    // that does not exist as nothing to do, so the first round passes too. The names are spelled
    // out here: a file added to ShowDataFiles must be added here as well, or it stays behind for
    // later rows.
    fs::remove_all(current / "data.dat"), fs::remove_all(current / "introtxt.txt"),
        fs::remove_all(current / "lumbo(c).s3m");
    fs::remove_all(root / "share");
    c.arrange();
    ShowOptions options;
    // In the other rows data_dir stays unset, which is what starts the search. Nothing ever writes
    // into the given folder, so both --data rows show an empty folder being accepted.
    if (c.with_data_option) options.data_dir = given;
    DataFolderChoice choice = ChooseDataFolder(options, current, installed);
    EXPECT_EQ(choice.folder, c.folder);
    EXPECT_EQ(choice.looked_in, c.looked_in);
  }
}

// The program started in its own folder, which is also its installed one (the unzipped
// folder on Windows): that folder is looked in once and named once.
TEST(DataFolder, InstalledFolderThatIsTheCurrentOneIsLookedInOnce) {
  ScratchDirectory scratch;
  fs::path here = fs::current_path();
  ShowOptions options;
  for (const fs::path& installed : {here, here / "sub" / "..", fs::path(here.string() + "/")}) {
    SCOPED_TRACE(installed.string());
    fs::create_directories(here / "sub");
    DataFolderChoice choice = ChooseDataFolder(options, here, installed);
    EXPECT_EQ(choice.folder, here);
    EXPECT_EQ(choice.looked_in, std::vector<fs::path>{here});
  }
}

// A relative --data is resolved against the process's current folder, and the full path must
// appear both as the choice and in the list that error lines print, so "looked in" never shows a
// bare "d".
TEST(DataFolder, RelativeDataFolderIsNamedInFull) {
  ScratchDirectory scratch;
  fs::create_directory("d");
  ShowOptions options;
  options.data_dir = "d";
  DataFolderChoice choice = ChooseDataFolder(options, scratch.path(), "");
  EXPECT_EQ(choice.folder, fs::current_path() / "d");
  EXPECT_EQ(choice.looked_in, std::vector<fs::path>{fs::current_path() / "d"});
}

// The program's name and its folder are dropped and share/lumbo put in their place:
// /opt/x/bin/lumbo gives /opt/x/share/lumbo. The test creates none of these folders, so the answer
// has to come from the path alone.
TEST(DataFolder, InstalledFolderIsBesideTheProgramsFolder) {
  EXPECT_EQ(InstalledDataFolder("/usr/bin/lumbo"), fs::path("/usr/share/lumbo"));
  EXPECT_EQ(InstalledDataFolder("/opt/x/bin/lumbo"), fs::path("/opt/x/share/lumbo"));
  EXPECT_EQ(InstalledDataFolder("/tmp/root/usr/bin/lumbo"), fs::path("/tmp/root/usr/share/lumbo"));
}

// With a null argument the path must still be found for the running process. The expected name is
// that of this test's own binary, so renaming the build target means changing it here.
TEST(DataFolder, RunningExecutableIsThisTest) {
  fs::path self = RunningExecutable(nullptr);
  EXPECT_EQ(self.filename(), "options_test");
  EXPECT_TRUE(fs::is_regular_file(self));
}

// --- the stderr line beside the console line ---------------------------------------------

struct StderrLine : ::testing::Test {
  void SetUp() override { DataFoldersLookedIn = {"/home/u/somewhere", "/usr/share/lumbo"}; }
  void TearDown() override {
    DataFoldersLookedIn.clear();
    ResetShow();
  }
  static constexpr const char* Folders = " (looked in: /home/u/somewhere, /usr/share/lumbo)";
};

// The same problem is said in the same words whichever reader met it.
TEST_F(StderrLine, EveryDataFileFailureNamesTheFileAndTheFolders) {
  struct Case {
    const char* name;
    ShowFailure failure;
    std::string line;
  };
  const Case cases[] = {
      {"archive missing", FileFailure(DataFile::PictureArchive, ENOENT, {0x0002, 0x0031}),
       "lumbo: data.dat: not found"},
      {"archive short", FileFailure(DataFile::PictureArchive, 0, {0x0002, 0x00A6}),
       "lumbo: data.dat: shorter than it should be (damaged)"},
      {"archive unreadable", FileFailure(DataFile::PictureArchive, EACCES, {0x0002, 0x0031}),
       "lumbo: data.dat: Permission denied"},
      {"text missing", FileFailure(DataFile::ViewerText, ENOENT, {0x0003, 0x0027}), "lumbo: introtxt.txt: not found"},
      {"text a directory", FileFailure(DataFile::ViewerText, EISDIR, {0x0003, 0x0027}),
       "lumbo: introtxt.txt: Is a directory"},
      {"text short", FileFailure(DataFile::ViewerText, 0, {0x0003, 0x0085}),
       "lumbo: introtxt.txt: shorter than it should be (damaged)"},
      {"module missing", KitFailure(KitProblem::FileDoesNotExist, DataFile::Module, ENOENT),
       "lumbo: lumbo(c).s3m: not found"},
      {"module unopenable", KitFailure(KitProblem::CannotOpen, DataFile::Module, EACCES),
       "lumbo: lumbo(c).s3m: Permission denied"},
      {"module unreadable", KitFailure(KitProblem::CannotRead, DataFile::Module, EIO),
       "lumbo: lumbo(c).s3m: Input/output error"},
      {"module too large", KitFailure(KitProblem::OutOfMemory, DataFile::Module, EFBIG),
       "lumbo: lumbo(c).s3m: File too large"},
      {"module invalid", KitFailure(KitProblem::InvalidModule, DataFile::Module),
       "lumbo: lumbo(c).s3m: damaged (not a module the show can play)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FailureNote(c.failure), c.line + Folders);
    // The box says the console line first, then the note.
    EXPECT_EQ(FailureMessage(c.failure), ConsoleLineOf(c.failure) + "\n\n" + c.line + Folders);
  }
}

// A FIFO in a data file's place is refused unopened; the note says what it is.
TEST_F(StderrLine, SomethingOtherThanAFileIsSaidSo) {
  ScratchDirectory scratch;
  ASSERT_EQ(mkfifo("lumbo(c).s3m", 0600), 0);
  ASSERT_EQ(mkfifo("data.dat", 0600), 0);
  EXPECT_EQ(FailureProblem(KitFailure(KitProblem::CannotOpen, DataFile::Module, EACCES)), "not a regular file");
  EXPECT_EQ(FailureProblem(FileFailure(DataFile::PictureArchive, EACCES, {0x0002, 0x0031})), "not a regular file");
}

TEST_F(StderrLine, FailuresThatAreNotAboutAFileHaveNoNote) {
  const ShowFailure memory = FileFailure(DataFile::None, ENOMEM, {0x0001, 0x0094});
  EXPECT_EQ(FailureNote(memory), "");
  EXPECT_EQ(FailureMessage(memory), "Runtime error 203 at 0001:0094.");
  for (KitProblem problem : {KitProblem::DeviceFailed, KitProblem::OutOfMemory}) {
    EXPECT_EQ(FailureNote(KitFailure(problem)), "");
    EXPECT_EQ(FailureMessage(KitFailure(problem)), std::string("MIDAS Error: ") + KitMessage(problem));
  }
  ShowFailure refused;
  refused.kind = FailureKind::Refused;
  refused.detail = "lumbo: no display to open the window on";
  EXPECT_EQ(FailureNote(refused), refused.detail);
  EXPECT_EQ(FailureMessage(refused), refused.detail);
  EXPECT_EQ(ExitCodeOf(refused), 1);
}

// The message box's text is the failure's alone: the mosaic's Escape line and a window
// closed are ways out, not failures.
TEST_F(StderrLine, WaysOutThatAreNotFailuresLeaveNoBoxText) {
  FreshShow();
  SetShutDownHook(ShutDownShow);
  EXPECT_THROW(ShutDownAndExit(0, "3"), ShowExit);
  EXPECT_EQ(FailureMessage(RunFailure()), "");
  SetShutDownHook(ShutDownShow);
  EXPECT_THROW(RequestQuit(0), ShowExit);
  EXPECT_EQ(FailureMessage(RunFailure()), "");
}

TEST_F(StderrLine, WithNoFoldersSetItNamesTheCurrentFolder) {
  ScratchDirectory scratch;
  DataFoldersLookedIn.clear();
  EXPECT_EQ(FailureNote(FileFailure(DataFile::PictureArchive, ENOENT, {0x0002, 0x0031})),
            "lumbo: data.dat: not found (looked in: " + fs::current_path().string() + ")");
}

// The whole show in a folder that lacks one file, or holds a folder in its place: the console
// line as it always was, and the stderr line beside it in the same words for each file.
TEST_F(StderrLine, TheShowWithEachFileMissingOrAFolder) {
  struct Case {
    const char* missing;
    bool folder_instead;  // a folder of that name in its place
    std::string console;
    int code;
    std::string line;
  };
  const Case cases[] = {
      {"lumbo(c).s3m", false, "MIDAS Error: File does not exist", 0, "lumbo: lumbo(c).s3m: not found"},
      {"data.dat", false, "Runtime error 002 at 0002:0031.", 2, "lumbo: data.dat: not found"},
      {"introtxt.txt", false, "Runtime error 002 at 0003:0027.", 2, "lumbo: introtxt.txt: not found"},
      {"lumbo(c).s3m", true, "MIDAS Error: Unable to read file", 0, "lumbo: lumbo(c).s3m: Is a directory"},
      {"introtxt.txt", true, "Runtime error 005 at 0003:0027.", 5, "lumbo: introtxt.txt: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.missing) + (c.folder_instead ? " a folder" : " missing"));
    ScratchDirectory scratch;
    WriteData(scratch.path(), c.missing);
    if (c.folder_instead) fs::create_directory(scratch.path() / c.missing);
    ResetShow();
    MusicSetPositionSource(nullptr);
    headless::SetTimeLimit(200);
    headless::TapKey(ScanCode::Digit2, 1.2);  // "2 - No musics "
    testing::internal::CaptureStderr();
    int code = ShowMain();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    ASSERT_FALSE(ConsoleLog().empty());
    EXPECT_EQ(ConsoleLog().back(), c.console);
    EXPECT_EQ(err, c.line + Folders + "\n");
    // The message box says both, the console's line first.
    EXPECT_EQ(FailureMessage(RunFailure()), c.console + "\n\n" + c.line + Folders);
  }
}

// The driver may run the show again in the same process: a run that ends well says nothing
// of the one before it that failed.
TEST_F(StderrLine, ASecondRunTellsOnlyItsOwnFailure) {
  ScratchDirectory scratch;
  WriteData(scratch.path(), "data.dat");
  ResetShow();
  MusicSetPositionSource(nullptr);
  headless::SetTimeLimit(200);
  headless::TapKey(ScanCode::Digit2, 1.2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMain(), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  // The window closed at the menu of the second run.
  headless::AddQuit(static_cast<double>(platform::NowNs()) / 1e9 + 0.5, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMain(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(FailureMessage(RunFailure()), "");
}

}  // namespace
