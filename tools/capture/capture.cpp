#include "tools/capture/capture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "lowlevel/console.h"
#include "lowlevel/exit.h"
#include "lowlevel/file.h"
#include "lowlevel/quote.h"
#include "lowlevel/headless.h"
#include "lowlevel/scancodes.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/screenshot.h"
#include "lowlevel/vga.h"
#include "music/music.h"
#include "scenes/blocks.h"
#include "show/show.h"
#include "tools/capture/key_script.h"
#include "tools/wav/wav_stream.h"
#include "tools/data/png_io.h"

namespace fs = std::filesystem;

namespace {

constexpr int MaxFps = 240;

// Writes frames on worker threads; the show's own run stays on one thread.
class FrameWriter {
 public:
  FrameWriter(fs::path dir, int png_level, const CaptureOptions& options)
      : dir_(std::move(dir)),
        png_level_(png_level),
        look_(options.look),
        look_w_(options.look_width),
        look_h_(options.look_height) {
    // Encoding is nearly all the work of pictures as the window shows them: every core the
    // machine has. The indexed pictures are small and most files are copies: two workers
    // keep up with the show, and more only took turns at the folder's lock (a file is
    // created in a folder one at a time), which cost more time than they saved.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned n = look_ ? cores : std::min(cores, 2u);
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~FrameWriter() { Finish(); }

  // Most refreshes show the frame before them again: a run of equal frames is held here
  // and encoded once, the other files of the run copied from the first.
  void Add(int64_t refresh, headless::Frame frame) {
    if (!held_.refreshes.empty() && SameFrame(held_.frame, frame)) {
      held_.refreshes.push_back(refresh);
      return;
    }
    Pass();
    held_ = {{refresh}, std::move(frame)};
  }

  // Waits for every frame; the first failure, if any.
  Status Finish() {
    Pass();
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ready_.notify_all();
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    return StatusOf(error_);
  }

 private:
  struct Job {
    std::vector<int64_t> refreshes;  // of one frame
    headless::Frame frame;
  };

  static bool SameFrame(const headless::Frame& a, const headless::Frame& b) {
    return a.text_mode == b.text_mode && a.width == b.width && a.height == b.height && a.pixels == b.pixels &&
           a.dac == b.dac;
  }

  // Hands the held run to the workers.
  void Pass() {
    if (held_.refreshes.empty()) return;
    std::unique_lock lock(mutex_);
    // Bounded, so that a fast show cannot pile up frames faster than they are written.
    room_.wait(lock, [this] { return queue_.size() < 64; });
    queue_.push_back(std::move(held_));
    held_ = {};
    ready_.notify_one();
  }

  void Work() {
    // One presenter per worker: it keeps its tables between frames.
    Presenter presenter(look_.value_or(PresentOptions{}));
    std::vector<uint32_t> pixels;
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return done_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
        room_.notify_one();
      }
      auto name_of = [](int64_t refresh) {
        char name[32];
        std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(refresh));
        return std::string(name);
      };
      const std::string name = name_of(job.refreshes.front());
      Status written;
      if (look_) {
        pixels.resize(static_cast<size_t>(look_w_) * static_cast<size_t>(look_h_));
        DisplayFrame frame{job.frame.pixels.data(), job.frame.width, job.frame.height, job.frame.dac.data()};
        presenter.Draw(frame, pixels.data(), look_w_, look_h_, look_w_);
        written = WriteRgbPng(dir_ / name, pixels.data(), look_w_, look_h_, look_w_, png_level_);
      } else {
        written = WriteIndexedPng(dir_ / name, job.frame.pixels.data(), job.frame.width, job.frame.height,
                                  job.frame.dac.data(), png_level_);
      }
      for (size_t i = 1; i < job.refreshes.size() && written.ok(); ++i) {
        written = CopyFrameFile(dir_ / name, dir_ / name_of(job.refreshes[i]));
      }
      if (!written.ok()) {
        std::lock_guard lock(mutex_);
        if (error_.empty()) error_ = written.error;
      }
    }
  }

  static Status CopyFrameFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) return Failure("cannot write " + to.string() + ": " + error.message());
    return {};
  }

  fs::path dir_;
  int png_level_;
  std::optional<PresentOptions> look_;
  int look_w_, look_h_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<Job> queue_;
  Job held_;  // the main flow's
  bool done_ = false;
  std::string error_;
  std::vector<std::thread> workers_;
};

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// The position a MusicGetInfo would report at this refresh, without touching PlayInfo.
uint16_t CurrentPosition() { return MusicPeekInfo().position; }

// A minute after the script's last key the capture closes the window, as a viewer would
// who had left: the text page alone would otherwise wait for Escape forever.
constexpr double CloseAfterLastKeyS = 60;

// When the script's last key is released.
void ScriptKeys(const KeyScript& script) {
  ScheduleKeyScript(script);
  headless::AddQuit(LastReleaseS(script) + CloseAfterLastKeyS, 0);
}

// Keeps the working directory of the caller.
struct WorkingDirectory {
  explicit WorkingDirectory(const fs::path& to) : previous(fs::current_path()) { fs::current_path(to); }
  ~WorkingDirectory() {
    std::error_code ignored;
    fs::current_path(previous, ignored);
  }
  fs::path previous;
};

struct StopDryRun {};
struct StoppedBySignal {};

// Written by the signal handler, read at each refresh.
std::atomic<int> StopSignal{0};

#ifndef _WIN32
// Runs a program found on PATH with these arguments, no shell between; its exit code.
// Quiet: what it prints on stdout goes nowhere.
int RunProgram(std::vector<std::string> arguments, bool quiet = false) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Numbered in the order ffmpeg reads them: one link per output frame to the frame it shows.
Status LinkVideoFrames(const fs::path& dir, const std::vector<int64_t>& frames) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  if (ec) return Failure("cannot create " + dir.string() + ": " + ec.message());
  for (size_t i = 0; i < frames.size(); ++i) {
    char target[48], name[32];
    std::snprintf(target, sizeof target, "../frames/%06lld.png", static_cast<long long>(frames[i]));
    std::snprintf(name, sizeof name, "%06zu.png", i);
    fs::create_symlink(target, dir / name, ec);
    // Where links cannot be made, a copy does the same.
    if (ec) fs::copy_file(dir / target, dir / name, ec);
    if (ec) return Failure("cannot write " + (dir / name).string() + ": " + ec.message());
  }
  return Status{};
}
#endif

// Muxes the frames and the sound into a 4:3 video, pixels kept sharp, in the form upload
// sites take: H.264 in yuv420p, AAC, the index at the front, the sound cut to start with
// the first frame. ffmpeg writes beside the video under a name of its own, which becomes the
// video only if it is whole and nothing has taken the name meanwhile: no partial video is
// left, and no file is replaced.
Status MakeVideo(const fs::path& out_dir, const fs::path& video, const VideoPlan& plan, bool looked) {
#ifdef _WIN32
  (void)out_dir, (void)video, (void)plan, (void)looked;
  return Failure("making a video needs a POSIX system");
#else
  if (plan.frames.empty()) return Failure("no frames were written (see --from, --to and --every)");
  const fs::path links = out_dir / "video-frames";
  if (Status linked = LinkVideoFrames(links, plan.frames); !linked.ok()) return linked;
  char rate[48], start[32], length[32];
  std::snprintf(rate, sizeof rate, "%lld/%lld", static_cast<long long>(plan.rate_num),
                static_cast<long long>(plan.rate_den));
  std::snprintf(start, sizeof start, "%.9f", static_cast<double>(plan.first_ns) / 1e9);
  std::snprintf(length, sizeof length, "%.9f",
                static_cast<double>(plan.frames.size()) * static_cast<double>(plan.rate_den) /
                    static_cast<double>(plan.rate_num));
  // ffmpeg reads a numbered sequence by a printf pattern: a '%' of the folder's own is "%%".
  std::string pattern;
  for (char c : links.string()) pattern += c == '%' ? std::string("%%") : std::string(1, c);
  pattern += "/%06d.png";
  const fs::path target = fs::absolute(video);
  // The same extension: ffmpeg picks the container by it.
  const fs::path partial =
      target.parent_path() / ("." + target.stem().string() + ".partial-" + std::to_string(::getpid()) +
                              target.extension().string());
  std::error_code ec;
  fs::remove(partial, ec);
  int code = RunProgram({"ffmpeg", "-loglevel", "error", "-n", "-framerate", rate, "-i", pattern, "-ss", start, "-i",
                         (out_dir / "audio.wav").string(), "-map", "0:v", "-map", "1:a", "-vf",
                         // Frames of a look are the picture already: only the colour format changes.
                         looked ? "format=yuv420p" : "scale=1280:960:flags=neighbor,format=yuv420p", "-c:v", "libx264",
                         "-profile:v", "high", "-crf", "18", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
                         "-t", length, partial.string()});
  fs::remove_all(links, ec);
  if (code != 0 || StopSignal.load() != 0) {
    fs::remove(partial, ec);
    return Failure(code != 0 ? "ffmpeg failed (exit code " + std::to_string(code) + ")" : std::string("stopped"));
  }
  // A link made is the video: it fails, replacing nothing, where the name has been taken.
  fs::create_hard_link(partial, target, ec);
  std::error_code ignored;
  fs::remove(partial, ignored);
  if (ec) return Failure("cannot make " + QuotedPrefix(target.string(), 200) + ": " + ec.message());
  return Status{};
#endif
}

void FreshRun() { ResetShow(); }

// The default script: music chosen at ChoiceAt; once the viewer has started, the text
// scrolled to its end and Escape.
constexpr double ChoiceAt = 1.2;
// How long the default script waits for the viewer before it takes the show to have none.
constexpr double ViewerSearchS = 900;

// As the viewer counts them; 0 when the text cannot be read (the show then says why).
int TextLines(const fs::path& data_dir) {
  InputFile file;
  if (!file.Open(data_dir / ViewerTextName)) return 0;
  std::vector<uint8_t> text(TextBufferSize);
  text.resize(std::fread(text.data(), 1, text.size(), file.get()));
  return ViewerLineCount(text.data(), text.size());
}

// viewer_at < 0: the show has no viewer, only the choice is made.
std::string DefaultScriptText(int lines, double viewer_at) {
  std::ostringstream script;
  script << "1@" << ChoiceAt << "\n";
  if (viewer_at < 0) return script.str();
  // Two seconds to take in the first page, then a line every 0.4 s; each tap is held for
  // a little more than one viewer frame so that it scrolls one line, now and then two.
  double t = viewer_at + 2.0;
  for (int i = 0; i < std::max(0, lines - 14); ++i, t += 0.4) script << "Down@" << t << "+0.06\n";
  script << "Escape@" << t + 2.0 << "\n";
  return script.str();
}

struct PassResult {
  int exit_code = 0;
  std::vector<int64_t> captured;  // the refreshes written as frames
  int64_t refreshes = 0;
  bool redo_without_viewer = false;
  bool audio_cut = false;
  int stopped_by = 0;    // the stop signal that ended the capture early, or 0
  std::string failure;   // the show's failure line, "" when it did not fail
  std::string error;
};

// One run of the show into out_dir. With a script, its keys are known from the start.
// Without (the default script), the keys after the choice are added the moment the viewer
// starts: the show is deterministic and nothing else has been pressed by then, so the run
// is the very one the finished script would have made. Only a show with no viewer can
// differ, if it outlives the minute after the choice at which the default script would
// have closed it; then redo_without_viewer asks for a second pass with that script.
PassResult CapturePass(const CaptureOptions& options, const fs::path& out_dir, const KeyScript* script) {
  PassResult result;
  WavStream wav(options.sound.rate_hz);
  std::ofstream timeline(out_dir / "timeline.tsv", std::ios::binary | std::ios::trunc);
  timeline << "refresh\ttime_s\tmode\tscene\tposition\ttop_line\n";
  if (!wav.Open(out_dir / "audio.wav") || !timeline) {
    result.error = "cannot write into " + out_dir.string();
    return result;
  }
  const int lines = script ? 0 : TextLines(options.data_dir);
  const KeyScript choice_only = ParseKeyScript(DefaultScriptText(lines, -1));
  const double choice_only_quit_s = LastReleaseS(choice_only) + CloseAfterLastKeyS;
  bool waiting_for_viewer = script == nullptr;
  int64_t refreshes = 0;
  Status frames;
  {
    WorkingDirectory in(options.data_dir);
    FreshRun();
    MusicSetSoundOptions(options.sound);
    if (script) {
      ScriptKeys(*script);
    } else {
      ScheduleKeyScript(choice_only);
    }
    headless::SetAudioSink([&wav](const int16_t* samples, size_t count) { wav.Add(samples, count); });
    FrameWriter writer(out_dir / "frames", options.png_level, options);
    headless::SetRefreshObserver([&](int64_t refresh) {
      if (StopSignal.load() != 0) throw StoppedBySignal{};
      double time_s = static_cast<double>(platform::NowNs()) / 1e9;
      if (waiting_for_viewer) {
        if (std::string_view(RunningScene) == "viewer") {
          waiting_for_viewer = false;
          KeyScript full = ParseKeyScript(DefaultScriptText(lines, time_s));
          ScheduleKeyScript(full, choice_only.keys.size());
          headless::AddQuit(LastReleaseS(full) + CloseAfterLastKeyS, 0);
        } else if (time_s >= ViewerSearchS) {
          throw StopDryRun{};
        }
      }
      char row[128];
      int length =
          std::snprintf(row, sizeof row, "%lld\t%.6f\t%s\t%s\t%u\t%d\n", static_cast<long long>(refresh), time_s,
                        Vga.mode == VideoMode::Text ? "text" : "graphics", RunningScene, CurrentPosition(), TopLine);
      if (length > 0) timeline.write(row, std::min<int>(length, static_cast<int>(sizeof row) - 1));
      if (options.every > 0 && refresh % options.every == 0 && time_s >= options.from_s && time_s <= options.to_s) {
        writer.Add(refresh, headless::CurrentFrame());
        result.captured.push_back(refresh);
      }
    });
    try {
      result.exit_code = ShowMain();
      // One refresh more shows what the show left on the screen when it ended (the quit
      // scheduled for the end does nothing once the run is over).
      platform::WaitUntilNs(RefreshStartNs(headless::RefreshCount()));
    } catch (const StopDryRun&) {
      headless::SetRefreshObserver(nullptr);
      ShutDownShow();
      result.redo_without_viewer = true;
    } catch (const StoppedBySignal&) {
      headless::SetRefreshObserver(nullptr);
      ShutDownShow();
      result.stopped_by = StopSignal.load();
    }
    // The failure's own line; the note beside it was on stderr already.
    if (const ShowFailure& failure = RunFailure(); failure.kind != FailureKind::None) {
      result.failure = ConsoleLineOf(failure);
      if (result.failure.empty()) result.failure = failure.detail;
    }
    if (result.stopped_by == 0 && waiting_for_viewer && static_cast<double>(platform::NowNs()) / 1e9 >= choice_only_quit_s) {
      result.redo_without_viewer = true;
    }
    headless::SetRefreshObserver(nullptr);
    headless::SetAudioSink(nullptr);
    // A stop is seen as a refresh begins: that one is not in the files.
    refreshes = headless::RefreshCount() - (result.stopped_by != 0 ? 1 : 0);
    frames = writer.Finish();
  }
  if (!frames.ok()) {
    result.error = frames.error;
    return result;
  }
  if (result.redo_without_viewer && result.stopped_by == 0) return result;

  // Refresh i starts at sample floor(i * rate / 70.086): as many samples as the frames span.
  auto samples = static_cast<uint64_t>(std::floor(static_cast<double>(refreshes) * options.sound.rate_hz / RefreshHz));
  result.refreshes = refreshes;
  timeline.close();
  std::string console;
  for (const auto& line : ConsoleLog()) console += line + "\n";
  if (!wav.Finish(samples) || timeline.fail() || !WriteText(out_dir / "console.txt", console)) {
    result.error = "cannot write into " + out_dir.string();
    return result;
  }
  result.audio_cut = wav.truncated();
  return result;
}

}  // namespace

int64_t RefreshShownAt(int64_t frame, int fps) {
  if (frame <= 0 || fps <= 0) return 0;
  return RefreshAt(frame * 1'000'000'000 / fps);
}

VideoPlan PlanVideo(const std::vector<int64_t>& captured, int every, int fps, int64_t refreshes) {
  VideoPlan plan;
  if (captured.empty()) return plan;
  const int64_t step = std::max(1, every);
  if (fps <= 0) {
    plan.frames = captured;
    plan.first_ns = RefreshStartNs(captured.front());
    plan.rate_num = std::llround(RefreshHz * 1000);
    plan.rate_den = 1000 * step;
    return plan;
  }
  plan.rate_num = fps;
  // The first output frame that falls on a written refresh or after it.
  int64_t frame = static_cast<int64_t>(static_cast<double>(RefreshStartNs(captured.front())) * fps / 1e9);
  while (frame > 0 && RefreshShownAt(frame - 1, fps) >= captured.front()) --frame;
  while (RefreshShownAt(frame, fps) < captured.front()) ++frame;
  plan.first_ns = frame * 1'000'000'000 / fps;
  const int64_t end = std::min(captured.back() + step, std::max(refreshes, captured.back() + 1));
  for (;; ++frame) {
    const int64_t shown = RefreshShownAt(frame, fps);
    if (shown >= end) break;
    plan.frames.push_back(*(std::upper_bound(captured.begin(), captured.end(), shown) - 1));
  }
  return plan;
}

std::string DefaultKeyScript(const fs::path& data_dir) {
  const int lines = TextLines(data_dir);
  // When the viewer starts depends on the song; the show is deterministic, so a dry run
  // up to that moment tells.
  double viewer_at = -1;
  {
    WorkingDirectory in(data_dir);
    FreshRun();
    headless::SetRecordAudio(false);
    headless::SetTimeLimit(ViewerSearchS);
    headless::TapKey(ScanCode::Digit1, ChoiceAt);
    headless::SetRefreshObserver([&](int64_t) {
      if (std::string_view(RunningScene) == "viewer") {
        viewer_at = static_cast<double>(platform::NowNs()) / 1e9;
        throw StopDryRun{};
      }
    });
    try {
      ShowMain();
    } catch (const StopDryRun&) {
    } catch (const headless::TimeLimitExceeded&) {}
    ShutDownShow();
    FreshRun();
  }
  return DefaultScriptText(lines, viewer_at);
}

void StopCaptureOnSignal(int signal_number) { StopSignal.store(signal_number); }

namespace {

// "" when `path` can be looked at (there or not); else why not, quoted.
std::string UnusablePath(const fs::path& path, fs::file_status& status) {
  std::error_code ec;
  status = fs::status(path, ec);
  if (ec && status.type() != fs::file_type::not_found) {
    return "cannot use " + QuotedPrefix(path.string(), 200) + ": " + ec.message();
  }
  return "";
}

// The video's name before anything is written: its folder there, the name free, ffmpeg to make it.
std::string VideoProblem(const fs::path& video) {
  const fs::path target = fs::absolute(video);
  const std::string quoted = QuotedPrefix(target.string(), 200);
  fs::file_status status;
  if (std::string problem = UnusablePath(target.parent_path(), status); !problem.empty()) return problem;
  if (!fs::is_directory(status)) return "cannot make " + quoted + ": its folder is not there";
  std::error_code ec;
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
    return quoted + " is there already: name a video that is not";
  }
#ifdef _WIN32
  return "making a video needs a POSIX system";
#else
  if (RunProgram({"ffmpeg", "-loglevel", "quiet", "-version"}, true) != 0) return "no ffmpeg on PATH to make the video";
  return "";
#endif
}

}  // namespace

Result<int> RunCapture(const CaptureOptions& options) {
  std::error_code ec;
  fs::path out_dir = fs::absolute(options.out_dir, ec);
  if (ec) return Failure<int>("cannot use " + QuotedPrefix(options.out_dir.string(), 200) + ": " + ec.message());
  fs::file_status out_status;
  if (std::string problem = UnusablePath(out_dir, out_status); !problem.empty()) return Failure<int>(problem);
  if (fs::exists(out_status)) {
    const bool empty = fs::is_directory(out_status) && fs::is_empty(out_dir, ec);
    if (ec) return Failure<int>("cannot read " + QuotedPrefix(out_dir.string(), 200) + ": " + ec.message());
    if (!empty) return Failure<int>(QuotedPrefix(out_dir.string(), 200) + " exists and is not an empty directory");
  }
  // H.264 in yuv420p needs even sizes; the window's own minimum is 320x240.
  if (options.look && (options.look_width < 320 || options.look_height < 200 || options.look_width > 7680 ||
                       options.look_height > 4320 || options.look_width % 2 != 0 || options.look_height % 2 != 0)) {
    return Failure<int>("the size is even numbers from 320x200 to 7680x4320, not " +
                        std::to_string(options.look_width) + "x" + std::to_string(options.look_height));
  }
  if (options.every < 0 || options.every > LargestEvery) {
    return Failure<int>("the frames are every 0 to " + std::to_string(LargestEvery) + " refreshes, not " +
                        std::to_string(options.every));
  }
  if (options.png_level < 0 || options.png_level > 9) {
    return Failure<int>("the PNG level is 0 to 9, not " + std::to_string(options.png_level));
  }
  if (options.sound.rate_hz != 44100 && options.sound.rate_hz != 48000) {
    return Failure<int>("the rate is 44100 or 48000, not " + std::to_string(options.sound.rate_hz));
  }
  if (options.fps < 0 || options.fps > MaxFps) {
    return Failure<int>("the video's frames a second are 1 to 240, not " + std::to_string(options.fps));
  }
  // The show itself is run inside the data folder: one that is not there is said, as the
  // show says it, before anything is written.
  // "DIR/." is looked up inside the folder: a folder that can be read but not entered fails here.
  fs::file_status data_status = fs::status(options.data_dir, ec);
  if (!ec && fs::is_directory(data_status)) (void)fs::status(options.data_dir / ".", ec);
  if (ec || !fs::is_directory(data_status)) {
    const std::string why = ec                          ? ec.message()
                            : fs::exists(data_status) ? "not a folder"
                                                        : "No such file or directory";
    return Failure<int>("cannot enter the data folder " + QuotedPrefix(options.data_dir.string(), 200) + ": " + why);
  }
  if (options.from_s > options.to_s) {
    return Failure<int>("--from is after --to: no frame would be written");
  }
  if (options.video) {
    if (std::string problem = VideoProblem(*options.video); !problem.empty()) return Failure<int>("--video: " + problem);
  }
  std::optional<KeyScript> script;
  if (options.keys) {
    script = ParseKeyScript(*options.keys);
    if (!script->error.empty()) {
      return Failure<int>(script->error);
    }
  }
  fs::create_directories(out_dir / "frames", ec);
  if (ec) {
    return Failure<int>("cannot create " + (out_dir / "frames").string() + ": " + ec.message());
  }

  PassResult pass = CapturePass(options, out_dir, script ? &*script : nullptr);
  if (pass.error.empty() && pass.redo_without_viewer) {
    // The show had no viewer: the default script is the choice alone, run afresh.
    fs::remove_all(out_dir / "frames", ec);
    fs::create_directories(out_dir / "frames", ec);
    KeyScript choice_only = ParseKeyScript(DefaultScriptText(0, -1));
    pass = CapturePass(options, out_dir, &choice_only);
  }
  FreshRun();
  if (!pass.error.empty()) {
    return Failure<int>(pass.error);
  }
  if (pass.audio_cut) {
    std::fprintf(stderr, "lumbo-capture: audio.wav holds only the first %.0f s, as much as a WAV file can\n",
                 static_cast<double>(WavMaxDataBytes / 4) / options.sound.rate_hz);
  }
  if (pass.stopped_by != 0) {
    std::fprintf(stderr,
                 "lumbo-capture: stopped by signal %d at refresh %lld (%.2f s into the show): audio.wav, "
                 "timeline.tsv, console.txt and the frames hold the show up to there%s\n",
                 pass.stopped_by, static_cast<long long>(pass.refreshes), static_cast<double>(RefreshStartNs(pass.refreshes)) / 1e9,
                 options.video ? "; no video was made" : "");
    return Success(128 + pass.stopped_by);
  }
  if (options.video) {
    Status made = MakeVideo(out_dir, *options.video, PlanVideo(pass.captured, options.every, options.fps, pass.refreshes),
                            options.look.has_value());
    if (!made.ok()) return Failure<int>(made.error + ", so no video was made (the frames and audio.wav are written)");
  }
  if (options.strict && !pass.failure.empty()) {
    std::fprintf(stderr, "lumbo-capture: the show failed: %s\n", QuotedPrefix(pass.failure, 300).c_str());
    if (pass.exit_code == 0) return Success(ShowFailedExitCode);
  }
  return Success(pass.exit_code);
}
