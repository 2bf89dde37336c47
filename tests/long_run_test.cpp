// The text viewer left running for a virtual day (an hour in the sanitizer build, whose
// every frame costs many times more): it keeps its pace and its memory stays flat.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/picture.h"
#include "assets/show_files.h"
#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "scenes/blocks.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "tests/test_support.h"

#ifdef LUMBO_SANITIZED
// From the sanitizer runtime's allocator interface (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#ifdef __SANITIZE_ADDRESS__
// ASan's allocator gives freed pages back to the system every 5 s of wall time: on a busy
// machine those moments fall on other samples of the virtual day, and the resident size
// would swing with the machine's load. Kept, the resident size is the viewer's own.
extern "C" const char* __asan_default_options() { return "allocator_release_to_os_interval_ms=-1"; }
#endif

namespace {

#ifdef LUMBO_SANITIZED
constexpr double RunS = 3600;  // an hour
#else
constexpr double RunS = 24 * 3600;  // a day
#endif
constexpr int Samples = 24;  // memory and frames looked at 24 times, evenly spread
constexpr double SampleS = RunS / Samples;

constexpr uint8_t EscapeKey = 0x01;
constexpr uint8_t UpKey = 0x48, PageUpKey = 0x49, DownKey = 0x50, PageDownKey = 0x51;

// A time stamp unit: 256 periods of the 1,193,182 Hz timer input.
constexpr double UnitS = 256.0 / 1193182.0;

size_t ResidentBytes() {
  long pages_total = 0, pages_resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = 0;
  std::fclose(statm);
  return static_cast<size_t>(pages_resident) * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

size_t HeapInUse() {
#ifdef LUMBO_SANITIZED
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

struct Sample {
  int64_t frames;  // frames shown so far
  size_t resident;
  size_t heap;
};

TEST(LongRun, ViewerKeepsItsPaceAndItsMemory) {
  ScratchDirectory scratch;
  for (const char* name : {PictureArchiveName, "introtxt.txt"}) {
    scratch.Write(name, ReadFileBytes(BuiltDataDirectory() / name));
  }
  FreshShow();
  InstallKeyboard();
  LoadPicture(TitleBarsPictureOffset, SourcePage);  // a background like the show's
  headless::SetTimeLimit(RunS + 60);

  // Someone reading now and then: every ten minutes Down held, Up held, a page each way.
  for (double t = 60; t < RunS; t += 600) {
    headless::TapKey(DownKey, t, 3);
    headless::TapKey(UpKey, t + 5, 2);
    headless::TapKey(PageDownKey, t + 10, 0.2);
    headless::TapKey(PageUpKey, t + 12, 0.2);
  }
  headless::AddKeyEvent(static_cast<int64_t>(RunS * 1e9), EscapeKey);

  // Frames are counted as they reach the screen: a pixel of the background that no text
  // line covers is changed after each frame has copied it; a frame lasts about four
  // refreshes, so a refresh that finds the new value on the screen finds one more frame.
  constexpr int Marker = 0;  // the top-left pixel, in the top bar
  int64_t frames = 0;
  std::vector<Sample> samples;
  samples.reserve(Samples + 1);
  samples.push_back({0, ResidentBytes(), HeapInUse()});
  int top_min = 1 << 30, top_max = 0;
  headless::SetRefreshObserver([&](int64_t) {
    if (Screen[Marker] == SourcePage[Marker]) {
      ++frames;
      SourcePage[Marker] ^= 0x80;
    }
    top_min = std::min<int>(top_min, TopLine);
    top_max = std::max<int>(top_max, TopLine);
    if (platform::NowNs() >= static_cast<int64_t>(static_cast<double>(samples.size()) * SampleS * 1e9)) {
      samples.push_back({frames, ResidentBytes(), HeapInUse()});
    }
  });
  TextViewerScene();
  headless::SetRefreshObserver(nullptr);

  ASSERT_EQ(samples.size(), static_cast<size_t>(Samples + 1));
  // Just over 250 units a frame, from the first stretch to the last.
  const double units_per_frame = RunS / UnitS / static_cast<double>(frames);
  EXPECT_GT(units_per_frame, 250.0);
  EXPECT_LT(units_per_frame, 252.0);
  const int64_t first_stretch = samples[1].frames - samples[0].frames;
  for (int i = 1; i <= Samples; ++i) {
    EXPECT_NEAR(static_cast<double>(samples[i].frames - samples[i - 1].frames), static_cast<double>(first_stretch), 1.0)
        << "stretch " << i;
  }
  // The keys acted all along.
  EXPECT_EQ(top_min, 1);
  EXPECT_GT(top_max, 14);

  // Flat from the end of the first stretch on: the first frames may still touch pages for
  // the first time.
  size_t resident_low = SIZE_MAX, resident_high = 0, heap_low = SIZE_MAX, heap_high = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    resident_low = std::min(resident_low, samples[i].resident);
    resident_high = std::max(resident_high, samples[i].resident);
    heap_low = std::min(heap_low, samples[i].heap);
    heap_high = std::max(heap_high, samples[i].heap);
  }
  std::printf("frames %lld, %.3f units each; resident %zu..%zu bytes (start %zu), heap %zu..%zu bytes (start %zu)\n",
              static_cast<long long>(frames), units_per_frame, resident_low, resident_high, samples[0].resident,
              heap_low, heap_high, samples[0].heap);
  EXPECT_LE(resident_high - resident_low, size_t{256} * 1024);
  EXPECT_LE(heap_high - heap_low, size_t{16} * 1024);
}

}  // namespace
