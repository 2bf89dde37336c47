// A test helper for the show on a real sound server: records the server's default source
// (the null sink's monitor) on the same clock as the show's window, and compares what was
// heard with the song's offline render.
//   sound_probe record OUT.raw SECONDS [--window ID] [--at T COMMAND]...
//       records 44100 Hz 16-bit stereo for SECONDS and prints, on CLOCK_MONOTONIC seconds:
//       "start T0" (when the recording's first frame was heard), "screen T dark|lit" each
//       time the window turns all dark or back, and "event T0 T1 COMMAND" for each COMMAND
//       run by the shell T seconds after the start (between T0 and T1)
//   sound_probe match RENDER.wav REC.raw [--from S] [--to S] [--near S [--reach S]] [--blocks]
//       aligns the recording (from S to S seconds, near render time S when given, within
//       --reach seconds of it, 0.5 unless told) with the
//       render once and prints "lag=FRAMES blocks=N worst=R gaps=N longest_gap_ms=M
//       drift=FRAMES"; exit 1 when a 100 ms block correlates below 0.99, when a silence
//       over 5 ms is heard that the render lacks, or when the end has drifted more than one
//       buffer from the start; --blocks prints each block's correlation and the lag that
//       would suit it alone
//   sound_probe silence REC.raw FROM TO
//       prints "first_silent=S first_sound=S" for the span FROM..TO seconds of the recording
//       (the first frame of a 5 ms silence, and the first sound after it), -1 when none
//   sound_probe order-start MODULE ORDER
//       prints the frame at 44100 Hz where the order's first row starts
//   sound_probe render-passes MODULE OUT.wav PASSES
//       the song's offline render as s3m-render makes it, through PASSES passes, each
//       started over as the show's player does
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "tests/sound_match.h"

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using sound_match::Frames;
using sound_match::GapFrames;
using sound_match::RateHz;
using sound_match::SilentLevel;
using sound_match::Sound;

bool ReadRaw(const char* path, Sound& sound) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  sound.resize(bytes.size() / 4 * 2);
  std::memcpy(sound.data(), bytes.data(), sound.size() * 2);
  return true;
}

// A 16-bit stereo WAV file: its data chunk.
bool ReadWav(const char* path, Sound& sound) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      size_t length = std::min<size_t>(size, bytes.size() - at - 8) / 4 * 2;
      sound.resize(length);
      std::memcpy(sound.data(), bytes.data() + at + 8, length * 2);
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

int MatchCommand(int argc, char** argv) {
  if (argc < 4) return 2;
  Sound render, rec;
  if (!ReadWav(argv[2], render) || !ReadRaw(argv[3], rec)) {
    std::fprintf(stderr, "sound_probe: cannot read %s or %s\n", argv[2], argv[3]);
    return 2;
  }
  size_t from = 0;
  double near = -1, reach = 0.5;
  bool each_block = false;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--blocks") == 0) each_block = true;
  }
  for (int i = 4; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--from") == 0) from = static_cast<size_t>(std::atof(argv[i + 1]) * RateHz);
    if (std::strcmp(argv[i], "--to") == 0)
      rec.resize(std::min(rec.size(), 2 * static_cast<size_t>(std::atof(argv[i + 1]) * RateHz)));
    if (std::strcmp(argv[i], "--near") == 0) near = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--reach") == 0) reach = std::atof(argv[i + 1]);
  }
  const size_t onset = sound_match::FirstSound(rec, from);
  if (onset >= Frames(rec)) {
    std::printf("no sound recorded\n");
    return 1;
  }
  // Without a hint the first sounds are taken to be the same, to a few buffers.
  long guess = near < 0 ? static_cast<long>(onset) - static_cast<long>(sound_match::FirstSound(render, 0))
                        : static_cast<long>(onset) - std::lround(near * RateHz);
  sound_match::Match m = sound_match::Compare(render, rec, from, guess, near < 0 ? 4096 : std::lround(reach * RateHz), each_block);
  std::printf("lag=%ld blocks=%zu worst=%.4f worst_at=%.1fs gaps=%zu longest_gap_ms=%.1f drift=%ld\n", m.lag, m.blocks,
              m.worst, static_cast<double>(onset) / RateHz + 0.1 * static_cast<double>(m.worst_block), m.gaps,
              1000.0 * static_cast<double>(m.longest_gap) / RateHz, m.drift);
  return sound_match::Passes(m) ? 0 : 1;
}

int SilenceCommand(int argc, char** argv) {
  if (argc != 5) return 2;
  Sound rec;
  if (!ReadRaw(argv[2], rec)) return 2;
  size_t from = static_cast<size_t>(std::atof(argv[3]) * RateHz);
  size_t to = std::min(Frames(rec), static_cast<size_t>(std::atof(argv[4]) * RateHz));
  long first_silent = -1, first_sound = -1;
  size_t run = 0;
  for (size_t at = from; at < to; ++at) {
    bool silent = sound_match::Peak(rec, at) <= SilentLevel;
    if (first_silent < 0) {
      run = silent ? run + 1 : 0;
      if (run > GapFrames) first_silent = static_cast<long>(at - run + 1);
    } else if (!silent) {
      first_sound = static_cast<long>(at);
      break;
    }
  }
  std::printf("first_silent=%.4f first_sound=%.4f\n",
              first_silent < 0 ? -1.0 : static_cast<double>(first_silent) / RateHz,
              first_sound < 0 ? -1.0 : static_cast<double>(first_sound) / RateHz);
  return 0;
}

int OrderStartCommand(int argc, char** argv) {
  if (argc != 4) return 2;
  std::ifstream in(argv[2], std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ostringstream log;
  openmpt::module module(bytes, log);
  double seconds = module.set_position_order_row(std::atoi(argv[3]), 0);
  std::printf("%ld\n", std::lround(seconds * RateHz));
  return 0;
}

int RenderPassesCommand(int argc, char** argv) {
  if (argc != 5) return 2;
  std::ifstream in(argv[2], std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ostringstream log;
  openmpt::module module(bytes, log);
  module.set_repeat_count(std::max(std::atoi(argv[4]), 1) - 1);
  std::vector<int16_t> sound;
  std::vector<float> block(2 * 1024);
  while (size_t got = module.read_interleaved_stereo(RateHz, 1024, block.data())) {
    for (size_t i = 0; i < 2 * got; ++i) {
      sound.push_back(static_cast<int16_t>(std::lround(std::clamp(block[i], -1.0f, 1.0f) * 32767)));
    }
  }
  std::ofstream out(argv[3], std::ios::binary);
  auto put32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto data_bytes = static_cast<uint32_t>(sound.size() * 2);
  out.write("RIFF", 4);
  put32(36 + data_bytes);
  out.write("WAVEfmt ", 8);
  put32(16);
  put16(1);
  put16(2);
  put32(RateHz);
  put32(RateHz * 4);
  put16(4);
  put16(16);
  out.write("data", 4);
  put32(data_bytes);
  out.write(reinterpret_cast<const char*>(sound.data()), static_cast<std::streamsize>(data_bytes));
  return out ? 0 : 1;
}

// The window's pixels along three rows, all dark or not.
class WindowWatch {
 public:
  bool Open(unsigned long window) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return false;
    window_ = window;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window_, &attributes)) return false;
    width_ = static_cast<unsigned>(attributes.width);
    height_ = attributes.height;
    return true;
  }
  ~WindowWatch() {
    if (display_) XCloseDisplay(display_);
  }
  bool Dark() {
    for (int row = 1; row <= 3; ++row) {
      XImage* image = XGetImage(display_, window_, 0, height_ * row / 4, width_, 1, AllPlanes, ZPixmap);
      if (!image) return false;
      bool dark = true;
      for (unsigned x = 0; x < width_ && dark; ++x) {
        unsigned long pixel = XGetPixel(image, static_cast<int>(x), 0);
        dark = ((pixel >> 16) & 0xFF) < 24 && ((pixel >> 8) & 0xFF) < 24 && (pixel & 0xFF) < 24;
      }
      XDestroyImage(image);
      if (!dark) return false;
    }
    return true;
  }

 private:
  Display* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned width_ = 0;
  int height_ = 0;
};

std::mutex OutputLock;
void Say(const std::string& line) {
  std::lock_guard<std::mutex> hold(OutputLock);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int RecordCommand(int argc, char** argv) {
  if (argc < 4) return 2;
  const char* out_path = argv[2];
  double seconds = std::atof(argv[3]);
  unsigned long window = 0;
  std::vector<std::pair<double, std::string>> events;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--window") == 0 && i + 1 < argc) {
      window = std::strtoul(argv[++i], nullptr, 0);
    } else if (std::strcmp(argv[i], "--at") == 0 && i + 2 < argc) {
      events.emplace_back(std::atof(argv[i + 1]), argv[i + 2]);
      i += 2;
    } else {
      return 2;
    }
  }

  pa_sample_spec format{PA_SAMPLE_S16LE, RateHz, 2};
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  // 23 ms a read: a recorder asking for less would set the graph's period on PipeWire, and
  // the show would be tested at a latency of the recorder's choosing.
  attr.fragsize = 1024 * 4;
  int error = 0;
  pa_simple* stream =
      pa_simple_new(nullptr, "sound_probe", PA_STREAM_RECORD, nullptr, "monitor", &format, nullptr, &attr, &error);
  if (!stream) {
    std::fprintf(stderr, "sound_probe: no sound server: %s\n", pa_strerror(error));
    return 3;
  }
  std::ofstream out(out_path, std::ios::binary);
  std::atomic<bool> done{false};
  // The events' times count from the first frames read: a server slow to start delivering
  // does not make the recording miss what they set off.
  std::atomic<double> start{0};

  std::thread watcher;
  if (window) {
    watcher = std::thread([&] {
      WindowWatch watch;
      if (!watch.Open(window)) {
        Say("screen-error");
        return;
      }
      int state = -1;
      while (!done.load()) {
        bool dark = watch.Dark();
        double when = Now();
        if (static_cast<int>(dark) != state) {
          state = dark;
          char line[64];
          std::snprintf(line, sizeof line, "screen %.6f %s", when, dark ? "dark" : "lit");
          Say(line);
        }
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
      }
    });
  }
  std::thread runner([&] {
    while (!done.load() && start.load() == 0) {
      timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
    for (const auto& [at, command] : events) {
      while (!done.load() && Now() - start.load() < at) {
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
      }
      if (done.load()) return;
      double t0 = Now();
      int code = std::system(command.c_str());
      double t1 = Now();
      char line[64];
      std::snprintf(line, sizeof line, "event %.6f %.6f %d ", t0, t1, code);
      Say(line + command);
    }
  });

  // Each read's last frame was heard its latency ago; frame 0's time is taken as the
  // median of what every read says.
  std::vector<double> starts;
  std::vector<int16_t> chunk(1024 * 2);
  uint64_t frames = 0;
  const double opened = Now();
  while (Now() - (start.load() == 0 ? opened : start.load()) < seconds) {
    if (pa_simple_read(stream, chunk.data(), chunk.size() * 2, &error) < 0) {
      // The server went away: the window and the events are still watched to the end.
      Say(std::string("record-error ") + pa_strerror(error));
      while (Now() - start.load() < seconds) {
        timespec pause{0, 10000000};
        nanosleep(&pause, nullptr);
      }
      break;
    }
    double when = Now();
    if (start.load() == 0) start.store(when);
    pa_usec_t latency = pa_simple_get_latency(stream, &error);
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size() * 2));
    frames += chunk.size() / 2;
    starts.push_back(when - static_cast<double>(latency) * 1e-6 - static_cast<double>(frames - 1) / RateHz);
  }
  done.store(true);
  runner.join();
  if (watcher.joinable()) watcher.join();
  pa_simple_free(stream);
  if (!starts.empty()) {
    std::nth_element(starts.begin(), starts.begin() + static_cast<long>(starts.size() / 2), starts.end());
    char line[64];
    std::snprintf(line, sizeof line, "start %.6f", starts[starts.size() / 2]);
    Say(line);
  }
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    std::string command = argv[1];
    if (command == "record") return RecordCommand(argc, argv);
    if (command == "match") return MatchCommand(argc, argv);
    if (command == "silence") return SilenceCommand(argc, argv);
    if (command == "order-start") return OrderStartCommand(argc, argv);
    if (command == "render-passes") return RenderPassesCommand(argc, argv);
  }
  std::fprintf(stderr, "usage: sound_probe record|match|silence|order-start|render-passes ...\n");
  return 2;
}
