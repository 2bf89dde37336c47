#include "tools/capture/capture.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "lowlevel/console.h"
#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/vga.h"
#include "music/music.h"
#include "scenes/blocks.h"
#include "show/show.h"
#include "tools/capture/key_script.h"
#include "tools/data/png_io.h"

namespace fs = std::filesystem;

namespace {

// Writes frames on worker threads; the show's own run stays on one thread.
class FrameWriter {
 public:
  explicit FrameWriter(fs::path dir) : dir_(std::move(dir)) {
    unsigned n = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~FrameWriter() { Finish(); }

  void Add(int64_t refresh, headless::Frame frame) {
    std::unique_lock lock(mutex_);
    // Bounded, so that a fast show cannot pile up frames faster than they are written.
    room_.wait(lock, [this] { return queue_.size() < 64; });
    queue_.push_back({refresh, std::move(frame)});
    ready_.notify_one();
  }

  // Waits for every frame; returns the first failure, if any.
  std::string Finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ready_.notify_all();
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    return error_;
  }

 private:
  struct Job {
    int64_t refresh;
    headless::Frame frame;
  };

  void Work() {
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
      char name[32];
      std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(job.refresh));
      std::string failure = WriteIndexedPng(dir_ / name, job.frame.pixels.data(), job.frame.width,
                                            job.frame.height, job.frame.dac.data());
      if (!failure.empty()) {
        std::lock_guard lock(mutex_);
        if (error_.empty()) error_ = failure;
      }
    }
  }

  fs::path dir_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<Job> queue_;
  bool done_ = false;
  std::string error_;
  std::vector<std::thread> workers_;
};

void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool WriteWav(const fs::path& path, const std::vector<int16_t>& samples) {
  std::string header;
  uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  header += "RIFF";
  PutLe(header, 36 + data_bytes, 4);
  header += "WAVEfmt ";
  PutLe(header, 16, 4);
  PutLe(header, 1, 2);  // PCM
  PutLe(header, 2, 2);  // stereo
  PutLe(header, CaptureSampleRate, 4);
  PutLe(header, CaptureSampleRate * 4, 4);
  PutLe(header, 4, 2);
  PutLe(header, 16, 2);
  header += "data";
  PutLe(header, data_bytes, 4);
  std::ofstream out(path, std::ios::binary);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  // Little-endian samples.
  std::string data;
  data.reserve(samples.size() * 2);
  for (int16_t s : samples) PutLe(data, static_cast<uint16_t>(s), 2);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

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

void ScriptKeys(const KeyScript& script) {
  double last_s = 0;
  for (const ScriptedKey& key : script.keys) {
    last_s = std::max(last_s, key.press_s + key.hold_s);
    auto at = [](double s) { return static_cast<int64_t>(std::llround(s * 1e9)); };
    if (key.extended) headless::AddKeyEvent(at(key.press_s), 0xE0);
    headless::AddKeyEvent(at(key.press_s), key.make_code);
    if (key.extended) headless::AddKeyEvent(at(key.press_s + key.hold_s), 0xE0);
    headless::AddKeyEvent(at(key.press_s + key.hold_s), static_cast<uint8_t>(key.make_code | 0x80));
  }
  headless::AddQuit(last_s + CloseAfterLastKeyS, 0);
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

#ifndef _WIN32
// Runs a program found on PATH with these arguments, no shell between; its exit code.
int RunProgram(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// Muxes the frames and the sound into a 4:3 video, pixels kept sharp.
void MakeVideo(const fs::path& out_dir, const fs::path& video, int every) {
#ifdef _WIN32
  (void)out_dir, (void)video, (void)every;
  std::fprintf(stderr, "show-capture: making a video needs a POSIX system; the frames and audio.wav are written\n");
#else
  if (RunProgram({"ffmpeg", "-loglevel", "quiet", "-version"}) != 0) {
    std::fprintf(stderr, "show-capture: no ffmpeg on PATH, so no video was made (the frames and audio.wav are written)\n");
    return;
  }
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.6f", RefreshHz / std::max(1, every));
  int code = RunProgram({"ffmpeg", "-loglevel", "error", "-y", "-framerate", rate, "-pattern_type", "glob", "-i",
                         (out_dir / "frames").string() + "/*.png", "-i", (out_dir / "audio.wav").string(), "-vf",
                         "scale=1280:960:flags=neighbor,format=yuv420p", "-c:v", "libx264", "-crf", "18", "-c:a",
                         "aac", "-shortest", fs::absolute(video).string()});
  if (code != 0) std::fprintf(stderr, "show-capture: ffmpeg failed (exit code %d)\n", code);
#endif
}

void FreshRun() { ResetShow(); }

}  // namespace

std::string DefaultKeyScript(const fs::path& data_dir) {
  constexpr double ChoiceAt = 1.2;
  int lines = 0;
  {
    std::ifstream text(data_dir / "introtxt.txt", std::ios::binary);
    char c;
    while (text.get(c)) lines += c == '\'';
  }
  // When the viewer starts depends on the song; the show is deterministic, so a dry run
  // up to that moment tells.
  double viewer_at = -1;
  {
    WorkingDirectory in(data_dir);
    FreshRun();
    headless::SetRecordAudio(false);
    headless::SetTimeLimit(900);
    headless::TapKey(0x02, ChoiceAt);
    headless::SetRefreshObserver([&](int64_t) {
      if (std::string_view(RunningScene) == "viewer") {
        viewer_at = static_cast<double>(platform::NowNs()) / 1e9;
        throw StopDryRun{};
      }
    });
    try {
      ShowMain();
    } catch (const StopDryRun&) {
    } catch (const headless::TimeLimitExceeded&) {
    }
    ShutDownShow();
    FreshRun();
  }
  std::ostringstream script;
  script << "1@" << ChoiceAt << "\n";
  if (viewer_at < 0) return script.str();  // the show ends before the viewer
  // Two seconds to take in the first page, then a line every 0.4 s; each tap is held for
  // a little more than one viewer frame so that it scrolls one line, now and then two.
  double t = viewer_at + 2.0;
  for (int i = 0; i < std::max(0, lines - 14); ++i, t += 0.4) script << "Down@" << t << "+0.06\n";
  script << "Escape@" << t + 2.0 << "\n";
  return script.str();
}

int RunCapture(const CaptureOptions& options, std::string& error) {
  std::error_code ec;
  fs::path out_dir = fs::absolute(options.out_dir);
  if (fs::exists(out_dir) && !(fs::is_directory(out_dir) && fs::is_empty(out_dir))) {
    error = out_dir.string() + " exists and is not an empty directory";
    return -1;
  }
  std::string script_text = options.keys ? *options.keys : DefaultKeyScript(options.data_dir);
  KeyScript script = ParseKeyScript(script_text);
  if (!script.error.empty()) {
    error = script.error;
    return -1;
  }
  fs::create_directories(out_dir / "frames", ec);
  if (ec) {
    error = "cannot create " + (out_dir / "frames").string() + ": " + ec.message();
    return -1;
  }

  std::string timeline = "refresh\ttime_s\tmode\tscene\tposition\ttop_line\n";
  int exit_code = 0;
  int64_t refreshes = 0;
  std::string frame_error;
  {
    WorkingDirectory in(options.data_dir);
    FreshRun();
    ScriptKeys(script);
    FrameWriter writer(out_dir / "frames");
    headless::SetRefreshObserver([&](int64_t refresh) {
      double time_s = static_cast<double>(platform::NowNs()) / 1e9;
      char row[128];
      std::snprintf(row, sizeof row, "%lld\t%.6f\t%s\t%s\t%u\t%d\n", static_cast<long long>(refresh), time_s,
                    Vga.mode == VideoMode::Text ? "text" : "graphics", RunningScene, CurrentPosition(),
                    TopLine);
      timeline += row;
      if (options.every > 0 && refresh % options.every == 0 && time_s >= options.from_s && time_s <= options.to_s) {
        writer.Add(refresh, headless::CurrentFrame());
      }
    });
    exit_code = ShowMain();
    // One refresh more shows what the show left on the screen when it ended (the quit
    // scheduled for the end does nothing once the run is over).
    platform::WaitUntilNs(RefreshStartNs(headless::RefreshCount()));
    headless::SetRefreshObserver(nullptr);
    refreshes = headless::RefreshCount();
    frame_error = writer.Finish();
  }
  if (!frame_error.empty()) {
    error = frame_error;
    return -1;
  }

  // Refresh i starts at sample floor(i * 44100 / 70.086): as many samples as the frames span.
  std::vector<int16_t> audio = headless::RecordedAudio();
  auto samples = static_cast<size_t>(std::floor(static_cast<double>(refreshes) * CaptureSampleRate / RefreshHz));
  audio.resize(samples * 2, 0);
  std::string console;
  for (const auto& line : ConsoleLog()) console += line + "\n";
  if (!WriteWav(out_dir / "audio.wav", audio) || !WriteText(out_dir / "timeline.tsv", timeline) ||
      !WriteText(out_dir / "console.txt", console)) {
    error = "cannot write into " + out_dir.string();
    return -1;
  }

  if (options.video) MakeVideo(out_dir, *options.video, options.every);
  FreshRun();
  return exit_code;
}
