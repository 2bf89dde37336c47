// The window's CPU presentation per frame at the sizes a window or a screen takes, in both
// modes, against a plain copy of the same number of output bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "lowlevel/present.h"

namespace {

struct Source {
  std::vector<uint8_t> indices;
  std::array<uint8_t, 768> dac{};
  int width, height;
};

Source MakeSource(int width, int height) {
  Source source{std::vector<uint8_t>(static_cast<size_t>(width * height)), {}, width, height};
  uint32_t state = 1;
  for (auto& p : source.indices) p = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
  for (size_t i = 0; i < source.dac.size(); ++i) source.dac[i] = static_cast<uint8_t>(i * 7 % 64);
  return source;
}

void BM_Present(benchmark::State& state) {
  int out_w = static_cast<int>(state.range(0)), out_h = static_cast<int>(state.range(1));
  Source source = state.range(2) ? MakeSource(720, 400) : MakeSource(320, 200);
  DisplayFrame frame{source.indices.data(), source.width, source.height, source.dac.data()};
  std::vector<uint32_t> out(static_cast<size_t>(out_w * out_h));
  Presenter presenter;
  for (auto _ : state) {
    presenter.Draw(frame, out.data(), out_w, out_h, out_w);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out_w * out_h * 4);
}

// The logo scene changes a band in the middle of the page: rows 70..130 redrawn.
void BM_PresentLogoBand(benchmark::State& state) {
  int out_w = static_cast<int>(state.range(0)), out_h = static_cast<int>(state.range(1));
  Source source = MakeSource(320, 200);
  DisplayFrame frame{source.indices.data(), source.width, source.height, source.dac.data()};
  std::vector<uint32_t> out(static_cast<size_t>(out_w * out_h));
  Presenter presenter;
  presenter.Draw(frame, out.data(), out_w, out_h, out_w);
  for (auto _ : state) {
    benchmark::DoNotOptimize(presenter.DrawRows(frame, 70, 130, out.data(), out_w, out_h, out_w));
    benchmark::ClobberMemory();
  }
}

// Each look at the output sizes of a capture and a large screen, graphics mode, drawn whole.
struct Look {
  const char* name;
  PresentOptions options;
};

const Look Looks[] = {
    {"sharp", {}},
    {"integer", {ScaleMode::Integer, AspectMode::Vga4x3, false, 50}},
    {"nearest", {ScaleMode::Nearest, AspectMode::Vga4x3, false, 50}},
    {"stretch", {ScaleMode::Stretch, AspectMode::Vga4x3, false, 50}},
    {"sharp square", {ScaleMode::Sharp, AspectMode::Square, false, 50}},
    {"sharp scanlines", {ScaleMode::Sharp, AspectMode::Vga4x3, true, 50}},
    {"integer scanlines", {ScaleMode::Integer, AspectMode::Vga4x3, true, 50}},
};

void BM_PresentLook(benchmark::State& state) {
  int out_w = static_cast<int>(state.range(0)), out_h = static_cast<int>(state.range(1));
  const Look& look = Looks[state.range(2)];
  state.SetLabel(look.name);
  Source source = MakeSource(320, 200);
  DisplayFrame frame{source.indices.data(), source.width, source.height, source.dac.data()};
  std::vector<uint32_t> out(static_cast<size_t>(out_w * out_h));
  Presenter presenter(look.options);
  for (auto _ : state) {
    presenter.Draw(frame, out.data(), out_w, out_h, out_w);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out_w * out_h * 4);
}

void LookArgs(benchmark::internal::Benchmark* bench) {
  for (int64_t look = 0; look < static_cast<int64_t>(std::size(Looks)); ++look) {
    bench->Args({1280, 960, look})->Args({1920, 1440, look});
  }
}

// A frame of the menu's fade: every colour of the text changes, the black does not. Range
// 2: 0 the whole window drawn (as before), 1 only the changed rows, each run apart.
void BM_PresentMenuFade(benchmark::State& state) {
  int out_w = static_cast<int>(state.range(0)), out_h = static_cast<int>(state.range(1));
  Source shown{std::vector<uint8_t>(720 * 400, 0), {}, 720, 400};
  // The menu's seven lines of text in rows 32..128, at most 210 pixels across.
  for (int line : {0, 2, 4, 5, 6})
    for (int y = 32 + 16 * line; y < 46 + 16 * line; ++y)
      for (int x = 0; x < 210; x += 2) shown.indices[static_cast<size_t>(y * 720 + x)] = 7;
  Source faded = shown;
  faded.dac[7 * 3] = faded.dac[7 * 3 + 1] = faded.dac[7 * 3 + 2] = 40;
  DisplayFrame frames[2] = {{shown.indices.data(), 720, 400, shown.dac.data()},
                            {faded.indices.data(), 720, 400, faded.dac.data()}};
  std::vector<uint32_t> out(static_cast<size_t>(out_w * out_h));
  Presenter presenter;
  presenter.Draw(frames[0], out.data(), out_w, out_h, out_w);
  int next = 1;
  for (auto _ : state) {
    const DisplayFrame& frame = frames[next];
    const DisplayFrame& before = frames[1 - next];
    if (state.range(2) == 0) {
      presenter.Draw(frame, out.data(), out_w, out_h, out_w);
    } else {
      presenter.DrawChangedRows(frame, ChangedRows(frame, before.indices, before.dac), out.data(), out_w, out_h, out_w);
    }
    next = 1 - next;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_CopyOfTheOutput(benchmark::State& state) {
  size_t count = static_cast<size_t>(state.range(0) * state.range(1));
  std::vector<uint32_t> from(count, 0xFF102030u), to(count);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), count * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * 4));
}

// Output width, height; 0 graphics, 1 text. 1280x1024 is a full screen with bars.
#define SIZES(mode)              \
  Args({960, 720, mode})         \
      ->Args({1280, 960, mode})  \
      ->Args({1280, 1024, mode}) \
      ->Args({1920, 1440, mode}) \
      ->Args({2560, 1920, mode})
// On a shared machine the fastest of several repetitions is the steadiest figure.
double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }
BENCHMARK(BM_Present)->SIZES(0)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Present)->SIZES(1)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PresentLogoBand)->SIZES(0)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PresentLook)->Apply(LookArgs)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PresentMenuFade)->SIZES(0)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PresentMenuFade)->SIZES(1)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_CopyOfTheOutput)->SIZES(0)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

}  // namespace
