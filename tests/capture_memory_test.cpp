// A long capture keeps its memory flat: the sound and the timeline go to their files as
// the show makes them. Each capture runs in a child process of its own, so that its peak
// resident size (VmHWM) is its own and not the test program's.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "lowlevel/platform.h"
#include "tests/test_support.h"
#include "tools/capture/capture.h"

namespace fs = std::filesystem;

namespace {

// The peak resident size of this process so far, in bytes; 0 when unknown.
size_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}

struct ChildCapture {
  int exit_code = -1;  // the capture's, or -1 when the child did not end normally
  size_t peak_bytes = 0;
};

// Music on, the viewer reached and then left alone until the window is closed at
// about `length_s`, no frames written.
// Unused under the sanitizers, where the test skips itself.
[[maybe_unused]] ChildCapture CaptureInAChild(double length_s, const fs::path& out) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_ends[0]);
    CaptureOptions options;
    options.data_dir = BuiltDataDirectory();
    // The window closes a minute after the last key.
    options.keys = "1@1.2 Down@30 Down@" + std::to_string(length_s - 60.1);
    options.every = 0;
    options.out_dir = out;
    Result<int> run = RunCapture(options);
    if (!run.ok()) std::fprintf(stderr, "%s\n", run.error.c_str());
    int code = run.value;
    size_t peak = PeakResidentBytes();
    ssize_t ignored = ::write(pipe_ends[1], &peak, sizeof peak);
    (void)ignored;
    ::_exit(code < 0 ? 100 : code);
  }
  ::close(pipe_ends[1]);
  ChildCapture result;
  if (::read(pipe_ends[0], &result.peak_bytes, sizeof result.peak_bytes) != sizeof result.peak_bytes) {
    result.peak_bytes = 0;
  }
  ::close(pipe_ends[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

[[maybe_unused]] uint64_t WavDataBytes(const fs::path& path) {
  std::ifstream wav(path, std::ios::binary);
  unsigned char header[44] = {};
  if (!wav.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
  return uint64_t{header[40]} | uint64_t{header[41]} << 8 | uint64_t{header[42]} << 16 | uint64_t{header[43]} << 24;
}

TEST(CaptureMemory, StaysFlatWhateverTheLengthOfTheShow) {
#ifdef LUMBO_SANITIZED
  GTEST_SKIP() << "resident sizes under the sanitizers say nothing about the capture's own";
#else
  // Ten minutes and an hour: held in memory, the hour's sound alone would be 600 MiB.
  struct Run {
    double length_s;
    ChildCapture result;
  };
  Run runs[] = {{600, {}}, {3600, {}}};
  for (Run& run : runs) {
    fs::path out = fs::temp_directory_path() /
                   ("lumbo-capture-memory-" + std::to_string(::getpid()) + "-" + std::to_string(int(run.length_s)));
    fs::remove_all(out);
    run.result = CaptureInAChild(run.length_s, out);
    EXPECT_EQ(run.result.exit_code, 0) << run.length_s;
    // It all got written: the sound as long as the refreshes, one timeline row each.
    // Read a line at a time, so that the next child starts from a test program as small.
    std::ifstream timeline(out / "timeline.tsv");
    std::string line, last;
    int64_t rows = -1;  // the heading is no refresh
    while (std::getline(timeline, line)) ++rows, last.swap(line);
    ASSERT_GT(rows, 0);
    EXPECT_NEAR(std::stod(last.substr(last.find('\t') + 1)), run.length_s, 1.0);
    EXPECT_EQ(WavDataBytes(out / "audio.wav"),
              static_cast<uint64_t>(static_cast<double>(rows) * CaptureSampleRate / RefreshHz) * 4);
    EXPECT_EQ(fs::file_size(out / "audio.wav"), WavDataBytes(out / "audio.wav") + 44);
    fs::remove_all(out);
    std::printf("%.0f s of show: peak resident %zu bytes\n", run.length_s, run.result.peak_bytes);
    ASSERT_GT(run.result.peak_bytes, 0u);
    EXPECT_LT(run.result.peak_bytes, size_t{64} << 20) << run.length_s;
  }
  // Six times the show, not one MiB more.
  EXPECT_LT(runs[1].result.peak_bytes, runs[0].result.peak_bytes + (size_t{1} << 20));
#endif
}

}  // namespace
