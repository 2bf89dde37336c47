// Every way the whole show can fail or be stopped, end to end on the headless backend,
// with copies of the show's own data files damaged one way at a time. Each run checks
// the exact console line, the exit code, and the state at the moment the line was
// written: the shutdown must already have handed everything back.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <system_error>
#include <ostream>
#include <string>
#include <vector>

#include "assets/picture.h"
#include "assets/show_files.h"
#include "lowlevel/console.h"
#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/scancodes.h"
#include "lowlevel/private/state.h"
#include "lowlevel/vga.h"
#include "music/music.h"
#include "music/test_hooks.h"
#include "scenes/blocks.h"
#include "show/show.h"
#include "show/test_hooks.h"
#include "tests/test_support.h"
#include "tools/capture/key_script.h"
#include "tools/data/encoder.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t MenuLineCount = 8;
constexpr uint16_t BlankCell = ' ' | 0x07 << 8;

// The state when a line after the menu's was about to be written.
struct Message {
  std::string line;
  std::string scene;
  bool keyboard_installed;
  bool audio_open;
  bool text_mode;
  bool screen_blank;  // text mode set afresh: nothing on it, cursor at the top left
};

struct Span {
  std::string scene;
  double start_s, end_s;
};

struct Outcome {
  int exit_code = -1;
  std::vector<Message> messages;
  std::vector<Span> spans;  // the scenes as the refreshes found them
  std::string last_scene;
  int max_top_line = 0;
};

double NowS() { return static_cast<double>(platform::NowNs()) / 1e9; }

bool TextScreenBlank() {
  return std::all_of(Vga.text.begin(), Vga.text.end(), [](uint16_t cell) { return cell == BlankCell; }) &&
         Vga.cursor_row == 0 && Vga.cursor_column == 0;
}

void ScriptKeys(const std::string& text) {
  KeyScript script = ParseKeyScript(text);
  ASSERT_EQ(script.error, "");
  ScheduleKeyScript(script);
}

void FreshMachine() {
  ResetShow();
  MusicSetPositionSource(nullptr);
  headless::SetRecordAudio(false);
}

// The whole show in the current directory. `extra` scripts more (quits, focus losses,
// the audio device) after the machine is fresh; `at_refresh` sees every refresh.
Outcome RunShow(const std::string& keys, const std::function<void()>& extra = {},
                const std::function<void()>& at_refresh = {}, double limit_s = 200) {
  FreshMachine();
  headless::SetTimeLimit(limit_s);
  ScriptKeys(keys);
  if (extra) extra();
  Outcome outcome;
  headless::SetRefreshObserver([&](int64_t) {
    std::string scene = RunningScene;
    if (outcome.spans.empty() || outcome.spans.back().scene != scene) outcome.spans.push_back({scene, NowS(), NowS()});
    outcome.spans.back().end_s = NowS();
    outcome.last_scene = scene;
    outcome.max_top_line = std::max<int>(outcome.max_top_line, TopLine);
    if (at_refresh) at_refresh();
  });
  headless::SetConsoleObserver([&](std::string_view line) {
    if (ConsoleLog().size() < MenuLineCount) return;
    outcome.messages.push_back({std::string(line), RunningScene, KeyboardInstalled(), headless::AudioOpen(),
                                Vga.mode == VideoMode::Text, TextScreenBlank()});
  });
  try {
    outcome.exit_code = ShowMain();
  } catch (const headless::TimeLimitExceeded&) {
    ShutDownShow();  // hands back the module, as the run would have
    outcome.exit_code = -2;
  }
  headless::SetRefreshObserver(nullptr);
  headless::SetConsoleObserver(nullptr);
  return outcome;
}

const Span* SpanOf(const std::vector<Span>& spans, const std::string& scene) {
  for (const Span& span : spans) {
    if (span.scene == scene) return &span;
  }
  return nullptr;
}

void WriteBuiltData(const ScratchDirectory& scratch) {
  for (const char* name : {PictureArchiveName, ViewerTextName, ModuleName}) {
    scratch.Write(name, ReadFileBytes(BuiltDataDirectory() / name));
  }
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(std::min(size, bytes.size()));
  return bytes;
}

// The intact show's timeline, found once: when the viewer starts decides when the
// standard script presses Escape, and the full run with that script gives every scene.
struct Timeline {
  std::string script;  // music on, Escape two seconds into the viewer
  std::vector<Span> spans;
};

const Timeline& IntactTimeline() {
  static const Timeline timeline = [] {
    ScratchDirectory scratch;
    WriteBuiltData(scratch);
    // The viewer waits for Escape: this first run is ended as a time limit would end it,
    // at the viewer's first refresh.
    Outcome open_ended = RunShow("1@1.2", {}, [] {
      if (std::string_view(RunningScene) == "viewer") throw headless::TimeLimitExceeded();
    });
    const Span* viewer = SpanOf(open_ended.spans, "viewer");
    if (viewer == nullptr) throw std::runtime_error("the intact show never reached the viewer");
    Timeline t;
    t.script = "1@1.2 Escape@" + std::to_string(viewer->start_s + 2);
    t.spans = RunShow(t.script).spans;
    return t;
  }();
  return timeline;
}

double MiddleOf(const std::string& scene) {
  const Span* span = SpanOf(IntactTimeline().spans, scene);
  if (span == nullptr) throw std::runtime_error("no scene " + scene + " in the intact show");
  return (span->start_s + span->end_s) / 2;
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    IntactTimeline();
    WriteBuiltData(scratch_);
  }
  void TearDown() override { FreshMachine(); }

  // One fatal line after the menu, written after the shutdown had handed everything back.
  static void ExpectEndedWith(const Outcome& outcome, const std::string& line, int code, const std::string& scene) {
    EXPECT_EQ(outcome.exit_code, code);
    ASSERT_EQ(outcome.messages.size(), 1u);
    const Message& m = outcome.messages[0];
    EXPECT_EQ(m.line, line);
    EXPECT_EQ(m.scene, scene);
    EXPECT_FALSE(m.keyboard_installed);
    EXPECT_FALSE(m.audio_open);
    EXPECT_TRUE(m.text_mode);
    EXPECT_TRUE(m.screen_blank);
    // And it is what stays on the screen: the first row of the text screen.
    std::string row0;
    for (size_t c = 0; c < line.size(); ++c) row0 += static_cast<char>(Vga.text[c] & 0xFF);
    EXPECT_EQ(row0, line);
    EXPECT_EQ(Vga.text[line.size()], BlankCell);
  }

  // The show ran to its end: every scene, no message, handed back.
  static void ExpectRanToTheEnd(const Outcome& outcome) {
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_EQ(outcome.last_scene, "credits");
    EXPECT_STREQ(RunningScene, "end");
    EXPECT_FALSE(KeyboardInstalled());
    EXPECT_FALSE(headless::AudioOpen());
    EXPECT_EQ(Vga.mode, VideoMode::Text);
  }

  ScratchDirectory scratch_;
};

// --- data.dat --------------------------------------------------------------------------

struct Record {
  const char* name;
  uint32_t offset;
  const char* scene;  // the scene that loads it
};

// In the order the show loads them.
constexpr Record LoadOrder[] = {{"logo", LogoPictureOffset, "logo"},
                                {"mosaic", MosaicPictureOffset, "mosaic"},
                                {"displacement", DisplacePictureOffset, "displace"},
                                {"title bars", TitleBarsPictureOffset, "titlebars"},
                                {"font", FontPictureOffset, "viewer"}};

// A data.dat cut to `size` bytes fails in the first scene whose record no longer lies
// wholly inside it, which is not always the record that was cut: the logo, loaded first,
// lies after the mosaic record, so a cut in the mosaic record ends the show in the logo.
std::string FirstSceneCutAt(const std::vector<uint8_t>& archive, size_t size) {
  for (const Record& record : LoadOrder) {
    DecodedRecord decoded = DecodeRecordBytes(archive.data() + record.offset, archive.size() - record.offset);
    if (record.offset + decoded.bytes_read > size) return record.scene;
  }
  return "";
}

TEST_F(Faults, ArchiveCutInsideEachRecordsStreamAndPaletteEndsWithError100) {
  const std::vector<uint8_t> archive = ReadFileBytes(BuiltDataDirectory() / PictureArchiveName);
  for (const Record& record : LoadOrder) {
    DecodedRecord decoded = DecodeRecordBytes(archive.data() + record.offset, archive.size() - record.offset);
    ASSERT_EQ(decoded.end, DecodeEnd::Complete) << record.name;
    const size_t palette_at = record.offset + decoded.bytes_read - PaletteBytes;
    struct CutAt {
      std::string where;
      size_t size;
    };
    const CutAt cuts[] = {{"in its stream", (record.offset + 2 + palette_at) / 2},
                          {"in its palette", palette_at + PaletteBytes / 2 + 1}};
    for (const CutAt& cut : cuts) {
      SCOPED_TRACE(std::string(record.name) + " record cut " + cut.where + " at " + std::to_string(cut.size));
      scratch_.Write(PictureArchiveName, Cut(archive, cut.size));
      Outcome outcome = RunShow(IntactTimeline().script);
      ExpectEndedWith(outcome, "Runtime error 100 at 0002:00A6.", 100, FirstSceneCutAt(archive, cut.size));
    }
  }
}

TEST_F(Faults, ArchiveMissingUnreadableOrADirectoryOrTooShortForAnOffset) {
  const std::vector<uint8_t> archive = ReadFileBytes(BuiltDataDirectory() / PictureArchiveName);
  DecodedRecord font = DecodeRecordBytes(archive.data() + FontPictureOffset, archive.size() - FontPictureOffset);
  const size_t font_end = FontPictureOffset + font.bytes_read;
  ASSERT_LT(font_end, DisplacePictureOffset);
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* line;
    int code;
    const char* scene;
  };
  const Case cases[] = {
      {"missing", [] { fs::remove(PictureArchiveName); }, "Runtime error 002 at 0002:0031.", 2, "logo"},
      // Opening a directory succeeds here; its first read is refused.
      {"a directory",
       [] {
         fs::remove(PictureArchiveName);
         fs::create_directory(PictureArchiveName);
       },
       "Runtime error 005 at 0002:00A6.", 5, "logo"},
      // Every record before the last is whole; the displacement picture's offset lies
      // past the end (the title bars and the font would come after it).
      {"ends before the last record's offset",
       [&] { scratch_.Write(PictureArchiveName, Cut(archive, font_end + 100)); }, "Runtime error 100 at 0002:00A6.",
       100, "displace"},
      {"ends at the last record's offset",
       [&] { scratch_.Write(PictureArchiveName, Cut(archive, DisplacePictureOffset)); },
       "Runtime error 100 at 0002:00A6.", 100, "displace"},
      {"empty", [&] { scratch_.Write(PictureArchiveName, std::vector<uint8_t>{}); }, "Runtime error 100 at 0002:00A6.",
       100, "logo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBuiltData(scratch_);
    c.damage();
    Outcome outcome = RunShow(IntactTimeline().script);
    ExpectEndedWith(outcome, c.line, c.code, c.scene);
    fs::remove_all(PictureArchiveName);
  }
}

TEST_F(Faults, ArchiveWithoutReadPermissionIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000; the directory case covers error 5";
  ASSERT_EQ(::chmod(PictureArchiveName, 0), 0);
  Outcome outcome = RunShow(IntactTimeline().script);
  ::chmod(PictureArchiveName, 0644);
  ExpectEndedWith(outcome, "Runtime error 005 at 0002:0031.", 5, "logo");
}

// --- introtxt.txt ----------------------------------------------------------------------

TEST_F(Faults, TextMissingOrADirectoryEndsInTheViewer) {
  struct Case {
    const char* name;
    bool directory;
    const char* line;
    int code;
  };
  const Case cases[] = {{"missing", false, "Runtime error 002 at 0003:0027.", 2},
                        {"a directory", true, "Runtime error 005 at 0003:0027.", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(ViewerTextName);
    if (c.directory) fs::create_directory(ViewerTextName);
    Outcome outcome = RunShow(IntactTimeline().script);
    ExpectEndedWith(outcome, c.line, c.code, "viewer");
  }
}

TEST_F(Faults, EmptyTextShowsTheBackgroundAndNoKeyScrolls) {
  scratch_.Write(ViewerTextName, std::string());
  const double viewer = SpanOf(IntactTimeline().spans, "viewer")->start_s;
  int frames_checked = 0, frames_differing = 0;
  Outcome outcome = RunShow(IntactTimeline().script + " Down@" + std::to_string(viewer + 0.3) + "+0.5 PageDown@" +
                                std::to_string(viewer + 1) + "+0.5",
                            {}, [&] {
                              if (std::string_view(RunningScene) != "viewer" || NowS() < viewer + 0.2) return;
                              ++frames_checked;
                              frames_differing += std::memcmp(Screen, SourcePage, PageSize) != 0;
                            });
  ExpectRanToTheEnd(outcome);
  EXPECT_EQ(LineCount, 0);
  EXPECT_EQ(outcome.max_top_line, 1);
  EXPECT_GT(frames_checked, 50);
  EXPECT_EQ(frames_differing, 0);
}

TEST_F(Faults, TextOfOneByteMoreThanTheBufferIsReadToTheBuffersEnd) {
  // 1470 whole lines fill 49980 bytes; the 50001st byte is one more quote mark, which
  // would make 1471 lines if it were read.
  std::string text;
  for (int r = 0; r < 1470; ++r) {
    std::string line = "LINE " + std::to_string(r);
    line.resize(31, ' ');
    text += line + "'\r\n";
  }
  text += std::string(20, 'X') + "'";
  ASSERT_EQ(text.size(), 50001u);
  scratch_.Write(ViewerTextName, text);
  const double viewer = SpanOf(IntactTimeline().spans, "viewer")->start_s;
  // Page Down held for 7 s: fourteen lines a frame reach the end in about 5.6 s.
  Outcome outcome =
      RunShow("1@1.2 PageDown@" + std::to_string(viewer + 0.5) + "+7 Escape@" + std::to_string(viewer + 8));
  ExpectRanToTheEnd(outcome);
  EXPECT_EQ(LineCount, 1470);
  EXPECT_EQ(outcome.max_top_line, 1470 - 14);
}

// Blocks handed out full of a letter, as memory that held a text before might be.
uint8_t* LetteredBlock(size_t size) {
  auto* block = new (std::align_val_t(16)) uint8_t[size];
  std::memset(block, 'X', size);
  return block;
}

// The viewer clears TextBuffer only to offset 32000, and the lines past the file's end
// that a text of many quote marks lets it scroll to read on past that.
TEST_F(Faults, TextOfMoreQuoteMarksThanLinesShowsNothingPastItsEnd) {
  // 20 lines and then 1500 quote marks: 1520 lines in 2180 bytes. From line 65 on every
  // line starts past the file's last byte.
  scratch_.Write(ViewerTextName, NumberedText(20) + std::string(1500, '\''));
  const double viewer = SpanOf(IntactTimeline().spans, "viewer")->start_s;
  int refreshes_past_the_text = 0, refreshes_drawn_there = 0;
  Outcome outcome = RunShow(
      "1@1.2 PageDown@" + std::to_string(viewer + 0.5) + "+7 Escape@" + std::to_string(viewer + 8),
      [] { BlockAllocatorForTests = LetteredBlock; },
      [&] {
        if (std::string_view(RunningScene) != "viewer" || TopLine < 65) return;
        ++refreshes_past_the_text;
        refreshes_drawn_there += std::memcmp(Screen, SourcePage, PageSize) != 0;
      });
  ExpectRanToTheEnd(outcome);
  EXPECT_EQ(LineCount, 1520);
  EXPECT_EQ(outcome.max_top_line, 1520 - 14);
  // Paging fourteen lines a frame passes offsets 32001..49999 (lines 942 to 1470).
  EXPECT_GT(refreshes_past_the_text, 60);
  EXPECT_EQ(refreshes_drawn_there, 0);
}

// --- failures no layer expects -------------------------------------------------------------

uint8_t* BlockThatThrows(size_t) { throw std::bad_alloc(); }
uint16_t PositionThatThrows() {
  throw std::filesystem::filesystem_error("the folder went away", std::make_error_code(std::errc::io_error));
}

// Thrown from inside the run, outside the ways the layers end it themselves: the shutdown
// still runs, one line says why, and the exit code is the one for it.
TEST_F(Faults, AnUnexpectedExceptionEndsTheRunInOrder) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* reason;
  };
  const Case cases[] = {
      {"std::bad_alloc while the driver takes its blocks", [] { BlockAllocatorForTests = BlockThatThrows; },
       "bad_alloc"},
      {"a filesystem_error in the logo", [] { MusicSetPositionSource(PositionThatThrows); }, "the folder went away"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    Outcome outcome = RunShow("1@1.2", c.arrange);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.exit_code, UnexpectedFailureExitCode);
    EXPECT_NE(err.find("lumbo: stopped by an unexpected failure: "), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_FALSE(KeyboardInstalled());
    EXPECT_FALSE(headless::AudioOpen());
    EXPECT_EQ(Vga.mode, VideoMode::Text);
    EXPECT_STREQ(RunningScene, "end");
  }
}

// --- memory -----------------------------------------------------------------------------

int BlocksBeforeFailure = 0;

uint8_t* BlockThatRunsOut(size_t size) {
  if (BlocksBeforeFailure-- <= 0) return nullptr;
  return new (std::align_val_t(16)) uint8_t[size];
}

// Any of the four blocks missing ends the run after the menu with error 203, written at
// the cursor under the menu (the menu phase's shutdown leaves the text screen as it was).
TEST_F(Faults, AllocationThatFailsEndsWithError203UnderTheMenu) {
  const std::string line = "Runtime error 203 at 0001:0094.";
  for (int failing = 0; failing < 4; ++failing) {
    SCOPED_TRACE("block " + std::to_string(failing + 1));
    Outcome outcome = RunShow("1@1.2", [failing] {
      BlocksBeforeFailure = failing;
      BlockAllocatorForTests = BlockThatRunsOut;
    });
    EXPECT_EQ(outcome.exit_code, 203);
    ASSERT_EQ(outcome.messages.size(), 1u);
    const Message& m = outcome.messages[0];
    EXPECT_EQ(m.line, line);
    EXPECT_EQ(m.scene, "setup");
    EXPECT_FALSE(m.keyboard_installed);
    EXPECT_FALSE(m.audio_open);
    EXPECT_TRUE(m.text_mode);
    EXPECT_EQ(ConsoleLog().size(), MenuLineCount + 1);
    std::string row8;
    for (size_t c = 0; c < line.size(); ++c) row8 += static_cast<char>(Vga.text[8 * TextColumns + c] & 0xFF);
    EXPECT_EQ(row8, line);
    EXPECT_EQ(Vga.text[2 * TextColumns] & 0xFF, 'U');  // the menu is still there
    EXPECT_FALSE(KeyboardInstalled());
    EXPECT_FALSE(headless::AudioOpen());
    EXPECT_EQ(Vga.mode, VideoMode::Text);
  }
}

// --- lumbo(c).s3m ----------------------------------------------------------------------

uint16_t Read16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// A four-channel ProTracker module ("M.K."): one pattern playing one square-wave sample.
std::vector<uint8_t> ProTrackerModule() {
  std::vector<uint8_t> mod(1084, 0);
  std::memcpy(mod.data(), "not an s3m", 10);
  uint8_t* sample = mod.data() + 20;
  std::memcpy(sample, "square", 6);
  sample[22] = 0, sample[23] = 16;  // 32 bytes, in words, big-endian
  sample[25] = 64;                  // volume
  sample[28] = 0, sample[29] = 1;   // no loop: a repeat length of one word
  mod[950] = 1;                     // song length
  mod[951] = 127;
  std::memcpy(mod.data() + 1080, "M.K.", 4);
  std::vector<uint8_t> pattern(64 * 4 * 4, 0);
  pattern[0] = 0x10, pattern[1] = 0xD6, pattern[2] = 0x00;  // sample 1, period 214 (C-3)
  mod.insert(mod.end(), pattern.begin(), pattern.end());
  for (int i = 0; i < 32; ++i) mod.push_back(i < 16 ? 0x60 : 0xA0);
  return mod;
}

TEST_F(Faults, ModuleMissingOrNotAnS3mEndsWithTheKitsLineAndExitCodeZero) {
  const std::vector<uint8_t> song = ReadFileBytes(BuiltDataDirectory() / ModuleName);
  const size_t orders = Read16(song, 0x20), instruments = Read16(song, 0x22), patterns = Read16(song, 0x24);
  ASSERT_GT(instruments, 0u);
  ASSERT_GT(patterns, 0u);
  const size_t instrument_pointers = 0x60 + orders;
  const size_t first_instrument = size_t{Read16(song, instrument_pointers)} * 16;
  const size_t first_sample =
      (size_t{song[first_instrument + 0x0D]} << 16 | Read16(song, first_instrument + 0x0E)) * 16;
  const size_t first_sample_length = Read16(song, first_instrument + 0x10);
  const size_t last_pattern = size_t{Read16(song, instrument_pointers + 2 * instruments + 2 * (patterns - 1))} * 16;
  const size_t last_pattern_length = Read16(song, last_pattern);
  // The furthest byte any part of the module needs: cutting just before it breaks the file.
  size_t end = last_pattern + last_pattern_length;
  for (size_t i = 0; i < instruments; ++i) {
    size_t at = size_t{Read16(song, instrument_pointers + 2 * i)} * 16;
    size_t data = (size_t{song[at + 0x0D]} << 16 | Read16(song, at + 0x0E)) * 16;
    end = std::max(end, data + (Read16(song, at + 0x10) | size_t{Read16(song, at + 0x12)} << 16));
  }
  ASSERT_LE(end, song.size());

  struct Case {
    std::string name;
    std::function<void()> damage;
    const char* line;
  };
  std::vector<Case> cases = {
      {"missing", [] { fs::remove(ModuleName); }, "MIDAS Error: File does not exist"},
      {"a text file", [&] { scratch_.Write(ModuleName, ReadFileBytes(BuiltDataDirectory() / ViewerTextName)); },
       "MIDAS Error: Invalid module file"},
      {"empty", [&] { scratch_.Write(ModuleName, std::vector<uint8_t>{}); }, "MIDAS Error: Invalid module file"},
      {"a ProTracker module renamed", [&] { scratch_.Write(ModuleName, ProTrackerModule()); },
       "MIDAS Error: Invalid module file"},
      {"a directory",
       [] {
         fs::remove(ModuleName);
         fs::create_directory(ModuleName);
       },
       "MIDAS Error: Unable to read file"},
      // The song padded out (sparsely) past any module's size: refused unread, whatever
      // memory is left, where it was read whole and played.
      {"one byte larger than any module", [] { fs::resize_file(ModuleName, LargestModuleBytes + 1); },
       "MIDAS Error: Out of conventional memory"},
  };
  const std::pair<const char*, size_t> cuts[] = {
      {"inside the header", 0x30},
      {"inside the order list", 0x60 + orders / 2},
      {"inside the instrument pointers", instrument_pointers + instruments},
      {"inside the first instrument's header", first_instrument + 0x20},
      {"inside the first sample", first_sample + first_sample_length / 2},
      {"inside the last pattern", last_pattern + last_pattern_length / 2},
      {"one byte before the end of what it needs", end - 1},
  };
  for (const auto& [where, size] : cuts) {
    cases.push_back({std::string("cut ") + where, [&, size] { scratch_.Write(ModuleName, Cut(song, size)); },
                     "MIDAS Error: Invalid module file"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(ModuleName);
    WriteBuiltData(scratch_);
    c.damage();
    for (const char* choice : {"1@1.2", "2@1.2"}) {
      SCOPED_TRACE(choice);
      Outcome outcome = RunShow(choice);
      ExpectEndedWith(outcome, c.line, 0, "setup");
    }
    fs::remove_all(ModuleName);
  }
}

// The cap is the largest size taken, not the first refused: a valid song padded out
// (sparsely) to exactly the cap plays, one byte more is refused unread.
TEST_F(Faults, ModulePaddedToTheCapPlaysAndOneByteMoreIsRefused) {
  struct Case {
    const char* name;
    uint64_t size;
    bool plays;
  };
  const Case cases[] = {
      {"exactly the cap", LargestModuleBytes, true},
      {"one byte more", LargestModuleBytes + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBuiltData(scratch_);
    fs::resize_file(ModuleName, c.size);
    Outcome outcome = RunShow("1@1.2", {}, {}, 12);
    if (c.plays) {
      EXPECT_TRUE(outcome.messages.empty()) << outcome.messages[0].line;
      EXPECT_NE(SpanOf(outcome.spans, "logo"), nullptr) << "the show did not get past the setup";
    } else {
      ExpectEndedWith(outcome, "MIDAS Error: Out of conventional memory", 0, "setup");
    }
    fs::remove(ModuleName);
  }
}

// A module file larger than the memory the process may still take: the kit's line for too
// little memory, after the shutdown, like every other kit failure.
TEST_F(Faults, ModuleLargerThanTheMemoryLeftIsOutOfMemory) {
#ifdef LUMBO_SANITIZED
  GTEST_SKIP() << "the sanitizer's shadow memory cannot live under an address-space limit";
#endif
  // The song padded out sparsely, so it takes no room on disk, to as large as a module may
  // be: more than the 256 MiB the limit below leaves the reading (its buffer doubles).
  fs::resize_file(ModuleName, LargestModuleBytes);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{AddressSpaceBytes() + (size_t{256} << 20), RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    try {
      Outcome outcome = RunShow("2@1.2");
      const bool as_expected = outcome.exit_code == 0 && outcome.messages.size() == 1 &&
                               outcome.messages[0].line == "MIDAS Error: Out of conventional memory" &&
                               !outcome.messages[0].keyboard_installed && outcome.messages[0].screen_blank;
      ::_exit(as_expected ? 0 : 1);
    } catch (...) {
      ::_exit(3);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another line or state, 2: no limit set, 3: an exception left the show";
}

// --- files that are not regular files -------------------------------------------------

// RunShow in a child process that SIGALRM ends after `limit_s` of real time, so that a show
// blocked for good fails the test instead of hanging it. The child's reading is held to
// 512 MiB more than it has, so that an endless file cannot take the machine's memory.
struct BoundedOutcome {
  std::string how;  // "exit N": the child ended on its own; else "signal N"
  int exit_code = -1;
  std::string line;       // the first message after the menu
  std::string scene;      // where it was written
  bool in_order = false;  // after the shutdown had handed everything back
};

BoundedOutcome RunShowBounded(const std::string& keys, unsigned limit_s = 30) {
  ChildRun run = RunInChild([&] {
#ifndef LUMBO_SANITIZED
    const rlimit limit{AddressSpaceBytes() + (size_t{512} << 20), RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
    ::alarm(limit_s);
    Outcome outcome = RunShow(keys);
    std::string text = std::to_string(outcome.exit_code) + "\n";
    if (!outcome.messages.empty()) {
      const Message& m = outcome.messages[0];
      const bool in_order = !m.keyboard_installed && !m.audio_open && m.text_mode && m.screen_blank;
      text += m.line + "\n" + m.scene + "\n" + (in_order ? "1" : "0");
    }
    return text;
  });
  BoundedOutcome outcome;
  outcome.how = run.how;
  std::vector<std::string> fields;
  for (size_t at = 0; at < run.text.size();) {
    size_t end = std::min(run.text.find('\n', at), run.text.size());
    fields.push_back(run.text.substr(at, end - at));
    at = end + 1;
  }
  if (!fields.empty()) outcome.exit_code = std::stoi(fields[0]);
  if (fields.size() == 4) {
    outcome.line = fields[1];
    outcome.scene = fields[2];
    outcome.in_order = fields[3] == "1";
  }
  return outcome;
}

// A FIFO would block the open until something writes into it, and a device (here reached
// through a link, as an installed file might be) never ends: each data file that is not a
// regular file is refused at its open, wherever it is.
TEST_F(Faults, FifoOrDeviceAsADataFileIsRefusedAtItsOpen) {
  struct Case {
    const char* file;
    const char* line;
    int code;
    const char* scene;
  };
  const Case cases[] = {
      {PictureArchiveName, "Runtime error 005 at 0002:0031.", 5, "logo"},
      {ViewerTextName, "Runtime error 005 at 0003:0027.", 5, "viewer"},
      {ModuleName, "MIDAS Error: Unable to open file", 0, "setup"},
  };
  for (const Case& c : cases) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(c.file) + (fifo ? " as a FIFO" : " as a link to /dev/zero"));
      WriteBuiltData(scratch_);
      fs::remove(c.file);
      if (fifo) {
        ASSERT_EQ(::mkfifo(c.file, 0644), 0);
      } else {
        fs::create_symlink("/dev/zero", c.file);
      }
      BoundedOutcome outcome = RunShowBounded(IntactTimeline().script);
      EXPECT_EQ(outcome.how, "exit 0");
      EXPECT_EQ(outcome.exit_code, c.code);
      EXPECT_EQ(outcome.line, c.line);
      EXPECT_EQ(outcome.scene, c.scene);
      EXPECT_TRUE(outcome.in_order);
      fs::remove(c.file);
    }
  }
}

TEST_F(Faults, NoAudioDeviceFallsBackToSilenceAndTheShowRuns) {
  Outcome outcome = RunShow(IntactTimeline().script, [] { headless::SetAudioDeviceAvailable(false); });
  ExpectRanToTheEnd(outcome);
  EXPECT_TRUE(MusicSilent());
  EXPECT_EQ(MusicChoice, 0);  // music was chosen
  // The song still paced the logo and the mosaic as it does when heard.
  for (const char* scene : {"logo", "mosaic", "displace", "viewer"}) {
    const Span* intact = SpanOf(IntactTimeline().spans, scene);
    const Span* silent = SpanOf(outcome.spans, scene);
    ASSERT_NE(silent, nullptr) << scene;
    EXPECT_NEAR(silent->start_s, intact->start_s, 0.05) << scene;
  }
}

// --- stopped from outside ---------------------------------------------------------------

struct QuitCase {
  const char* scene;
  int exit_code;  // 0 for the window closed, 128 + the signal
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.scene << ", exit code " << c.exit_code; }

class Stopped : public Faults, public ::testing::WithParamInterface<QuitCase> {};

// The window closed, or SIGINT or SIGTERM (which the backend turns into a quit with
// 128 + the signal), in the middle of a scene: the shutdown, no message, that code.
TEST_P(Stopped, EndsInOrderWithNoMessage) {
  const QuitCase& c = GetParam();
  const double at = MiddleOf(c.scene);
  Outcome outcome = RunShow(IntactTimeline().script, [&] { headless::AddQuit(at, c.exit_code); });
  EXPECT_EQ(outcome.exit_code, c.exit_code);
  EXPECT_TRUE(outcome.messages.empty());
  EXPECT_EQ(ConsoleLog().size(), MenuLineCount);
  EXPECT_EQ(outcome.last_scene, c.scene);
  EXPECT_FALSE(KeyboardInstalled());
  EXPECT_FALSE(headless::AudioOpen());
  EXPECT_EQ(Vga.mode, VideoMode::Text);
  if (std::string_view(c.scene) == "menu") {
    // The menu's text screen is left as it was.
    EXPECT_EQ(Vga.text[2 * TextColumns] & 0xFF, 'U');
  } else {
    EXPECT_TRUE(TextScreenBlank());
  }
  // Nothing ran after the stop.
  EXPECT_LT(platform::NowNs(), static_cast<int64_t>((at + 0.1) * 1e9));
}

INSTANTIATE_TEST_SUITE_P(Faults, Stopped,
                         ::testing::Values(QuitCase{"menu", 0}, QuitCase{"logo", 0}, QuitCase{"mosaic", 0},
                                           QuitCase{"displace", 0}, QuitCase{"titlebars", 0}, QuitCase{"viewer", 0},
                                           QuitCase{"credits", 0}, QuitCase{"menu", 128 + SIGINT},
                                           QuitCase{"logo", 128 + SIGINT}, QuitCase{"viewer", 128 + SIGINT},
                                           QuitCase{"menu", 128 + SIGTERM}, QuitCase{"mosaic", 128 + SIGTERM},
                                           QuitCase{"viewer", 128 + SIGTERM}),
                         [](const auto& param_info) {
                           const int code = param_info.param.exit_code;
                           const char* how = code == 0 ? "WindowClosed" : code == 128 + SIGINT ? "Sigint" : "Sigterm";
                           return std::string(how) + "In_" + param_info.param.scene;
                         });

// --- focus ------------------------------------------------------------------------------

TEST_F(Faults, FocusLostWhileDownIsHeldStopsTheScroll) {
  const double viewer = SpanOf(IntactTimeline().spans, "viewer")->start_s;
  const double press = viewer + 0.5, lost = viewer + 1.0, tap = viewer + 2.0, escape = viewer + 3.0;
  struct Sample {
    double time_s;
    int top_line;
  };
  std::vector<Sample> tops;
  Outcome outcome = RunShow(
      "1@1.2 Down@" + std::to_string(tap) + "+0.06 Escape@" + std::to_string(escape),
      [&] {
        // Down goes down and its release never comes: the window lost the focus first.
        headless::AddKeyEvent(static_cast<int64_t>(press * 1e9), ScanCode::Prefix);
        headless::AddKeyEvent(static_cast<int64_t>(press * 1e9), ScanCode::Down);
        headless::AddFocusLost(lost);
      },
      [&] {
        if (std::string_view(RunningScene) == "viewer") tops.push_back({NowS(), TopLine});
      });
  ExpectRanToTheEnd(outcome);
  auto top_at = [&](double s) {
    int top = 0;
    for (const Sample& sample : tops) {
      if (sample.time_s <= s) top = sample.top_line;
    }
    return top;
  };
  // Half a second held scrolls nine or ten lines, then nothing moves until the tap.
  EXPECT_EQ(top_at(press), 1);
  const int after_loss = top_at(lost + 0.1);
  EXPECT_GE(after_loss, 9);
  EXPECT_LE(after_loss, 11);
  EXPECT_EQ(top_at(tap - 0.01), after_loss);
  // The keyboard still works: a tap of a little more than a frame moves it a line or two.
  EXPECT_GE(top_at(escape - 0.01), after_loss + 1);
  EXPECT_LE(top_at(escape - 0.01), after_loss + 2);
}

}  // namespace
