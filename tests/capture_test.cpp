// The whole show through lumbo-capture on the show's own data files, checked against
// expectations computed from the data itself rather than from the scene code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "assets/picture.h"
#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "show/show.h"
#include "tests/test_support.h"
#include "tools/capture/capture.h"
#include "tools/capture/key_script.h"
#include "tools/data/encoder.h"
#include "tools/data/png_io.h"
#include "tools/s3m/test_song.h"

namespace fs = std::filesystem;

namespace {

using Row = TimelineRow;

// Bytes come through unchanged, so the console comparisons see the exact newlines the run wrote.
std::string ReadText(const fs::path& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Frame files are named by refresh, padded to six digits: refresh 42 is read from 000042.png. A
// failed read is recorded as a test failure, but the test goes on with whatever value came back,
// so callers must ask for refreshes that the capture wrote.
Picture FramePicture(const fs::path& out, int64_t refresh) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(refresh));
  Result<Picture> read = ReadIndexedPng(out / "frames" / name);
  EXPECT_EQ(read.error, "");
  return read.value;
}

// Decodes straight from the archive, so the expected picture doesn't pass through the scenes under
// test. The decoder gets all bytes from the offset to the end of the file, because the length of
// the record isn't known here; the offset must lie inside the file or the size would wrap.
Picture ArchivePicture(uint32_t offset) {
  std::vector<uint8_t> archive = ReadFileBytes(BuiltDataDirectory() / "data.dat");
  return DecodeRecordBytes(archive.data() + offset, archive.size() - offset).picture;
}

// Walks all rows and keeps the latest match; -1 means the scene has no row, which some tests use
// to show that a scene was not reached.
int64_t LastRefreshOf(const std::vector<Row>& rows, const std::string& scene) {
  int64_t last = -1;
  for (const Row& row : rows) {
    if (row.scene == scene) last = row.refresh;
  }
  return last;
}

// Counterpart of LastRefreshOf with the same -1 for a scene without rows. It is safe to use -1 as
// the marker because rows are numbered from 0.
int64_t FirstRefreshOf(const std::vector<Row>& rows, const std::string& scene) {
  for (const Row& row : rows) {
    if (row.scene == scene) return row.refresh;
  }
  return -1;
}

fs::path FreshOutput(const std::string& name) {
  fs::path out = fs::temp_directory_path() / ("lumbo-capture-test-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(out);
  return out;
}

// For runs that are expected to go through: an error text fails the test, and the value handed
// back is the show's exit code. Tests that expect a refusal call RunCapture directly to read the
// error.
int Capture(const CaptureOptions& options) {
  Result<int> run = RunCapture(options);
  EXPECT_EQ(run.error, "");
  return run.value;
}

// Music on; the viewer has begun by 30 s for any song whose first two orders last at
// most 12 and 10 s.
constexpr const char* GoldenScript = "1@1.2 Down@30+2 Escape@40";

// One capture of the whole show serves all tests of this fixture, which then read its timeline,
// frames, sound and console text. They must leave those files as they are, since gtest may run the
// tests in another order.
class GoldenCapture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    out_ = new fs::path(FreshOutput("golden"));
    CaptureOptions options;
    options.data_dir = BuiltDataDirectory();
    options.keys = GoldenScript;
    options.out_dir = *out_;
    // The frame interval stays at its default here. The tests open single frames at refreshes they
    // compute, such as the one just before a scene's last, so thinning the frames in this run
    // would take away files they need.
    exit_code_ = Capture(options);
    rows_ = new std::vector<Row>(ReadTimeline(*out_ / "timeline.tsv"));
  }
  static void TearDownTestSuite() {
    // The directory has to go before the path object that names it is deleted.
    fs::remove_all(*out_);
    delete out_;
    delete rows_;
  }
  // Held by pointer, so that the path and the rows are built in SetUpTestSuite and destroyed in
  // TearDownTestSuite rather than at program start and exit.
  static fs::path* out_;
  static std::vector<Row>* rows_;
  static int exit_code_;
};

fs::path* GoldenCapture::out_ = nullptr;
std::vector<Row>* GoldenCapture::rows_ = nullptr;
// Starts at -1 so that a run that never happened can't pass for the exit code 0 the tests expect.
int GoldenCapture::exit_code_ = -1;

TEST_F(GoldenCapture, ScenesRunInOrderAndTheShowEndsWithZero) {
  EXPECT_EQ(exit_code_, 0);
  std::vector<std::string> order;
  // Runs of equal names collapse to one entry, so a scene that came back later would appear twice
  // and break the comparison.
  for (const Row& row : *rows_) {
    if (order.empty() || order.back() != row.scene) order.push_back(row.scene);
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"menu", "logo", "mosaic", "displace", "titlebars", "viewer", "credits", "end"}));
  // One row a refresh, numbered from 0, 70.086 a second.
  for (size_t i = 0; i < rows_->size(); ++i) ASSERT_EQ((*rows_)[i].refresh, static_cast<int64_t>(i));
  // An error that adds up from refresh to refresh is largest in the last row, so one check there
  // is enough. Refresh 701, for example, belongs at about 10.002 s.
  EXPECT_NEAR(rows_->back().time_s, static_cast<double>(rows_->back().refresh) / RefreshHz, 1e-6);
  // The whole text is compared, so an error message printed after the menu would fail here too.
  EXPECT_EQ(ReadText(*out_ / "console.txt"),
            "\n\nUses midas sound system\n\nChoose : \n\n1 - Musics\n2 - No musics \n");
}

TEST_F(GoldenCapture, LogoEndsNineFramesAfterTheSongLeavesOrderZero) {
  int64_t left_zero = -1;
  for (const Row& row : *rows_) {
    // Finds the first logo row in which the song has left order 0; if there is none, left_zero
    // stays -1 and the assertion below stops the test.
    if (row.scene == "logo" && row.position != 0) {
      left_zero = row.refresh;
      break;
    }
  }
  ASSERT_GE(left_zero, 0);
  // A logo frame lasts two refreshes and tests the position once at its end: the first
  // counted frame ends within two refreshes, eight more follow.
  int64_t logo_end = LastRefreshOf(*rows_, "logo");
  // Eight whole frames give 16 refreshes. If the position changed on the second refresh of a
  // frame, that frame ends at once and the total is 16; if on the first, one more refresh follows
  // and it is 17.
  EXPECT_GE(logo_end - left_zero, 16);
  EXPECT_LE(logo_end - left_zero, 17);
}

TEST_F(GoldenCapture, MosaicHoldsTheWholePictureUntilOrderTwo) {
  // The scene's last refresh is the black beat; the one before it ends the hold.
  int64_t last = LastRefreshOf(*rows_, "mosaic");
  Picture shown = FramePicture(*out_, last - 1);
  Picture expected = ArchivePicture(MosaicPictureOffset);
  EXPECT_TRUE(shown.page == expected.page);
  EXPECT_TRUE(shown.palette == expected.palette);
  // Together with the loop below this pins the end of the hold: the scene must have waited until
  // order 2, yet must be gone before order 3 begins.
  EXPECT_GE((*rows_)[static_cast<size_t>(last)].position, 2);
  for (const Row& row : *rows_) {
    if (row.scene == "mosaic") {
      EXPECT_LT(row.position, 3) << row.refresh;
    }
  }
}

// Every pixel shows a black DAC entry.
bool AllBlack(const Picture& shown) {
  // A pixel is an index into three-byte palette entries: value 5 looks at bytes 15, 16 and 17. A
  // page with non-zero indexes therefore still counts as black when the entries it uses are black.
  return std::all_of(shown.page.begin(), shown.page.end(), [&](uint8_t p) {
    return shown.palette[p * 3] == 0 && shown.palette[p * 3 + 1] == 0 && shown.palette[p * 3 + 2] == 0;
  });
}

// The black beats: the mosaic starts on a cleared Screen before its first step, and ends
// on a cleared Screen under a black palette before the displacement's first frame. Each is
// on the display for at least a refresh.
TEST_F(GoldenCapture, BlackBeatsStandBetweenLogoMosaicAndDisplacement) {
  const int64_t logo_end = LastRefreshOf(*rows_, "logo");
  const int64_t mosaic_start = FirstRefreshOf(*rows_, "mosaic");
  const int64_t mosaic_end = LastRefreshOf(*rows_, "mosaic");
  const int64_t displace_start = FirstRefreshOf(*rows_, "displace");
  // The scenes must adjoin, otherwise the neighbouring frames examined below would not belong to
  // the change of scene.
  ASSERT_EQ(mosaic_start, logo_end + 1);
  ASSERT_EQ(displace_start, mosaic_end + 1);
  EXPECT_FALSE(AllBlack(FramePicture(*out_, logo_end)));
  EXPECT_TRUE(AllBlack(FramePicture(*out_, mosaic_start)));
  // The frame after the first is already lit, so the opening beat lasts exactly one refresh; the
  // check at mosaic_end - 1 does the same for the closing beat.
  EXPECT_FALSE(AllBlack(FramePicture(*out_, mosaic_start + 1)));
  EXPECT_FALSE(AllBlack(FramePicture(*out_, mosaic_end - 1)));
  EXPECT_TRUE(AllBlack(FramePicture(*out_, mosaic_end)));
  EXPECT_FALSE(AllBlack(FramePicture(*out_, displace_start)));
}

TEST_F(GoldenCapture, DisplacementSettlesOnTheMirroredPictureAndTheBarsFrameIt) {
  Picture source = ArchivePicture(DisplacePictureOffset);
  Picture mirrored = source;
  for (int y = 0; y < 200; ++y) {
    // Copies the left half reversed onto the right half: column 0 goes to 319 and column 159 to
    // 160. The left half itself stays as it is in the source.
    for (int x = 0; x < 160; ++x) mirrored.page[y * 320 + 319 - x] = source.page[y * 320 + x];
  }
  Picture settled = FramePicture(*out_, LastRefreshOf(*rows_, "displace"));
  // The comparison begins at offset 1, so the top left pixel is left out of it.
  EXPECT_TRUE(std::equal(settled.page.begin() + 1, settled.page.end(), mirrored.page.begin() + 1));
  EXPECT_TRUE(settled.palette == source.palette);
  // The first displacement frames are not the settled picture yet.
  Picture first = FramePicture(*out_, FirstRefreshOf(*rows_, "displace") + 1);
  EXPECT_FALSE(first.page == settled.page);

  Picture bars = ArchivePicture(TitleBarsPictureOffset);
  Picture framed = FramePicture(*out_, LastRefreshOf(*rows_, "titlebars"));
  // The middle rows, 16 to 183, must still be the settled displacement picture: the bars may cover
  // only the 16 rows at the top and the 16 at the bottom.
  EXPECT_TRUE(
      std::equal(framed.page.begin() + 16 * 320, framed.page.begin() + 184 * 320, settled.page.begin() + 16 * 320));
  EXPECT_TRUE(std::equal(framed.page.begin(), framed.page.begin() + 16 * 320, bars.page.begin()));
  // Screen rows 184 to 199 come from rows 18 to 33 of the bars picture, so its rows 16 and 17 lie
  // between the two bars and are not compared.
  EXPECT_TRUE(std::equal(framed.page.begin() + 184 * 320, framed.page.end(), bars.page.begin() + 18 * 320));
}

TEST_F(GoldenCapture, HeldDownScrollsOneLineAFrame) {
  std::vector<int> tops;
  for (const Row& row : *rows_) {
    // The script holds Down from 30 s to 32 s. The window opens half a second earlier, to catch
    // the resting position, and closes a second later, so that the last step is included.
    if (row.scene == "viewer" && row.time_s >= 29.5 && row.time_s <= 33) tops.push_back(row.top_line);
  }
  ASSERT_FALSE(tops.empty());
  EXPECT_EQ(tops.front(), 1);
  int steps = 0;
  for (size_t i = 1; i < tops.size(); ++i) {
    // Rows are refreshes, not viewer frames. A frame of 53.6 ms spans three to four refreshes, so
    // the top line usually repeats between rows; a step of 2 would mean that a frame scrolled
    // twice.
    EXPECT_GE(tops[i] - tops[i - 1], 0);
    EXPECT_LE(tops[i] - tops[i - 1], 1);
    steps += tops[i] - tops[i - 1];
  }
  // Two seconds held at a frame of just over 250 units (53.6 ms): 37 or 38 frames.
  EXPECT_GE(steps, 36);
  EXPECT_LE(steps, 38);
}

// The leftmost ink column of a letter-strip cell of the font sheet.
int LeftmostInk(const Picture& font, int column) {
  // A cell without ink gives 10, one past its last column.
  int leftmost = 10;
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 10; ++c) {
      // Cells are 10 pixels wide at a pitch of 11, after a border of one pixel at the left and the
      // top. Column 2, the letter C, thus begins at x = 23, y = 1.
      if (font.page[(1 + r) * 320 + 11 * column + 1 + c] != 0) leftmost = std::min(leftmost, c);
    }
  }
  return leftmost;
}

TEST_F(GoldenCapture, CreditsStartAt28And40And48OverTheBars) {
  Picture font = ArchivePicture(FontPictureOffset);
  // The viewer comes between the two scenes, so the background for the comparison is taken from
  // the last frame before it rather than from the frame just before the credits.
  Picture background = FramePicture(*out_, LastRefreshOf(*rows_, "titlebars"));
  Picture credits = FramePicture(*out_, LastRefreshOf(*rows_, "credits"));
  struct Line {
    int y;
    char first;
    int x;
  };
  for (const Line& line : {Line{68, 'C', 28}, Line{88, 'M', 40}, Line{108, 'G', 48}}) {
    int leftmost = 320;
    for (int y = line.y; y < line.y + 10; ++y) {
      for (int x = 0; x < 320; ++x) {
        // Ink is found as a difference from the background, so the test needs no knowledge of the
        // colours the text is drawn in.
        if (credits.page[y * 320 + x] != background.page[y * 320 + x]) leftmost = std::min(leftmost, x);
      }
    }
    // The table gives where the letter's cell starts, and the glyph's own empty columns are added.
    // If the ink of C began in its column 1, the first difference on that line would have to be at
    // 28 + 1 = 29.
    EXPECT_EQ(leftmost, line.x + LeftmostInk(font, line.first - 'A')) << line.first;
  }
  // Nothing but the three lines: everything above and below them is the background.
  EXPECT_TRUE(std::equal(credits.page.begin(), credits.page.begin() + 68 * 320, background.page.begin()));
  // Row 118 is the first one below the last line, which fills rows 108 to 117.
  EXPECT_TRUE(std::equal(credits.page.begin() + 118 * 320, credits.page.end(), background.page.begin() + 118 * 320));
}

TEST_F(GoldenCapture, EndsOnAClearedTextScreen) {
  const Row& last = rows_->back();
  EXPECT_EQ(last.scene, "end");
  EXPECT_EQ(last.mode, "text");
  // Builds the expected frame in this process: a reset show put into text mode with nothing
  // printed on it.
  ResetShow();
  EnterTextMode();
  headless::Frame cleared = headless::CurrentFrame();
  fs::path reference = *out_ / "cleared.png";
  // The reference has to be written at the level the golden run used, its default, because the
  // files are compared byte for byte and another level would change the bytes of the same picture.
  ASSERT_EQ(WriteIndexedPng(reference, cleared.pixels.data(), cleared.width, cleared.height, cleared.dac.data(),
                            CaptureOptions{}.png_level)
                .error,
            "");
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(last.refresh));
  EXPECT_EQ(ReadFileBytes(*out_ / "frames" / name), ReadFileBytes(reference));
}

// 44-byte header, then 16-bit stereo at 44100 Hz, as long as the refreshes.
std::vector<int16_t> WavSamples(const fs::path& path, size_t& data_bytes) {
  std::vector<uint8_t> wav = ReadFileBytes(path);
  EXPECT_GE(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  // The data length is stored low byte first: bytes 10 27 00 00 in hex mean 10000. It must agree
  // with the real file size, less the header.
  data_bytes = static_cast<size_t>(wav[40] | wav[41] << 8 | wav[42] << 16 | wav[43] << 24);
  EXPECT_EQ(data_bytes + 44, wav.size());
  std::vector<int16_t> samples((wav.size() - 44) / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // The low byte comes first and the cast restores the sign: bytes FE FF give 0xFFFE, which
    // becomes -2.
    samples[i] = static_cast<int16_t>(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
  }
  return samples;
}

TEST_F(GoldenCapture, SoundIsHeardAndAsLongAsTheFrames) {
  size_t data_bytes = 0;
  std::vector<int16_t> samples = WavSamples(*out_ / "audio.wav", data_bytes);
  auto refreshes = static_cast<double>(rows_->size());
  // The cast drops a part of a sample before the multiplication by 4, the bytes of one stereo
  // pair, so the length is always whole pairs. 701 refreshes come to about 441,088 pairs, or
  // 1,764,352 bytes.
  EXPECT_EQ(data_bytes, static_cast<size_t>(refreshes * 44100 / RefreshHz) * 4);
  // Silent through the menu, music from the choice on.
  size_t choice = static_cast<size_t>(1.3 * 44100) * 2;
  // Samples are interleaved, so indexes count two per moment. The range stops 0.1 s before the 1.3
  // s mark, at 1.2 s, which is when the script presses 1.
  EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + static_cast<long>(choice) - 2 * 4410,
                          [](int16_t s) { return s == 0; }));
  int peak = 0;
  // Widened to int before taking the absolute value, because the magnitude of -32768 doesn't fit
  // in 16 bits.
  for (size_t i = choice; i < samples.size(); ++i) peak = std::max(peak, std::abs(int{samples[i]}));
  EXPECT_GT(peak, 3000);
}

TEST(CaptureFaults, EscapeHeldIntoTheMosaicEndsItAtStepZero) {
  CaptureOptions options;
  options.data_dir = BuiltDataDirectory();
  // Escape goes down at 3 s and stays down for a minute, so it is already held when the mosaic
  // begins rather than pressed during it.
  options.keys = "1@1.2 Escape@3+60";
  // An interval of 0 writes no frames at all, which the check for an empty frames directory
  // confirms; the timeline, sound and console text are still written.
  options.every = 0;
  options.out_dir = FreshOutput("escape");
  EXPECT_EQ(Capture(options), 0);
  std::string console = ReadText(options.out_dir / "console.txt");
  // After the menu text the console holds one more line, a lone 0.
  EXPECT_TRUE(console.ends_with("2 - No musics \n0\n")) << console;
  std::vector<Row> rows = ReadTimeline(options.out_dir / "timeline.tsv");
  EXPECT_EQ(LastRefreshOf(rows, "displace"), -1);
  EXPECT_EQ(rows.back().mode, "text");
  EXPECT_TRUE(fs::is_empty(options.out_dir / "frames"));
  fs::remove_all(options.out_dir);
}

TEST(CaptureFaults, MissingTextEndsWithErrorTwoAndSilentSound) {
  ScratchDirectory data;
  // Only two of the show's three data files are copied; introtxt.txt is the one left out.
  for (const char* name : {"data.dat", "lumbo(c).s3m"}) data.Write(name, ReadFileBytes(BuiltDataDirectory() / name));
  CaptureOptions options;
  options.data_dir = data.path();
  options.keys = "2@1.2";
  options.every = 0;
  options.out_dir = FreshOutput("missing-text");
  EXPECT_EQ(Capture(options), 2);
  std::string console = ReadText(options.out_dir / "console.txt");
  // Cuts out the last line with its newline. The search starts at size - 2 to step over the final
  // newline: in "a\nbc\n" it starts at index 3, finds the newline at 1, and leaves "bc\n".
  std::string last = console.substr(console.rfind('\n', console.size() - 2) + 1);
  // The address in the message is not fixed, so only the line's length and its beginning are
  // checked.
  EXPECT_EQ(last.size(), std::string("Runtime error 002 at 0000:0000.\n").size()) << last;
  EXPECT_TRUE(last.starts_with("Runtime error 002 at ")) << last;
  size_t data_bytes = 0;
  std::vector<int16_t> samples = WavSamples(options.out_dir / "audio.wav", data_bytes);
  // More than ten seconds of stereo must be there. This also gives the silence check below
  // something to test, as all_of is true for an empty range.
  EXPECT_GT(samples.size(), 44100u * 2 * 10);
  EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; }));
  fs::remove_all(options.out_dir);
}

TEST(CaptureFaults, TwoRunsWriteTheSameBytes) {
  std::vector<fs::path> outs;
  for (int run = 0; run < 2; ++run) {
    CaptureOptions options;
    options.data_dir = BuiltDataDirectory();
    options.keys = "1@1.2 Down@27+0.5 Escape@30";
    options.every = 50;
    options.out_dir = FreshOutput("same-" + std::to_string(run));
    outs.push_back(options.out_dir);
    EXPECT_EQ(Capture(options), 0);
  }
  std::map<std::string, std::vector<uint8_t>> first;
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(outs[0])) {
    if (!entry.is_regular_file()) continue;
    ++files;
    fs::path relative = fs::relative(entry.path(), outs[0]);
    EXPECT_EQ(ReadFileBytes(entry.path()), ReadFileBytes(outs[1] / relative)) << relative;
  }
  // Guards against a comparison that passes because the loop found next to nothing to compare.
  EXPECT_GT(files, 20u);
  for (const auto& out : outs) fs::remove_all(out);
}

// The default script found in the capture's own pass writes what the script of the dry
// run writes: with the viewer (the show's data); without (no text: the show stops at the
// viewer's start with error 2); and without, in a show that would outlive the minute
// after the choice at which the script without a viewer closes the window (orders of
// 80 s: the capture needs a second pass then).
TEST(CaptureDefaultScript, OnePassWritesWhatTheDryRunScriptWrites) {
  ScratchDirectory no_text;
  for (const char* name : {"data.dat", "lumbo(c).s3m"}) no_text.Write(name, ReadFileBytes(BuiltDataDirectory() / name));
  ScratchDirectory slow_song;
  slow_song.Write("data.dat", ReadFileBytes(BuiltDataDirectory() / "data.dat"));
  // Each order has 64 rows of 20 ticks, and a tick at tempo 40 lasts 2.5 / 40 = 0.0625 s, which
  // makes the 80 s: 64 x 20 x 0.0625.
  slow_song.Write("lumbo(c).s3m", s3m::WriteModule(s3m::TestSong(4, 64, 20, 40)));
  struct Case {
    fs::path data;
    bool viewer;
    // An upper bound for the time of the last row; 1e9 stands for no bound. The two shows without
    // a viewer must be over about a minute after the choice in the menu.
    double ends_before_s;
  };
  for (const Case& c :
       {Case{BuiltDataDirectory(), true, 1e9}, Case{no_text.path(), false, 61}, Case{slow_song.path(), false, 62}}) {
    const fs::path& data = c.data;
    CaptureOptions options;
    options.data_dir = data;
    options.every = 0;
    const fs::path one_pass_out = FreshOutput("default-one-pass");
    options.out_dir = one_pass_out;
    // No keys are set for this run, so the capture has to find the default script itself. The
    // second run below gets the same options with the script spelled out.
    int one_pass = Capture(options);
    options.keys = DefaultKeyScript(data);
    options.out_dir = FreshOutput("default-dry-run");
    EXPECT_EQ(Capture(options), one_pass) << data;
    for (const char* name : {"timeline.tsv", "audio.wav", "console.txt"}) {
      EXPECT_EQ(ReadFileBytes(one_pass_out / name), ReadFileBytes(options.out_dir / name)) << data << " " << name;
    }
    std::vector<Row> rows = ReadTimeline(options.out_dir / "timeline.tsv");
    EXPECT_EQ(LastRefreshOf(rows, "viewer") > 0, c.viewer) << data;
    EXPECT_LT(rows.back().time_s, c.ends_before_s) << data;
    fs::remove_all(one_pass_out);
    fs::remove_all(options.out_dir);
  }
}

// The default script scrolls as far as the show's viewer can: the lines it counts are the
// quote marks in the text's first 50,000 bytes, in 16 bits (the 1470 lines that begin in
// them; 32768 marks wrap the count negative, and nothing scrolls).
TEST(CaptureDefaultScript, ScrollsAsFarAsTheViewerCounts) {
  struct Case {
    const char* name;
    std::string text;
    // The Down presses expected in the script, 14 fewer than the lines counted and none when the
    // count is negative. For 32768 marks the 16-bit count is -32768.
    size_t downs;
  };
  const Case cases[] = {
      {"2000 lines", NumberedText(2000), 1470 - 14},
      {"32767 quote marks", std::string(32767, '\''), 32767 - 14},
      {"32768 quote marks", std::string(32768, '\''), 0},
  };
  ScratchDirectory data;
  for (const char* name : {"data.dat", "lumbo(c).s3m"}) data.Write(name, ReadFileBytes(BuiltDataDirectory() / name));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the text of the previous case; the other two files stay in place for all cases.
    data.Write("introtxt.txt", c.text);
    KeyScript script = ParseKeyScript(DefaultKeyScript(data.path()));
    ASSERT_EQ(script.error, "");
    // 0x50 with the extended prefix is the Down arrow; the same code without it is the 2 on the
    // keypad, which must not be counted.
    EXPECT_EQ(std::count_if(script.keys.begin(), script.keys.end(),
                            [](const ScriptedKey& key) { return key.make_code == 0x50 && key.extended; }),
              static_cast<std::ptrdiff_t>(c.downs));
    EXPECT_EQ(script.keys.back().make_code, 0x01);  // and Escape after them
  }
}

TEST(CapturePngLevel, ChangesTheBytesAndNeverThePixels) {
  std::map<int, std::vector<std::vector<uint8_t>>> bytes;
  std::map<int, std::vector<Picture>> pictures;
  for (int level : {0, 1, 9}) {
    CaptureOptions options;
    options.data_dir = BuiltDataDirectory();
    options.keys = "1@1.2 Escape@12";
    options.every = 100;
    options.from_s = 3;  // graphics frames only
    options.to_s = 12;
    options.png_level = level;
    options.out_dir = FreshOutput("level-" + std::to_string(level));
    EXPECT_EQ(Capture(options), 0);
    for (const auto& entry : fs::directory_iterator(options.out_dir / "frames")) {
      bytes[level].push_back(ReadFileBytes(entry.path()));
    }
    std::vector<Row> rows = ReadTimeline(options.out_dir / "timeline.tsv");
    for (const Row& row : rows) {
      if (row.refresh % 100 == 0 && row.time_s >= 3 && row.time_s <= 12) {
        pictures[level].push_back(FramePicture(options.out_dir, row.refresh));
      }
    }
    fs::remove_all(options.out_dir);
  }
  ASSERT_GT(pictures[1].size(), 3u);
  size_t total[10] = {};
  for (int level : {0, 1, 9}) {
    ASSERT_EQ(pictures[level].size(), pictures[1].size()) << level;
    for (size_t i = 0; i < pictures[1].size(); ++i) {
      EXPECT_TRUE(pictures[level][i].page == pictures[1][i].page) << level << " " << i;
      EXPECT_TRUE(pictures[level][i].palette == pictures[1][i].palette) << level << " " << i;
    }
    for (const auto& file : bytes[level]) total[level] += file.size();
  }
  EXPECT_GT(total[0], total[1]);
  EXPECT_GT(total[1], total[9]);
}

TEST(CapturePngLevel, RefusesALevelOutsideZeroToNine) {
  for (int level : {-1, 10}) {
    CaptureOptions options;
    options.data_dir = BuiltDataDirectory();
    options.keys = "1@1.2";
    options.png_level = level;
    options.out_dir = FreshOutput("bad-level");
    const std::string error = RunCapture(options).error;
    EXPECT_NE(error.find("0 to 9"), std::string::npos) << level << ": " << error;
    EXPECT_FALSE(fs::exists(options.out_dir)) << level;
  }
}

#ifdef LUMBO_CAPTURE_TOOL
// The command line: a bad --png-level is one line on stderr and exit code 2, nothing written.
TEST(CapturePngLevel, TheToolRefusesABadValueInOneLine) {
  for (const char* value : {"10", "-1", "x", "1.5", "", "3x", "nan", "inf", "+1", " 1"}) {
    fs::path out = FreshOutput("cli-level");
    fs::path err = FreshOutput("cli-level.err");
    std::string command = std::string("'") + LUMBO_CAPTURE_TOOL + "' --png-level '" + value + "' '" + out.string() +
                          "' 2>'" + err.string() + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << value;
    EXPECT_EQ(WEXITSTATUS(status), 2) << value;
    std::string message = ReadText(err);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << value << ": " << message;
    EXPECT_TRUE(message.starts_with("lumbo-capture: --png-level")) << message;
    EXPECT_FALSE(fs::exists(out)) << value;
    fs::remove(err);
  }
  // Without a value at all.
  fs::path err = FreshOutput("cli-level.err");
  int status = std::system((std::string("'") + LUMBO_CAPTURE_TOOL + "' --png-level 2>'" + err.string() + "'").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::string message = ReadText(err);
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  fs::remove(err);
}
#endif

TEST(CaptureFaults, RefusesANonEmptyOutputAndABadScript) {
  ScratchDirectory out;
  // A single file makes the directory non-empty, which is enough for the capture to refuse it.
  out.Write("keep.txt", std::string("mine"));
  CaptureOptions options;
  options.data_dir = BuiltDataDirectory();
  options.keys = "1@1.2";
  options.out_dir = out.path();
  std::string error = RunCapture(options).error;
  EXPECT_NE(error.find("not an empty directory"), std::string::npos) << error;

  options.out_dir = FreshOutput("bad-script");
  // The first key is valid and the second has an unknown name, so the message must quote the entry
  // at fault and not the whole script.
  options.keys = "1@1.2 Dwn@4";
  error = RunCapture(options).error;
  EXPECT_NE(error.find("\"Dwn@4\""), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(options.out_dir));
}

}  // namespace
