// F12 on the real SDL backend, under SDL's dummy video driver (the CPU path): both files
// are written, the raw one decodes to the frame on show and the other to the presentation
// of that frame with the window's options; and where the pictures folder is looked for.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/present.h"
#include "lowlevel/screenshot.h"
#include "lowlevel/private/state.h"
#include "lowlevel/vga.h"
#include "lowlevel/window.h"
#include "tools/data/png_io.h"

namespace fs = std::filesystem;

namespace {

void Push(SDL_Scancode code, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.type = event.type;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = code;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// A fresh folder for the screenshots, removed afterwards.
struct Folder {
  fs::path path = fs::temp_directory_path() / ("sdl_screenshot_" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

void Wait() { platform::WaitUntilNs(platform::NowNs() + 40'000'000); }

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool IsPng(const fs::path& path) { return Contents(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

TEST(Screenshot, F12WritesTheFrameAndTheFrameAsShown) {
  Folder scratch;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  WindowOptions options;
  options.present.scale = ScaleMode::Integer;
  options.present.scanlines = true;
  options.present.gap_percent = 30;
  options.screenshots = scratch.path.string();
  SetWindowOptions(options);
  Vga.mode = VideoMode::Graphics;
  for (size_t i = 0; i < Vga.screen.size(); ++i) Vga.screen[i] = static_cast<uint8_t>(i * 7 + i / 320 * 3);
  for (size_t i = 0; i < Vga.dac.size(); ++i) {
    Vga.dac[i] = Rgb6{static_cast<uint8_t>(i % 64), static_cast<uint8_t>(i * 5 % 64), static_cast<uint8_t>(i / 4)};
  }
  InstallKeyboard();
  Wait();
  Push(SDL_SCANCODE_F12, true);
  Push(SDL_SCANCODE_F12, false);
  Wait();
  WaitForScreenshots();
  // A window key: the show never sees it (a tap of any other key stays down until the
  // next wait).
  EXPECT_EQ(KeyTable[0x58], 0);

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(scratch.path)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 2u);
  fs::path raw = files[0].string().ends_with("-raw.png") ? files[0] : files[1];
  fs::path shown = raw == files[0] ? files[1] : files[0];
  EXPECT_EQ(raw.filename().string().rfind("screenshot-", 0), 0u);
  EXPECT_EQ(shown.filename().string() + "",
            raw.filename().string().substr(0, raw.filename().string().size() - 8) + ".png");

  Result<Picture> picture = ReadIndexedPng(raw);
  ASSERT_TRUE(picture.ok()) << picture.error;
  EXPECT_TRUE(std::equal(Vga.screen.begin(), Vga.screen.end(), picture.value.page.begin()));
  std::array<uint8_t, 768> dac = DacBytes();
  EXPECT_TRUE(std::equal(dac.begin(), dac.end(), picture.value.palette.begin()));

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shown.string().c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  std::vector<uint32_t> expected(static_cast<size_t>(w * h));
  DisplayFrame frame{Vga.screen.data(), 320, 200, dac.data()};
  Presenter(options.present).Draw(frame, expected.data(), w, h, w);
  int wrong = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    uint32_t got = 0xFF000000u | uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
    wrong += got != expected[i];
  }
  EXPECT_EQ(wrong, 0) << w << "x" << h;
  EXPECT_GE(w, 320);
}

// F12 again and again within a second: every press a whole new pair, and no file already
// there is replaced, whichever of a pair's two names is taken.
TEST(Screenshot, F12ManyTimesInASecondNeverOverwritesEitherFile) {
  Folder scratch;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  WindowOptions options;
  options.screenshots = scratch.path.string();
  SetWindowOptions(options);
  Vga.mode = VideoMode::Graphics;
  for (size_t i = 0; i < Vga.screen.size(); ++i) Vga.screen[i] = static_cast<uint8_t>(i * 3);
  InstallKeyboard();
  Wait();
  // In this second and the next two: the first pair's picture as shown is taken, and the
  // second pair's raw frame.
  std::vector<fs::path> kept;
  for (int64_t when = std::time(nullptr), last = when + 2; when <= last; ++when) {
    kept.push_back(scratch.path / ScreenshotNamesAt(when, 0).shown);
    kept.push_back(scratch.path / ScreenshotNamesAt(when, 1).raw);
  }
  for (const fs::path& file : kept) WriteText(file, "kept");
  constexpr int Presses = 4;
  for (int i = 0; i < Presses; ++i) {
    Push(SDL_SCANCODE_F12, true);
    Push(SDL_SCANCODE_F12, false);
  }
  Wait();
  WaitForScreenshots();

  for (const fs::path& file : kept) EXPECT_EQ(Contents(file), "kept") << file;
  int pairs = 0, files = 0;
  for (const auto& entry : fs::directory_iterator(scratch.path)) {
    ++files;
    const std::string name = entry.path().filename().string();
    if (!name.ends_with("-raw.png") || Contents(entry.path()) == "kept") continue;
    const fs::path shown = scratch.path / (name.substr(0, name.size() - 8) + ".png");
    EXPECT_TRUE(IsPng(entry.path())) << name;
    EXPECT_TRUE(IsPng(shown)) << name << " has no picture as shown beside it";
    pairs += IsPng(entry.path()) && IsPng(shown);
  }
  EXPECT_EQ(pairs, Presses);
  EXPECT_EQ(files, static_cast<int>(kept.size()) + 2 * Presses) << "a file of no pair";
}

// The child of the tests below: F12 pressed SHOT_PRESSES times in one batch of events,
// the presses seen, a stop signal if SHOT_SIGNAL says so, and the program's end at once,
// in the same refresh. Run only when they start it.
TEST(Screenshot, DISABLED_PressesThenTheEnd) {
  const char* folder = std::getenv("SHOT_FOLDER");
  const char* presses = std::getenv("SHOT_PRESSES");
  if (folder == nullptr || presses == nullptr) GTEST_SKIP() << "started by the tests below";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  WindowOptions options;
  options.screenshots = folder;
  // Large, so that each picture takes the writer a while: the signal comes while the first
  // is being written, however busy the machine.
  options.width = 3200;
  options.height = 2400;
  SetWindowOptions(options);
  Vga.mode = VideoMode::Graphics;
  for (size_t i = 0; i < Vga.screen.size(); ++i) Vga.screen[i] = static_cast<uint8_t>(i * 5 + i / 320);
  InstallKeyboard();
  Wait();
  for (int i = 0; i < std::atoi(presses); ++i) {
    Push(SDL_SCANCODE_F12, true);
    Push(SDL_SCANCODE_F12, false);
  }
  platform::WaitUntilNs(platform::NowNs() + 1'000'000);
  if (std::getenv("SHOT_SIGNAL") != nullptr) {
    std::raise(SIGTERM);
    platform::WaitUntilNs(platform::NowNs() + 1'000'000);
  }
  std::exit(0);
}

struct Ended {
  int status = -1;
  std::vector<std::string> lines;  // stderr
  int pairs = 0, strays = 0;       // screenshots whole, and files of no pair
};

Ended PressThenEnd(const fs::path& folder, int presses, bool signal) {
  const fs::path err = folder.string() + ".stderr";
  std::string command = "SHOT_FOLDER='" + folder.string() + "' SHOT_PRESSES=" + std::to_string(presses) +
                        (signal ? " SHOT_SIGNAL=1" : "") + " '" + fs::read_symlink("/proc/self/exe").string() +
                        "' --gtest_also_run_disabled_tests --gtest_filter=Screenshot.DISABLED_PressesThenTheEnd >/dev/null 2>'" +
                        err.string() + "'";
  Ended ended;
  ended.status = std::system(command.c_str());
  std::istringstream text(Contents(err));
  for (std::string line; std::getline(text, line);) ended.lines.push_back(line);
  fs::remove(err);
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with("-raw.png")) {
      const fs::path shown = folder / (name.substr(0, name.size() - 8) + ".png");
      if (IsPng(entry.path()) && IsPng(shown)) {
        ++ended.pairs;
        continue;
      }
    } else if (fs::exists(folder / (name.substr(0, name.size() - 4) + "-raw.png"))) {
      continue;
    }
    ++ended.strays;
  }
  return ended;
}

size_t LinesWith(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
}

// F12 in the refresh the program ends: the end waits for the pictures asked for, and the
// lines name them. Too many at once: the presses past the queue's room are refused with a
// line each. A stop signal: the picture being written is finished, the rest dropped with
// one line.
TEST(Screenshot, PressesAtTheEndAreWrittenBoundedAndDroppedAtASignal) {
  struct Case {
    const char* name;
    int presses;
    bool signal;
  };
  const Case cases[] = {
      {"three at the end", 3, false},
      {"twelve at once", 12, false},
      {"five, then a stop signal", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder scratch;
    const Ended ended = PressThenEnd(scratch.path, c.presses, c.signal);
    ASSERT_EQ(ended.status, 0);
    EXPECT_EQ(ended.strays, 0) << "a file of no pair, or a broken picture";
    const size_t named = LinesWith(ended.lines, "lumbo: screenshot " + scratch.path.string());
    const size_t refused = LinesWith(ended.lines, "lumbo: no screenshot: ");
    EXPECT_EQ(named, static_cast<size_t>(ended.pairs)) << "every pair written is named, and only those";
    for (const auto& entry : fs::directory_iterator(scratch.path)) {
      EXPECT_EQ(LinesWith(ended.lines, entry.path().string()), 1u) << entry.path();
    }
    if (!c.signal && c.presses <= 4) {
      EXPECT_EQ(ended.pairs, c.presses);
      EXPECT_EQ(refused, 0u);
    } else if (!c.signal) {
      // Four wait beside the one being written, if the writer has taken it yet.
      EXPECT_GE(ended.pairs, 4);
      EXPECT_LE(ended.pairs, 5);
      EXPECT_EQ(static_cast<int>(refused) + ended.pairs, c.presses);
    } else {
      EXPECT_LE(ended.pairs, 1) << "only the picture being written is finished";
      const std::string dropped =
          std::to_string(c.presses - ended.pairs - static_cast<int>(refused)) + " screenshots not written: the show was stopped";
      EXPECT_EQ(LinesWith(ended.lines, dropped), 1u) << dropped;
    }
  }
}

// A screenshot's files are created or not at all: one that appears after the folder was
// looked at is left as it is. The tools' own writes replace their output.
TEST(Screenshot, ExclusiveWritesNeverReplaceAFile) {
  Folder scratch;
  std::vector<uint8_t> pixels(4 * 3, 7);
  std::vector<uint32_t> colours(4 * 3, 0xFF102030u);
  std::vector<uint8_t> dac(768, 21);
  const struct {
    const char* name;
    std::function<std::string(const fs::path&, bool)> write;
  } writers[] = {
      {"palette",
       [&](const fs::path& path, bool exclusive) {
         return WritePalettePng(path, pixels.data(), 4, 3, dac.data(), -1, exclusive).error;
       }},
      {"rgb",
       [&](const fs::path& path, bool exclusive) {
         return WriteRgbPng(path, colours.data(), 4, 3, 4, -1, exclusive).error;
       }},
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    const fs::path file = scratch.path / (std::string(writer.name) + ".png");
    WriteText(file, "there first");
    EXPECT_EQ(writer.write(file, true), "cannot create " + file.string());
    EXPECT_EQ(Contents(file), "there first");
    EXPECT_EQ(writer.write(file, false), "");
    EXPECT_TRUE(IsPng(file));
    fs::remove(file);
    EXPECT_EQ(writer.write(file, true), "");
    EXPECT_TRUE(IsPng(file));
  }
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// No folder asked for, or the one asked for has gone (removed while the show ran): the
// pictures folder, else the home folder as xdg-user-dir answers on a fresh account, never
// the folder the show runs in (its data folder, a checkout).
TEST(Screenshot, WithoutAFolderThePicturesFolderElseHomeButNeverTheDataFolder) {
  Folder scratch;
  const fs::path gone = scratch.path / "gone", pictures = scratch.path / "pictures", home = scratch.path / "home",
                 data = scratch.path / "data";
  for (const fs::path& folder : {pictures, home, data}) fs::create_directories(folder);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  unsetenv("XDG_CONFIG_HOME");
  const fs::path previous = fs::current_path();
  fs::current_path(data);
  Vga.mode = VideoMode::Graphics;
  InstallKeyboard();
  struct Case {
    const char* name;
    fs::path asked;        // --screenshots, or none
    const char* pictures;  // XDG_PICTURES_DIR, or none
    fs::path home;         // no user-dirs.dirs there
    fs::path written_to;   // empty: nowhere
  };
  const Case cases[] = {
      {"gone, to the pictures folder", gone, pictures.c_str(), home, pictures},
      {"none asked, to the pictures folder", {}, pictures.c_str(), home, pictures},
      {"none asked nor set up, to the home folder", {}, nullptr, home, home},
      {"gone, nothing set up, to the home folder", gone, nullptr, home, home},
      {"the pictures folder gone too, to the home folder", gone, gone.c_str(), home, home},
      {"the data folder as home, nowhere", {}, nullptr, data, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pictures) {
      setenv("XDG_PICTURES_DIR", c.pictures, 1);
    } else {
      unsetenv("XDG_PICTURES_DIR");
    }
    setenv("HOME", c.home.c_str(), 1);
    WindowOptions options;
    options.screenshots = c.asked;
    SetWindowOptions(options);
    Wait();
    Push(SDL_SCANCODE_F12, true);
    Push(SDL_SCANCODE_F12, false);
    Wait();
    WaitForScreenshots();
    for (const fs::path& folder : {pictures, home, data}) {
      EXPECT_EQ(FilesIn(folder).size(), folder == c.written_to ? 2u : 0u) << folder;
      for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
    }
  }
  RestoreKeyboard();
  fs::current_path(previous);
}

TEST(Screenshot, PicturesFolderAsXdgUserDirGivesIt) {
  struct Case {
    const char* file;
    const char* environment;
    const char* home;
    const char* folder;
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", nullptr, "/home/a", "/home/a/Pictures"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"/srv/pics\"\n", nullptr, "/home/a",
       "/srv/pics"},
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/elsewhere", "/home/a", "/home/a/Bilder"},  // the file wins
      {"", "/from/environment", "/home/a", "/from/environment"},
      {"", "$HOME/Env", "/home/b", "/home/b/Env"},
      {"", nullptr, "/home/a", "/home/a"},  // nothing set up: the home folder
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", nullptr, nullptr, ""},
      {"", nullptr, nullptr, ""},
      {"", nullptr, "relative/home", ""},
      {"XDG_PICTURES_DIR=\"relative\"\n", nullptr, "/home/a", ""},
      {"XDG_PICTURES_DIR=$HOME/unquoted\n", nullptr, "/home/a", "/home/a"},  // not the file's form: as unset
      {"XDG_PICTURES_DIR=\"$(rm -rf ~)\"\n", nullptr, "/home/a", ""},  // never run, never a path
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XdgPicturesFolder(c.file, c.environment, c.home), fs::path(c.folder)) << c.file;
  }
}

TEST(Screenshot, NamesCarryTheDateAndTimeAndNeverRepeatInASecond) {
  setenv("TZ", "UTC", 1);
  tzset();
  ScreenshotNames first = ScreenshotNamesAt(1'798'000'000);
  EXPECT_EQ(first.shown, "screenshot-2026-12-23-042640.png");
  EXPECT_EQ(first.raw, "screenshot-2026-12-23-042640-raw.png");
  ScreenshotNames second = ScreenshotNamesAt(1'798'000'000, 1);
  EXPECT_EQ(second.shown, "screenshot-2026-12-23-042640-2.png");
  EXPECT_EQ(second.raw, "screenshot-2026-12-23-042640-2-raw.png");
}

}  // namespace
