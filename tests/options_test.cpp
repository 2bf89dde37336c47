// The show's command line, where it looks for its data, and the stderr line that names a
// missing or damaged data file and the folders it was looked for in.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lowlevel/console.h"
#include "lowlevel/exit.h"
#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/vga.h"
#include "music/music.h"
#include "show/driver_state.h"
#include "show/options.h"
#include "show/show.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string Allowed =
    "(options: --data DIR, --scale MODE, --aspect SHAPE, --scanlines[=PERCENT], --fullscreen, --window WxH, --vsync, "
    "--screenshots DIR, --help, --version)";

TEST(ShowOptions, NoArgumentsIsThePlainShow) {
  ParsedOptions parsed = ParseShowOptions({});
  EXPECT_EQ(parsed.error, "");
  EXPECT_FALSE(parsed.options.data_dir);
  EXPECT_FALSE(parsed.options.help);
  EXPECT_FALSE(parsed.options.version);
}

TEST(ShowOptions, GoodOptions) {
  ScratchDirectory scratch;
  fs::create_directory("d");
  struct Case {
    std::vector<std::string> args;
    std::optional<fs::path> data_dir;
    bool help, version;
  };
  const Case cases[] = {
      {{"--data", "d"}, "d", false, false},
      {{"--data=d"}, "d", false, false},
      {{"--data", "d", "--data", "."}, ".", false, false},  // the last one counts
      {{"--help"}, std::nullopt, true, false},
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
      {{"-h"}, "lumbo: unknown option '-h' " + Allowed},
      {{"--bogus=1"}, "lumbo: unknown option '--bogus' " + Allowed},
      {{"extra"}, "lumbo: unexpected argument 'extra' " + Allowed},
      {{""}, "lumbo: unexpected argument '' " + Allowed},
      {{"--data"}, "lumbo: --data needs a value: --data DIR"},
      {{"--data", "missing"}, "lumbo: --data: 'missing' is not a folder"},
      {{"--data", "file"}, "lumbo: --data: 'file' is not a folder"},
      {{"--data="}, "lumbo: --data: '' is not a folder"},
      {{"--help=yes"}, "lumbo: --help takes no value"},
      {{"--version", "--bogus"}, "lumbo: unknown option '--bogus' " + Allowed},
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
  EXPECT_EQ(ParseShowOptions({}).options.window.present, PresentOptions{});
  struct Case {
    std::vector<std::string> args;
    std::function<bool(const WindowOptions&)> holds;
  };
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

TEST(ShowOptions, BadWindowValues) {
  ScratchDirectory scratch;
  scratch.Write("file", std::string("x"));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::string size = " is not WIDTHxHEIGHT from 320x240 to 16384x16384";
  const Case cases[] = {
      {{"--scale"}, "lumbo: --scale needs a value: --scale MODE"},
      {{"--scale", "smooth"}, "lumbo: --scale: 'smooth' is not one of sharp, integer, nearest, stretch"},
      {{"--scale="}, "lumbo: --scale: '' is not one of sharp, integer, nearest, stretch"},
      {{"--aspect", "16:9"}, "lumbo: --aspect: '16:9' is not one of 4:3, square"},
      {{"--scanlines=101"}, "lumbo: --scanlines: '101' is not a whole number from 0 to 100"},
      {{"--scanlines=-1"}, "lumbo: --scanlines: '-1' is not a whole number from 0 to 100"},
      {{"--scanlines=50%"}, "lumbo: --scanlines: '50%' is not a whole number from 0 to 100"},
      {{"--scanlines", "50"}, "lumbo: unexpected argument '50' " + Allowed},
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
  for (const char* option : {"--data DIR", "--help", "--version", "--scale MODE", "--aspect SHAPE",
                             "--scanlines[=PERCENT]", "--fullscreen", "--window WxH", "--vsync", "--screenshots DIR"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

// The three files written into a folder, or all but one.
void WriteData(const fs::path& folder, const char* except = nullptr) {
  fs::create_directories(folder);
  for (const char* name : ShowDataFiles) {
    if (except && std::string(name) == except) continue;
    std::vector<uint8_t> bytes = ReadFileBytes(BuiltDataDirectory() / name);
    FILE* out = std::fopen((folder / name).c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

TEST(DataFolder, SearchOrder) {
  ScratchDirectory scratch;
  const fs::path root = scratch.path();
  const fs::path current = root / "here", installed = root / "share" / "lumbo", given = root / "given";
  fs::create_directories(current);
  fs::create_directories(given);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool with_data_option;
    fs::path folder;
    std::vector<fs::path> looked_in;
  };
  const Case cases[] = {
      {"all three here", [&] { WriteData(current); }, false, current, {current}},
      {"all three here and installed", [&] { WriteData(current), WriteData(installed); }, false, current, {current}},
      {"one missing here, installed", [&] { WriteData(current, "introtxt.txt"), WriteData(installed); }, false,
       installed, {current, installed}},
      {"none here, installed", [&] { WriteData(installed); }, false, installed, {current, installed}},
      // Nowhere to go: the show stays here and fails as it always has.
      {"none here, nothing installed", [] {}, false, current, {current, installed}},
      // --data is the only place looked in, even when the current folder holds the data.
      {"--data over a full current folder", [&] { WriteData(current), WriteData(installed); }, true, given, {given}},
      {"--data to an empty folder", [&] { WriteData(installed); }, true, given, {given}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(current / "data.dat"), fs::remove_all(current / "introtxt.txt"),
        fs::remove_all(current / "lumbo(c).s3m");
    fs::remove_all(root / "share");
    c.arrange();
    ShowOptions options;
    if (c.with_data_option) options.data_dir = given;
    DataFolderChoice choice = ChooseDataFolder(options, current, installed);
    EXPECT_EQ(choice.folder, c.folder);
    EXPECT_EQ(choice.looked_in, c.looked_in);
  }
}

TEST(DataFolder, RelativeDataFolderIsNamedInFull) {
  ScratchDirectory scratch;
  fs::create_directory("d");
  ShowOptions options;
  options.data_dir = "d";
  DataFolderChoice choice = ChooseDataFolder(options, scratch.path(), "");
  EXPECT_EQ(choice.folder, fs::current_path() / "d");
  EXPECT_EQ(choice.looked_in, std::vector<fs::path>{fs::current_path() / "d"});
}

TEST(DataFolder, InstalledFolderIsBesideTheProgramsFolder) {
  EXPECT_EQ(InstalledDataFolder("/usr/bin/lumbo"), fs::path("/usr/share/lumbo"));
  EXPECT_EQ(InstalledDataFolder("/opt/x/bin/lumbo"), fs::path("/opt/x/share/lumbo"));
  EXPECT_EQ(InstalledDataFolder("/tmp/root/usr/bin/lumbo"), fs::path("/tmp/root/usr/share/lumbo"));
}

TEST(DataFolder, RunningExecutableIsThisTest) {
  fs::path self = RunningExecutable(nullptr);
  EXPECT_EQ(self.filename(), "options_test");
  EXPECT_TRUE(fs::is_regular_file(self));
}

// --- the stderr line beside the console line ---------------------------------------------

struct StderrLine : ::testing::Test {
  void SetUp() override {
    DataFoldersLookedIn = {"/home/u/somewhere", "/usr/share/lumbo"};
    // As the driver registers them at the start of the run.
    SetFileErrorNote(NoteFileError);
    SetSoundKitErrorNote(NoteSoundKitError);
  }
  void TearDown() override {
    DataFoldersLookedIn.clear();
    SetFileErrorNote(nullptr);
    SetSoundKitErrorNote(nullptr);
    ResetShow();
  }
  static constexpr const char* Folders = " (looked in: /home/u/somewhere, /usr/share/lumbo)\n";

  // What the way out writes on stderr for a call that ends the show.
  static std::string StderrOf(const std::function<void()>& way_out) {
    FreshShow();
    testing::internal::CaptureStderr();
    try {
      way_out();
    } catch (const ShowExit&) {
    }
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(StderrLine, EveryDataFileFailureNamesTheFileAndTheFolders) {
  struct Case {
    const char* name;
    std::function<void()> way_out;
    std::string line;
  };
  const Case cases[] = {
      {"archive missing", [] { FileError(ENOENT, {0x0002, 0x0031}); }, "lumbo: data.dat: No such file or directory"},
      {"archive short", [] { FileError(0, {0x0002, 0x00A6}); }, "lumbo: data.dat: shorter than it should be (damaged)"},
      {"archive unreadable", [] { FileError(EACCES, {0x0002, 0x0031}); }, "lumbo: data.dat: Permission denied"},
      {"text missing", [] { FileError(ENOENT, {0x0003, 0x0027}); }, "lumbo: introtxt.txt: No such file or directory"},
      {"text a directory", [] { FileError(EISDIR, {0x0003, 0x0027}); }, "lumbo: introtxt.txt: Is a directory"},
      {"text short", [] { FileError(0, {0x0003, 0x0085}); },
       "lumbo: introtxt.txt: shorter than it should be (damaged)"},
      {"module missing", [] { SoundKitError("File does not exist"); }, "lumbo: lumbo(c).s3m: not found"},
      {"module unopenable", [] { SoundKitError("Unable to open file"); }, "lumbo: lumbo(c).s3m: cannot be opened"},
      {"module unreadable", [] { SoundKitError("Unable to read file"); }, "lumbo: lumbo(c).s3m: cannot be read"},
      {"module invalid", [] { SoundKitError("Invalid module file"); },
       "lumbo: lumbo(c).s3m: damaged (not a module the show can play)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StderrOf(c.way_out), c.line + Folders);
  }
}

TEST_F(StderrLine, FailuresThatAreNotAboutAFileWriteNoLine) {
  EXPECT_EQ(StderrOf([] { RunError(203, {0x0001, 0x0094}); }), "");
  EXPECT_EQ(StderrOf([] { SoundKitError("Sound device initialization failed"); }), "");
  EXPECT_EQ(StderrOf([] { SoundKitError("Out of conventional memory"); }), "");
}

TEST_F(StderrLine, WithNoFoldersSetItNamesTheCurrentFolder) {
  ScratchDirectory scratch;
  DataFoldersLookedIn.clear();
  EXPECT_EQ(StderrOf([] { FileError(ENOENT, {0x0002, 0x0031}); }),
            "lumbo: data.dat: No such file or directory (looked in: " + fs::current_path().string() + ")\n");
}

// The whole show in a folder that lacks one file: the console line as it always was, and
// the stderr line beside it.
TEST_F(StderrLine, TheShowMissingEachFile) {
  struct Case {
    const char* missing;
    std::string console;
    int code;
    std::string line;
  };
  const Case cases[] = {
      {"lumbo(c).s3m", "MIDAS Error: File does not exist", 0, "lumbo: lumbo(c).s3m: not found"},
      {"data.dat", "Runtime error 002 at 0002:0031.", 2, "lumbo: data.dat: No such file or directory"},
      {"introtxt.txt", "Runtime error 002 at 0003:0027.", 2, "lumbo: introtxt.txt: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    ScratchDirectory scratch;
    WriteData(scratch.path(), c.missing);
    ResetShow();
    MusicSetPositionSource(nullptr);
    headless::SetTimeLimit(200);
    headless::TapKey(0x03, 1.2);  // "2 - No musics "
    testing::internal::CaptureStderr();
    int code = ShowMain();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    ASSERT_FALSE(ConsoleLog().empty());
    EXPECT_EQ(ConsoleLog().back(), c.console);
    EXPECT_EQ(err, c.line + Folders);
  }
}

}  // namespace
