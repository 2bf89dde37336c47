// The driver through the headless backend: the menu, its fade and keys, and the
// orderly shutdown before every message.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "lowlevel/console.h"
#include "lowlevel/exit.h"
#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/scancodes.h"
#include "lowlevel/private/state.h"
#include "lowlevel/vga.h"
#include "music/music.h"
#include "show/driver_state.h"
#include "show/show.h"
#include "tests/test_support.h"
#include "tools/s3m/test_song.h"

namespace {

// The fade-in ends after 64 refreshes: keys scripted from here on meet the menu loop.
constexpr double AfterFade = 64 / 70.086 + 0.05;

const std::vector<std::string> MenuLines = {
    "", "", "Uses midas sound system", "", "Choose : ", "", "1 - Musics", "2 - No musics "};

std::string TextRow(int row) {
  std::string line;
  for (int c = 0; c < TextColumns; ++c) line += static_cast<char>(Vga.text[row * TextColumns + c] & 0xFF);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

struct ShowRun {
  int exit_code;
  std::vector<std::string> console;
};

// Runs the show in a scratch directory without a module: the run ends at MusicLoad.
ShowRun RunWithoutModule() {
  int code = ShowMain();
  return {code, ConsoleLog()};
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShow();
    headless::SetTimeLimit(60);
  }
  ScratchDirectory scratch_;
};

TEST_F(DriverTest, MenuWritesItsEightLinesAndFadesInFromBlack) {
  std::vector<std::array<uint8_t, 3>> entry7;  // DAC entry 7 at each refresh of the fade
  std::vector<uint8_t> entry1_green;
  headless::SetRefreshObserver([&](int64_t refresh) {
    if (refresh > 66) return;
    entry7.push_back({Vga.dac[7].red, Vga.dac[7].green, Vga.dac[7].blue});
    entry1_green.push_back(Vga.dac[1].green);
  });
  headless::TapKey(ScanCode::Digit2, AfterFade);
  ShowRun run = RunWithoutModule();

  ASSERT_GE(run.console.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(run.console.begin(), run.console.begin() + 8), MenuLines);
  ASSERT_GE(entry7.size(), 66u);
  // Refresh i shows the level set before the i-th retrace wait.
  EXPECT_EQ(entry7[0], (std::array<uint8_t, 3>{0, 0, 0}));
  for (int i = 1; i <= 64; ++i) {
    uint8_t level = static_cast<uint8_t>(i - 1);
    EXPECT_EQ(entry7[i], (std::array<uint8_t, 3>{level, level, level})) << i;
    EXPECT_EQ(entry1_green[i], level) << i;
  }
  EXPECT_EQ(entry7[65], (std::array<uint8_t, 3>{63, 63, 63}));
}

// Every entry of 1 to 16 rises with the same level at the same refresh; entry 0, the
// background, stays black, and entries from 17 on keep the text palette's colours.
TEST_F(DriverTest, MenuFadeLiftsEntriesOneToSixteenAndNoOthers) {
  std::vector<std::vector<uint8_t>> dacs;  // the DAC at each refresh of the fade
  headless::SetRefreshObserver([&](int64_t refresh) {
    if (refresh <= 66) dacs.push_back(DacAsBytes());
  });
  headless::TapKey(ScanCode::Digit2, AfterFade);
  RunWithoutModule();

  ResetShow();
  EnterTextMode();
  const std::vector<uint8_t> text_palette = DacAsBytes();
  ASSERT_GE(dacs.size(), 66u);
  for (int r = 0; r <= 65; ++r) {
    // Refresh r shows the level set before the r-th retrace wait: 0 at first, 63 at the end.
    const uint8_t level = static_cast<uint8_t>(r == 0 ? 0 : std::min(r - 1, 63));
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) {
        const uint8_t want = i == 0 ? 0 : i <= 16 ? level : text_palette[i * 3 + c];
        ASSERT_EQ(dacs[r][i * 3 + c], want) << "refresh " << r << ", entry " << i << ", component " << c;
      }
    }
  }
}

TEST_F(DriverTest, MenuLinesStandOnTheTextScreenFromTheTop) {
  std::vector<std::string> rows;
  headless::SetRefreshObserver([&](int64_t refresh) {
    if (refresh == 10) {
      for (int r = 0; r < 9; ++r) rows.push_back(TextRow(r));
    }
  });
  headless::TapKey(ScanCode::Digit1, AfterFade);
  RunWithoutModule();
  std::vector<std::string> expected;
  for (const auto& line : MenuLines) {
    std::string trimmed = line;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    expected.push_back(trimmed);
  }
  expected.push_back("");
  EXPECT_EQ(rows, expected);
}

struct MenuCase {
  const char* name;
  std::vector<std::pair<double, uint8_t>> events;  // (time in s, set-1 byte)
  int expected_choice;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuKeys : public DriverTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuKeys, ChooseAsTheMenuTestsThem) {
  const MenuCase& c = GetParam();
  for (const auto& [time, byte] : c.events) headless::AddKeyEvent(static_cast<int64_t>(time * 1e9), byte);
  ShowRun run = RunWithoutModule();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(MusicChoice, c.expected_choice);
  EXPECT_EQ(MusicSilent(), c.expected_choice == 1);
}

const double T = AfterFade;
INSTANTIATE_TEST_SUITE_P(
    Driver, MenuKeys,
    ::testing::Values(
        MenuCase{"Main1", {{T, 0x02}, {T + 0.1, 0x82}}, 0}, MenuCase{"Main2", {{T, 0x03}, {T + 0.1, 0x83}}, 1},
        MenuCase{"Keypad1OrEnd", {{T, 0x4F}, {T + 0.1, 0xCF}}, 0},
        MenuCase{"GreyEnd", {{T, 0xE0}, {T, 0x4F}, {T + 0.1, 0xE0}, {T + 0.1, 0xCF}}, 0},
        MenuCase{"Keypad2", {{T, 0x50}, {T + 0.1, 0xD0}}, 1},
        MenuCase{"GreyDown", {{T, 0xE0}, {T, 0x50}, {T + 0.1, 0xE0}, {T + 0.1, 0xD0}}, 1},
        // Both groups held in one pass: the second test wins.
        MenuCase{"BothHeldRunsSilent", {{0.5, 0x02}, {0.5, 0x03}, {T + 0.1, 0x82}, {T + 0.1, 0x83}}, 1},
        MenuCase{"EndAndDownRunSilent", {{0.5, 0x4F}, {0.5, 0x50}, {T + 0.1, 0xCF}, {T + 0.1, 0xD0}}, 1},
        // A key pressed and released during the fade-in is not seen.
        MenuCase{"ReleasedDuringFadeIsMissed", {{0.2, 0x03}, {0.3, 0x83}, {T + 0.5, 0x02}, {T + 0.6, 0x82}}, 0},
        // One still held when the fade ends counts at once.
        MenuCase{"HeldThroughFadeCounts", {{0.2, 0x03}, {T + 0.5, 0x02}, {T + 0.6, 0x82}, {T + 0.7, 0x83}}, 1},
        // Escape, Enter and Space do nothing at the menu.
        MenuCase{"OtherKeysIgnored",
                 {{T, 0x01},
                  {T + 0.1, 0x81},
                  {T + 0.2, 0x1C},
                  {T + 0.3, 0x9C},
                  {T + 0.4, 0x39},
                  {T + 0.5, 0xB9},
                  {T + 1.0, 0x03},
                  {T + 1.1, 0x83}},
                 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(DriverTest, MenuWaitsForAChoiceForAsLongAsItTakes) {
  headless::TapKey(ScanCode::Digit1, 30.0);
  ShowRun run = RunWithoutModule();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_GE(platform::NowNs(), 30'000'000'000);
  EXPECT_LT(platform::NowNs(), 30'000'000'000 + 2 * headless::PollCostNs);
}

TEST_F(DriverTest, MissingModuleEndsAfterTheShutdownWithTheKitMessage) {
  headless::TapKey(ScanCode::Digit1, AfterFade);
  ShowRun run = RunWithoutModule();
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_FALSE(run.console.empty());
  EXPECT_EQ(run.console.back(), "MIDAS Error: File does not exist");
  // Text mode afresh: the message is on a cleared screen's first line.
  EXPECT_EQ(Vga.mode, VideoMode::Text);
  EXPECT_EQ(TextRow(0), "MIDAS Error: File does not exist");
  EXPECT_EQ(TextRow(1), "");
  EXPECT_FALSE(KeyboardInstalled());
  EXPECT_FALSE(headless::AudioOpen());
}

TEST_F(DriverTest, ModuleWithoutSignatureIsAnInvalidModuleFile) {
  std::vector<uint8_t> not_a_module(4096, 0);
  not_a_module[0x1D] = 16;
  scratch_.Write("lumbo(c).s3m", not_a_module);
  headless::TapKey(ScanCode::Digit1, AfterFade);
  ShowRun run = RunWithoutModule();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.console.back(), "MIDAS Error: Invalid module file");
  EXPECT_FALSE(headless::AudioOpen());
}

struct QuitCase {
  const char* name;
  double time_s;
  int exit_code;
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitDuringMenu : public DriverTest, public ::testing::WithParamInterface<QuitCase> {};

// The window's close button and the termination signals end the show in order, with no
// message of their own.
TEST_P(QuitDuringMenu, ShutsDownAndEndsWithTheCode) {
  headless::AddQuit(GetParam().time_s, GetParam().exit_code);
  ShowRun run = RunWithoutModule();
  EXPECT_EQ(run.exit_code, GetParam().exit_code);
  EXPECT_EQ(run.console.size(), MenuLines.size());
  EXPECT_FALSE(KeyboardInstalled());
  // In the menu the shutdown leaves the text screen as it was.
  EXPECT_EQ(TextRow(2), "Uses midas sound system");
}

INSTANTIATE_TEST_SUITE_P(Driver, QuitDuringMenu,
                         ::testing::Values(QuitCase{"WindowClosedDuringFade", 0.3, 0},
                                           QuitCase{"WindowClosedAtMenu", 2.0, 0},
                                           QuitCase{"Sigint", 2.0, 128 + SIGINT},
                                           QuitCase{"Sigterm", 2.0, 128 + SIGTERM}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(DriverTest, ShutDownShowTwiceDoesNothingMore) {
  InstallKeyboard();
  ShutDownShow();
  EXPECT_FALSE(KeyboardInstalled());
  Vga.text[0] = 'X' | 0x0700;
  ShutDownShow();
  EXPECT_EQ(Vga.text[0] & 0xFF, 'X');
}

// The shutdown from the show's furthest state: graphics mode, the module playing. Each step
// runs once: a second call leaves alone what was put in force again behind its back.
TEST_F(DriverTest, ShutDownShowTwiceFromGraphicsWithTheKitOpenUndoesEachStepOnce) {
  scratch_.Write("song.s3m", s3m::WriteModule(s3m::TestSong(8, 16, 1, 255)));
  headless::SetRecordAudio(false);
  InstallKeyboard();
  MusicSetDefaults();
  MusicInit();
  Driver.kit_initialised = true;
  Driver.module = MusicLoad("song.s3m");
  Driver.module_loaded = true;
  MusicPlay(Driver.module, 0);
  Driver.module_playing = true;
  EnterGraphicsMode();
  Driver.graphics_mode = true;
  WaitUnits(2000);
  MusicGetInfo();
  ASSERT_GT(PlayInfo.position, 0);

  ShutDownShow();
  EXPECT_FALSE(KeyboardInstalled());
  EXPECT_FALSE(headless::AudioOpen());
  EXPECT_EQ(Vga.mode, VideoMode::Text);
  EXPECT_FALSE(Driver.module_playing);
  EXPECT_FALSE(Driver.module_loaded);
  EXPECT_FALSE(Driver.kit_initialised);
  EXPECT_FALSE(Driver.graphics_mode);
  EXPECT_EQ(Driver.module, nullptr);

  // Graphics and a playing song again, not the driver's.
  EnterGraphicsMode();
  MusicInit();
  MusicModule other = MusicLoad("song.s3m");
  MusicPlay(other, 0);
  ShutDownShow();
  EXPECT_EQ(Vga.mode, VideoMode::Graphics);
  EXPECT_TRUE(headless::AudioOpen());
  WaitUnits(2000);
  MusicGetInfo();
  EXPECT_GT(PlayInfo.position, 0);  // not stopped
  MusicStop(other);
  MusicFree(other);
  MusicClose();
  EnterTextMode();
}

TEST(RunErrorLine, FormatsNumberAndPlace) {
  EXPECT_EQ(FormatRunError(2, {0x0002, 0x0031}), "Runtime error 002 at 0002:0031.");
  EXPECT_EQ(FormatRunError(100, {0x1A2B, 0x00FF}), "Runtime error 100 at 1A2B:00FF.");
  EXPECT_EQ(FormatRunError(203, {0, 0}), "Runtime error 203 at 0000:0000.");
}

TEST(RunErrorLine, MapsSystemErrorsToTheShowsNumbers) {
  struct Case {
    int errno_value, number;
  };
  const Case cases[] = {{0, 100},   {ENOENT, 2}, {EMFILE, 4},   {ENFILE, 4}, {EACCES, 5},
                        {EPERM, 5}, {EISDIR, 5}, {ENOMEM, 203}, {EIO, 161},  {ENXIO, 152}};
  for (const Case& c : cases) EXPECT_EQ(ErrorNumberOfErrno(c.errno_value), c.number) << c.errno_value;
}

}  // namespace
