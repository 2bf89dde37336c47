// lumbo-capture's sound and video options: the mix rate of audio.wav, the show's sound
// settings, and the video at a monitor's rate (which refresh each output frame shows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "lowlevel/platform.h"
#include "tests/test_support.h"
#include "tools/capture/capture.h"

namespace fs = std::filesystem;

namespace {

// --- which refresh a video frame shows ------------------------------------------------

// Exactly, in whole numbers: the latest i with i / 70.086 <= j / fps, i.e. i * 1000 * fps
// <= j * 70086.
int64_t LatestRefreshStartedBy(int64_t frame, int fps) { return frame * 70086 / (int64_t{1000} * fps); }

TEST(VideoFrames, EachFrameShowsTheLatestRefreshStartedByItsTime) {
  for (int fps : {60, 50, 30, 24, 70, 144}) {
    SCOPED_TRACE(fps);
    size_t differ = 0;
    // Ten minutes of output at each rate. At 144 the frame number reaches 86,399, and times 70086
    // that is about six billion, so the reference above needs its 64-bit arithmetic.
    for (int64_t j = 0; j < int64_t{fps} * 600; ++j) differ += RefreshShownAt(j, fps) != LatestRefreshStartedBy(j, fps);
    EXPECT_EQ(differ, 0u);
  }
}

TEST(VideoFrames, SixtyFramesASecondShowSixtyOfTheSeventyRefreshesInOrder) {
  // The first second: 0, 1, 2, 3, 4, 5, 7, ... : about one refresh in seven is never shown.
  const int64_t first[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 14};
  // Frame 6 is the first to jump: 6 * 70086 / 60000 is 7.0086, so refresh 7 has already started
  // and 6 is passed over.
  for (int64_t j = 0; j < static_cast<int64_t>(std::size(first)); ++j) EXPECT_EQ(RefreshShownAt(j, 60), first[j]) << j;
  for (int second = 0; second < 600; second += 37) {
    std::vector<int64_t> shown;
    for (int64_t j = second * 60; j < (second + 1) * 60; ++j) shown.push_back(RefreshShownAt(j, 60));
    // greater_equal finds a neighbour that is equal or smaller, so a repeated refresh fails as
    // well as one out of order.
    EXPECT_TRUE(std::adjacent_find(shown.begin(), shown.end(), std::greater_equal<>()) == shown.end())
        << "a new refresh every frame, in order";
    // The refreshes between the starts of two seconds, less the 60 shown. The surplus is 10.086 a
    // second, so a second skips 10, or 11 when the fractions add up.
    const int64_t skipped = RefreshShownAt((second + 1) * 60, 60) - shown.front() - 60;
    EXPECT_TRUE(skipped == 10 || skipped == 11) << second << ": " << skipped;
  }
}

// Half-open, and counted on the absolute refresh number, not from the start: 700 to 1400 by 2
// gives 700, 702 up to 1398, while an odd start would begin one later. The step must not be 0,
// since it is a divisor.
std::vector<int64_t> Refreshes(int64_t from, int64_t to, int every) {
  std::vector<int64_t> list;
  for (int64_t r = from; r < to; ++r) {
    if (r % every == 0) list.push_back(r);
  }
  return list;
}

TEST(VideoPlan, WithoutFpsEachWrittenFrameOnceAtTheShowsRate) {
  const std::vector<int64_t> captured = Refreshes(700, 1400, 2);
  VideoPlan plan = PlanVideo(captured, 2, 0, 4000);
  EXPECT_EQ(plan.frames, captured);
  EXPECT_EQ(plan.rate_num, 70086);
  // The rate is kept as a fraction: every second refresh gives 70086 / 2000, or 35.043 frames a
  // second.
  EXPECT_EQ(plan.rate_den, 2000);
  EXPECT_EQ(plan.first_ns, RefreshStartNs(700)) << "the sound starts with the first frame";
}

TEST(VideoPlan, AtSixtyEachFrameIsTheRefreshShownThen) {
  const int64_t refreshes = 4584;
  VideoPlan plan = PlanVideo(Refreshes(0, refreshes, 1), 1, 60, refreshes);
  EXPECT_EQ(plan.rate_num, 60);
  EXPECT_EQ(plan.rate_den, 1);
  EXPECT_EQ(plan.first_ns, 0);
  // As long as the show: the frames up to the start of the refresh after the last.
  const auto expected_frames = static_cast<size_t>((RefreshStartNs(refreshes) * 60 - 1) / 1'000'000'000 + 1);
  // The count rounds up, since a frame that starts before the end is shown: 4584 refreshes last
  // about 65.4 s, which is 3924.3 frames, so 3925.
  ASSERT_EQ(plan.frames.size(), expected_frames);
  for (size_t j = 0; j < plan.frames.size(); ++j) {
    ASSERT_EQ(plan.frames[j], LatestRefreshStartedBy(static_cast<int64_t>(j), 60)) << j;
  }
}

TEST(VideoPlan, AtSixtyWithEveryOtherRefreshWrittenTheLatestWrittenOneShows) {
  const std::vector<int64_t> captured = Refreshes(0, 1000, 2);
  VideoPlan plan = PlanVideo(captured, 2, 60, 1000);
  ASSERT_FALSE(plan.frames.empty());
  for (size_t j = 0; j < plan.frames.size(); ++j) {
    const int64_t shown = LatestRefreshStartedBy(static_cast<int64_t>(j), 60);
    // Rounds down to the last even refresh: output frame 6 falls in refresh 7, which was not
    // written, so 6 stays on screen.
    EXPECT_EQ(plan.frames[j], shown - shown % 2) << j;
  }
  EXPECT_EQ(plan.frames.back(), 998);
}

// --from: the video and its sound start at the first output frame that shows a written
// refresh; the frame before it would have shown one from before --from.
TEST(VideoPlan, AtSixtyFromLaterStartsAtTheFirstFrameOfTheFirstWrittenRefresh) {
  const std::vector<int64_t> captured = Refreshes(1402, 2103, 1);
  VideoPlan plan = PlanVideo(captured, 1, 60, 4584);
  // Recovers the output frame's number from its start time, rounding up because first_ns was
  // rounded down. Here it is 20,016,666,666 ns; times 60 that falls just short of 1201 whole
  // seconds, so plain division would give 1200.
  const int64_t j0 = plan.first_ns * 60 / 1'000'000'000 + (plan.first_ns * 60 % 1'000'000'000 != 0);
  EXPECT_EQ(plan.first_ns, j0 * 1'000'000'000 / 60);
  EXPECT_GE(RefreshShownAt(j0, 60), 1402);
  // Frame 1200 falls at refresh 1401.72 and frame 1201 at 1402.89, so 1201 is the first to show a
  // written one.
  EXPECT_LT(RefreshShownAt(j0 - 1, 60), 1402);
  EXPECT_EQ(plan.frames.front(), RefreshShownAt(j0, 60));
  // Frames 1201 to 1800: frame 1801 would already show refresh 2103, the first one past the
  // written range.
  EXPECT_EQ(plan.frames.size(), 600u) << "701 refreshes, 10 s";
  EXPECT_EQ(plan.frames.back(), 2102);
}

TEST(VideoPlan, NothingWrittenPlansNothing) {
  EXPECT_TRUE(PlanVideo({}, 0, 60, 4584).frames.empty());
  EXPECT_TRUE(PlanVideo({}, 1, 0, 4584).frames.empty());
}

// --- the capture itself ------------------------------------------------------------------

fs::path FreshOutput(const std::string& name) {
  fs::path out = fs::temp_directory_path() / ("lumbo-capture-options-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(out);
  return out;
}

// Samples are 16-bit with left and right alternating, so two make one moment of sound. A rate of 0
// means the file was too short to hold a header.
struct Wav {
  int rate = 0;
  std::vector<int16_t> samples;
};

Wav ReadWav(const fs::path& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  Wav wav;
  // Also keeps the subtraction below from wrapping round on a file shorter than the 44-byte
  // header.
  if (bytes.size() < 44) return wav;
  // Little-endian, as WAV stores its numbers: bytes 0x44, 0xAC, 0, 0 are 68 + 172 * 256 = 44100.
  wav.rate = bytes[24] | bytes[25] << 8 | bytes[26] << 16 | bytes[27] << 24;
  wav.samples.resize((bytes.size() - 44) / 2);
  for (size_t i = 0; i < wav.samples.size(); ++i) {
    wav.samples[i] = static_cast<int16_t>(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8);
  }
  return wav;
}

struct CaptureRun {
  Wav wav;
  size_t refreshes = 0;
};

// Runs twenty seconds of the show with music and writes no pictures, then reads the sound and the
// timeline into memory before it deletes the folder. A failed capture is reported but does not
// stop the caller, whose own comparisons follow.
CaptureRun CaptureWith(const MusicSoundOptions& sound, const std::string& name) {
  CaptureOptions options;
  options.data_dir = BuiltDataDirectory();
  options.keys = "1@1.2";
  options.every = 0;
  options.to_s = 20;
  options.sound = sound;
  options.out_dir = FreshOutput(name);
  Result<int> run = RunCapture(options);
  EXPECT_EQ(run.error, "");
  CaptureRun result;
  result.wav = ReadWav(options.out_dir / "audio.wav");
  result.refreshes = ReadTimeline(options.out_dir / "timeline.tsv").size();
  fs::remove_all(options.out_dir);
  return result;
}

TEST(CaptureSound, RateIsTheWavsRateAndTheShowKeepsItsLength) {
  const CaptureRun plain = CaptureWith({}, "44100");
  MusicSoundOptions options;
  options.rate_hz = 48000;
  const CaptureRun fast = CaptureWith(options, "48000");
  EXPECT_EQ(plain.wav.rate, 44100);
  EXPECT_EQ(fast.wav.rate, 48000);
  EXPECT_EQ(fast.refreshes, plain.refreshes) << "the same show, in time";
  // The sound's length follows from the refresh count, not from the clock: 701 refreshes, ten
  // seconds, make about 441,000 sample pairs at 44100. The fraction is dropped.
  auto frames_for = [](size_t refreshes, int rate) {
    return static_cast<size_t>(static_cast<double>(refreshes) * rate / RefreshHz);
  };
  EXPECT_EQ(fast.wav.samples.size() / 2, frames_for(fast.refreshes, 48000));
  EXPECT_EQ(plain.wav.samples.size() / 2, frames_for(plain.refreshes, 44100));
}

TEST(CaptureSound, SoundOptionsReachTheWav) {
  const CaptureRun plain = CaptureWith({}, "plain");
  MusicSoundOptions mono_options;
  // No separation puts the same signal on both sides, and -600 millibel is -6 dB, about half the
  // amplitude.
  mono_options.stereo_separation_percent = 0;
  mono_options.gain_millibel = -600;
  const CaptureRun mono = CaptureWith(mono_options, "mono");
  ASSERT_EQ(mono.wav.samples.size(), plain.wav.samples.size());
  size_t plain_differ = 0, mono_differ = 0;
  int plain_peak = 0, mono_peak = 0;
  for (size_t i = 0; i + 1 < plain.wav.samples.size(); i += 2) {
    plain_differ += plain.wav.samples[i] != plain.wav.samples[i + 1];
    mono_differ += mono.wav.samples[i] != mono.wav.samples[i + 1];
    plain_peak = std::max({plain_peak, std::abs(int{plain.wav.samples[i]}), std::abs(int{plain.wav.samples[i + 1]})});
    mono_peak = std::max({mono_peak, std::abs(int{mono.wav.samples[i]}), std::abs(int{mono.wav.samples[i + 1]})});
  }
  // The plain sound has to differ between its sides, or equal sides in the other recording would
  // prove nothing.
  EXPECT_GT(plain_differ, 100000u);
  EXPECT_EQ(mono_differ, 0u);
  // Silence would pass the other two mono checks.
  EXPECT_GT(mono_peak, 1000);
  EXPECT_LT(mono_peak, plain_peak * 6 / 10);
}

// A data folder that is not there, or is a file, is one line and nothing written (it
// used to end the tool by an exception nobody caught).
TEST(CaptureOptions, ADataFolderThatIsNotThereIsRefused) {
  const fs::path file = FreshOutput("a-file");
  std::fclose(std::fopen(file.c_str(), "wb"));
  const struct {
    fs::path folder;
    std::string why;
  } cases[] = {{FreshOutput("no-such-folder"), "No such file or directory"}, {file, "not a folder"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    CaptureOptions options;
    options.data_dir = c.folder;
    options.out_dir = FreshOutput("no-data");
    EXPECT_EQ(RunCapture(options).error, "cannot enter the data folder " + c.folder.string() + ": " + c.why);
    EXPECT_FALSE(fs::exists(options.out_dir));
  }
}

TEST(CaptureSound, RefusesARateOrFpsItCannotMake) {
  CaptureOptions options;
  options.data_dir = BuiltDataDirectory();
  options.keys = "1@1.2";
  options.out_dir = FreshOutput("bad-rate");
  options.sound.rate_hz = 22050;
  EXPECT_EQ(RunCapture(options).error, "the rate is 44100 or 48000, not 22050");
  options.sound.rate_hz = 44100;
  options.fps = 241;
  EXPECT_EQ(RunCapture(options).error, "the video's frames a second are 1 to 240, not 241");
  EXPECT_FALSE(fs::exists(options.out_dir));
}

#ifdef LUMBO_CAPTURE_TOOL
std::string ReadText(const fs::path& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The command line: each bad value one line on stderr naming the option, exit code 2,
// nothing written.
TEST(CaptureCommandLine, BadSoundAndVideoValuesAreRefusedInOneLine) {
  struct Case {
    const char* args;
    const char* line;
  };
  const Case cases[] = {
      {"--fps 0", "lumbo-capture: --fps takes a whole number from 1 to 240\n"},
      {"--fps 241", "lumbo-capture: --fps takes a whole number from 1 to 240\n"},
      {"--fps 59.94", "lumbo-capture: --fps takes a whole number from 1 to 240\n"},
      {"--rate 22050", "lumbo-capture: --rate: '22050' is not 44100 or 48000\n"},
      {"--rate=96000", "lumbo-capture: --rate: '96000' is not 44100 or 48000\n"},
      {"--volume loud", "lumbo-capture: --volume: 'loud' is not a number of decibels from -60 to 20\n"},
      {"--stereo-separation 300", "lumbo-capture: --stereo-separation: '300' is not a whole number from 0 to 200\n"},
      {"--interpolation fast", "lumbo-capture: --interpolation: 'fast' is not none, linear, cubic or sinc\n"},
      // Counts and times out of range, which were cut to an int or overflowed a nanosecond.
      {"--every 0.5", "lumbo-capture: --every takes a whole number from 0 to 1000000\n"},
      {"--every 1e30", "lumbo-capture: --every takes a whole number from 0 to 1000000\n"},
      {"--every inf", "lumbo-capture: --every takes a whole number from 0 to 1000000\n"},
      {"--every 4294967296", "lumbo-capture: --every takes a whole number from 0 to 1000000\n"},
      {"--every -1", "lumbo-capture: --every takes a whole number from 0 to 1000000\n"},
      {"--from nan", "lumbo-capture: --from takes seconds, 0 or more\n"},
      {"--to inf", "lumbo-capture: --to takes seconds, 0 or more\n"},
      {"--to -1", "lumbo-capture: --to takes seconds, 0 or more\n"},
      {"--keys '1@1.2 Escape@1e17'",
       "lumbo-capture: bad key event \"Escape@1e17\": times are seconds from 0 to 86400\n"},
      {"--keys 'Down@3+inf'", "lumbo-capture: bad key event \"Down@3+inf\": times are seconds from 0 to 86400\n"},
      // Quoted as a short start with control bytes escaped.
      {"--keys \"$(printf '\\033]0;x\\007@1')\"", "lumbo-capture: bad key event \"\\x1B]0;x\\x07@1\": unknown key name\n"},
      {"--keys \"$(printf 'X%.0s' $(seq 100))@1\"",
       "lumbo-capture: bad key event \"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX...\": unknown key name\n"},
      // A script file that would wait or never end, or is larger than any script.
      {"--keys /dev/null", "lumbo-capture: --keys: /dev/null: not a regular file\n"},
      {"--keys LARGE", "lumbo-capture: --keys: LARGE: larger than 16 MiB\n"},
  };
  // Sparse: one byte more than a script may have.
  const fs::path large_script = FreshOutput("large.keys");
  std::fclose(std::fopen(large_script.c_str(), "wb"));
  fs::resize_file(large_script, (size_t{16} << 20) + 1);
  auto with_large = [&](std::string text) {
    for (size_t at; (at = text.find("LARGE")) != std::string::npos;) text.replace(at, 5, large_script.string());
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const fs::path out = FreshOutput("cli"), err = FreshOutput("cli.err");
    const std::string command = std::string("'") + LUMBO_CAPTURE_TOOL + "' " + with_large(c.args) + " '" + out.string() +
                                "' 2>'" + err.string() + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(ReadText(err), with_large(c.line));
    EXPECT_FALSE(fs::exists(out));
    fs::remove(err);
  }
  fs::remove(large_script);
}

bool OnPath(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Only where ffmpeg is installed: the video as upload sites take it, 60 frames a second,
// as long as the frames planned, the sound beside it.
TEST(CaptureCommandLine, SixtyFramesASecondVideo) {
  if (!OnPath("ffmpeg") || !OnPath("ffprobe")) GTEST_SKIP() << "no ffmpeg here";
  const fs::path out = FreshOutput("video"), video = FreshOutput("video.mp4"), probe = FreshOutput("video.txt");
  const std::string command = std::string("'") + LUMBO_CAPTURE_TOOL + "' --data '" + BuiltDataDirectory().string() +
                              "' --keys 1@1.2 --from 20 --to 22 --fps 60 --video '" + video.string() + "' '" +
                              out.string() + "' && ffprobe -v error -show_entries " +
                              "stream=codec_name,pix_fmt,r_frame_rate,nb_frames -of compact '" + video.string() +
                              "' >'" + probe.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string streams = ReadText(probe);
  // 20.004 s to 22.011 s: frames 1201 to 1320 at 60 a second.
  EXPECT_NE(streams.find("codec_name=h264|pix_fmt=yuv420p|r_frame_rate=60/1|nb_frames=120"), std::string::npos)
      << streams;
  EXPECT_NE(streams.find("codec_name=aac"), std::string::npos) << streams;
  EXPECT_FALSE(fs::exists(out / "video-frames")) << "the links are gone";
  fs::remove_all(out);
  fs::remove(video);
  fs::remove(probe);
}

// Runs the tool with `args` (a shell's words) in `folder`; the exit code and stderr.
struct ToolRun {
  int code = -1;
  std::string err;
};
ToolRun RunCaptureTool(const std::string& args, const fs::path& folder = fs::temp_directory_path(),
                       const std::string& tool = LUMBO_CAPTURE_TOOL) {
  const fs::path err = FreshOutput("tool.err");
  const std::string command = "cd '" + folder.string() + "' && '" + tool + "' " + args + " 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(err)};
  fs::remove(err);
  return run;
}

// Paths it cannot use, said in one line with exit code 2 before anything is written: no
// uncaught error, no audio.wav or timeline left behind, no file replaced.
TEST(CaptureCommandLine, PathsItCannotUseAreRefusedBeforeAnythingIsWritten) {
  const fs::path scratch = FreshOutput("paths");
  fs::create_directories(scratch);
  fs::create_symlink(scratch / "b", scratch / "a");
  fs::create_symlink(scratch / "a", scratch / "b");
  std::fclose(std::fopen((scratch / "existing.mp4").c_str(), "wb"));
  const std::string loop = (scratch / "a" / "out").string();
  const std::string longname = (scratch / std::string(300, 'n')).string();
  const std::string out = (scratch / "out").string();
  struct Case {
    std::string args;
    std::string line;  // the start of stderr's one line
  };
  const Case cases[] = {
      {"'" + loop + "'", "lumbo-capture: cannot use " + loop + ": Too many levels of symbolic links\n"},
      {"'" + longname + "'", "lumbo-capture: cannot use " + longname.substr(0, 200) + "...: File name too long\n"},
      {"--keys '" + loop + "' '" + out + "'", "lumbo-capture: --keys: " + loop + ": Too many levels of symbolic links\n"},
      {"--data '" + loop + "' '" + out + "'", "lumbo-capture: --data: '" + loop + "' is not a folder\n"},
      {"--from 5 --to 4 '" + out + "'", "lumbo-capture: --from is after --to: no frame would be written\n"},
      {"--video /nonexistent-folder/v.mp4 '" + out + "'",
       "lumbo-capture: --video: cannot make /nonexistent-folder/v.mp4: its folder is not there\n"},
      {"--video '" + (scratch / "existing.mp4").string() + "' '" + out + "'",
       "lumbo-capture: --video: " + (scratch / "existing.mp4").string() + " is there already: name a video that is not\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun run = RunCaptureTool("--data '" + BuiltDataDirectory().string() + "' " + c.args);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err.substr(0, c.line.size()), c.line) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_EQ(fs::file_size(scratch / "existing.mp4"), 0u);
  fs::remove_all(scratch);
}

// The show failing inside a capture: its exit code is the show's (0, as the original's kit
// error is), and --strict makes it 3 with a line; the notes name the capture, not the show.
// Without --data the capture finds the installed data as the show does.
TEST(CaptureCommandLine, StrictSaysTheShowFailedAndTheInstalledDataIsFound) {
  const fs::path root = FreshOutput("installed");
  const fs::path bin = root / "bin", data = root / "share" / "lumbo", elsewhere = root / "elsewhere",
                 no_song = root / "no-song";
  for (const fs::path& folder : {bin, data, elsewhere, no_song}) fs::create_directories(folder);
  fs::copy_file(LUMBO_CAPTURE_TOOL, bin / "lumbo-capture");
  for (const auto& entry : fs::directory_iterator(BuiltDataDirectory())) {
    fs::copy_file(entry.path(), data / entry.path().filename());
    if (entry.path().filename() != "lumbo(c).s3m") fs::copy_file(entry.path(), no_song / entry.path().filename());
  }
  struct Case {
    const char* name;
    std::string args;
    fs::path folder;
    int code;
    std::string line;  // a line stderr holds, or "" for none at all
  };
  const std::string quick = " --every 0 --keys 1@1.2 ";
  const Case cases[] = {
      {"a song missing", "--data '" + no_song.string() + "'" + quick, elsewhere, 0, "lumbo-capture: lumbo(c).s3m: "},
      {"a song missing, strict", "--strict --data '" + no_song.string() + "'" + quick, elsewhere, 3,
       "lumbo-capture: the show failed: MIDAS Error: File does not exist\n"},
      {"installed, from elsewhere", "--strict" + quick, elsewhere, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = FreshOutput("installed-out");
    const ToolRun run = RunCaptureTool(c.args + "'" + out.string() + "'", c.folder, (bin / "lumbo-capture").string());
    EXPECT_EQ(run.code, c.code) << run.err;
    if (c.line.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.err.find("lumbo: "), std::string::npos) << "a note naming the show: " << run.err;
    fs::remove_all(out);
  }
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing written where it was run";
  fs::remove_all(root);
}

// Stopped by a signal half way: the files hold the show up to there (a WAV whose sizes
// say what it holds, the console, the timeline), one line says where, exit code 128 + 2.
TEST(CaptureCommandLine, AnInterruptedCaptureFinishesItsFilesAsFarAsTheyGo) {
  const fs::path out = FreshOutput("interrupted"), err = FreshOutput("interrupted.err");
  const std::string command = "'" + std::string(LUMBO_CAPTURE_TOOL) + "' --data '" + BuiltDataDirectory().string() +
                              "' --png-level 9 --size 1280x960 '" + out.string() + "' 2>'" + err.string() +
                              "' & pid=$!; " + "while [ ! -s '" + (out / "frames" / "000100.png").string() +
                              "' ]; do sleep 0.05; done; kill -INT $pid; wait $pid";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::string text = ReadText(err);
  EXPECT_EQ(text.rfind("lumbo-capture: stopped by signal 2 at refresh ", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  const std::vector<uint8_t> wav = ReadFileBytes(out / "audio.wav");
  ASSERT_GE(wav.size(), 44u);
  auto u32 = [&](size_t at) { return uint32_t{wav[at]} | uint32_t{wav[at + 1]} << 8 | uint32_t{wav[at + 2]} << 16 | uint32_t{wav[at + 3]} << 24; };
  EXPECT_EQ(u32(4), wav.size() - 8) << "the RIFF size";
  EXPECT_EQ(u32(40), wav.size() - 44) << "the data size";
  EXPECT_GT(wav.size(), 44u + 4u * 44100u) << "more than a second of sound";
  const long long refresh = std::atoll(text.c_str() + std::string("lumbo-capture: stopped by signal 2 at refresh ").size());
  EXPECT_GE(refresh, 100);
  EXPECT_EQ(static_cast<long long>(ReadTimeline(out / "timeline.tsv").size()), refresh);
  EXPECT_TRUE(fs::exists(out / "console.txt"));
  fs::remove_all(out);
  fs::remove(err);
}

// Only where ffmpeg is installed: a video that is not made is a failure (exit code 2, one
// line), and nothing of it is left, neither the name asked for nor ffmpeg's own file.
TEST(CaptureCommandLine, AVideoNotMadeFailsAndLeavesNothing) {
  if (!OnPath("ffmpeg")) GTEST_SKIP() << "no ffmpeg here";
  const fs::path folder = FreshOutput("no-video");
  fs::create_directories(folder);
  struct Case {
    const char* name;
    const char* args;
    const char* video;
    std::string line;
  };
  const Case cases[] = {
      {"no frames", "--every 0", "v.mp4",
       "lumbo-capture: no frames were written (see --from, --to and --every), so no video was made (the frames and "
       "audio.wav are written)\n"},
      {"no frames between --from and --to", "--from 30 --to 30.001", "v.mp4",
       "lumbo-capture: no frames were written (see --from, --to and --every), so no video was made (the frames and "
       "audio.wav are written)\n"},
      {"a name ffmpeg cannot write", "--to 3", "v.not-a-format", "lumbo-capture: ffmpeg failed (exit code "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = folder / "out";
    const ToolRun run = RunCaptureTool("--data '" + BuiltDataDirectory().string() + "' --keys 1@1.2 " + c.args +
                                       " --video '" + (folder / c.video).string() + "' '" + out.string() + "'");
    EXPECT_EQ(run.code, 2);
    // After what ffmpeg itself says.
    EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"out"}) << "a video, or a part of one, left behind";
    fs::remove_all(out);
  }
  fs::remove_all(folder);
}
#endif

}  // namespace
