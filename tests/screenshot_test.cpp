// Screenshots written from a copy of the frame, as F12 takes them: both files, or on a full
// disk or without memory for the window-sized picture, exactly the files the line names
// and no broken one.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "lowlevel/screenshot.h"
#include "tests/test_support.h"
#include "tools/data/png_io.h"

namespace fs = std::filesystem;

namespace {

ScreenshotRequest Request(const fs::path& folder, int shown_width, int shown_height) {
  ScreenshotRequest request;
  request.folder = folder;
  request.when = 1'798'000'000;
  request.width = 320;
  request.height = 200;
  request.indices.resize(320 * 200);
  for (size_t i = 0; i < request.indices.size(); ++i) request.indices[i] = static_cast<uint8_t>(i * 7 + i / 320 * 3);
  request.dac.resize(768);
  for (size_t i = 0; i < request.dac.size(); ++i) request.dac[i] = static_cast<uint8_t>(i * 5 % 64);
  request.shown_width = shown_width;
  request.shown_height = shown_height;
  return request;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Limits {
  rlim_t file_bytes = RLIM_INFINITY;   // a disk with that much room
  rlim_t memory_more = RLIM_INFINITY;  // address space past what the process has
};

// WriteScreenshot in a child under those limits: its line, or how the child ended.
std::string WriteUnder(const ScreenshotRequest& request, const Limits& limits) {
  ChildRun run = RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG, as on a full disk
    const rlimit file{limits.file_bytes, RLIM_INFINITY};
    const rlimit memory{limits.memory_more == RLIM_INFINITY ? RLIM_INFINITY : AddressSpaceBytes() + limits.memory_more,
                        RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &file) != 0 || ::setrlimit(RLIMIT_AS, &memory) != 0) ::_exit(2);
    return WriteScreenshot(request);
  });
  return run.how == "exit 0" ? run.text : run.how;
}

TEST(Screenshot, WritesTheFrameAndThePictureAsShownAndNamesBoth) {
  ScratchDirectory scratch;
  const ScreenshotRequest request = Request(scratch.path(), 640, 480);
  const std::string line = WriteScreenshot(request);
  const std::vector<std::string> files = FilesIn(scratch.path());
  ASSERT_EQ(files.size(), 2u);
  const fs::path raw = scratch.path() / files[0], look = scratch.path() / files[1];
  ASSERT_TRUE(files[0].ends_with("-raw.png")) << files[0];
  EXPECT_EQ(line, "lumbo: screenshot " + look.string() + " (as shown, 640x480) and " + raw.string() +
                      " (the frame, 320x200)");
  Result<Picture> picture = ReadIndexedPng(raw);
  ASSERT_EQ(picture.error, "");
  EXPECT_TRUE(
      std::equal(request.indices.begin(), request.indices.end(), picture.value.page.begin(), picture.value.page.end()));
}

// A full disk (a limit on file size) before either file, or after the frame; and no memory
// for the window's picture: the files the line names, and no others.
TEST(Screenshot, AFailedWriteLeavesOnlyTheFilesItsLineNames) {
#ifdef LUMBO_SANITIZED
  GTEST_SKIP() << "the sanitizer's shadow memory cannot live under an address-space limit";
#endif
  ScratchDirectory measure;
  WriteScreenshot(Request(measure.path(), 0, 0));
  const std::vector<std::string> measured = FilesIn(measure.path());
  ASSERT_EQ(measured.size(), 1u);
  const auto raw_bytes = static_cast<rlim_t>(fs::file_size(measure.path() / measured[0]));

  struct Case {
    const char* name;
    int shown_width, shown_height;
    Limits limits;
    bool raw_left;
    const char* problem;  // what the line says after the files it names
  };
  const Case cases[] = {
      {"a full disk", 640, 480, {0, RLIM_INFINITY}, false, ": File too large"},
      {"room for the frame only", 640, 480, {raw_bytes + 100, RLIM_INFINITY}, true, " only; no picture as shown: "},
      // 7680x4320 takes 132 MB as 32-bit pixels.
      {"no memory for the picture as shown",
       7680,
       4320,
       {RLIM_INFINITY, rlim_t{64} << 20},
       true,
       " only; no picture as shown: out of memory for 7680x4320"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    const std::string line = WriteUnder(Request(scratch.path(), c.shown_width, c.shown_height), c.limits);
    const std::vector<std::string> files = FilesIn(scratch.path());
    if (c.raw_left) {
      ASSERT_EQ(files.size(), 1u);
      EXPECT_TRUE(files[0].ends_with("-raw.png")) << files[0];
      EXPECT_EQ(fs::file_size(scratch.path() / files[0]), raw_bytes);
      EXPECT_EQ(
          line.rfind("lumbo: screenshot " + (scratch.path() / files[0]).string() + " (the frame, 320x200)" + c.problem,
                     0),
          0u)
          << line;
    } else {
      EXPECT_TRUE(files.empty()) << files[0];
      EXPECT_EQ(line.rfind("lumbo: no screenshot: ", 0), 0u) << line;
      EXPECT_TRUE(line.ends_with(c.problem)) << line;
    }
  }
}

}  // namespace
