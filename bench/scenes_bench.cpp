// The work of one frame of the first three scenes, and the two in-place blur passes
// against the plain per-pixel loop that reloads every neighbour from memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include "lowlevel/lowlevel.h"
#include "scenes/blocks.h"
#include "scenes/scenes.h"
#include "tests/blur_oracle.h"

namespace {

uint32_t NextRandom(uint32_t& state) { return state = state * 1664525u + 1013904223u; }

// The show's pages, once: a logo-like picture in SourcePage, a random field in WorkPage.
void SetUpPages() {
  if (SourcePage != nullptr) return;
  SourcePage = AllocateBlock(PageSize);
  WorkPage = AllocateBlock(PageSize);
  ComposePage = AllocateBlock(PageSize);
  uint32_t state = 1;
  for (int o = 0; o < PageSize; ++o) SourcePage[o] = static_cast<uint8_t>(NextRandom(state) >> 24);
  // The logo corner with holes of colour 0, as ZoomBlit skips them.
  for (int y = 0; y < 31; ++y)
    for (int x = 0; x < 96; ++x)
      if ((x * 7 + y * 3) % 5 == 0) SourcePage[y * 320 + x] = 0;
}

std::vector<uint8_t> RandomPage(uint32_t seed, bool allow_zero) {
  std::vector<uint8_t> page(PageSize);
  for (auto& p : page) {
    uint8_t v = static_cast<uint8_t>(NextRandom(seed) >> 24);
    p = allow_zero || v != 0 ? v : 1;
  }
  return page;
}

// Times one pass over a fresh copy of the input each iteration, after checking that the
// pass and its plain twin leave identical bytes over 50 passes.
template <void (*Pass)(uint8_t*), void (*Twin)(uint8_t*)>
void BlurBenchmark(benchmark::State& state, const std::vector<uint8_t>& input) {
  std::vector<uint8_t> a = input, b = input;
  for (int pass = 0; pass < 50; ++pass) {
    Pass(a.data());
    Twin(b.data());
    if (a != b) {
      state.SkipWithError("the two passes differ");
      return;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(a.data(), input.data(), PageSize);
    state.ResumeTiming();
    Pass(a.data());
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
}

// A page with no zeros, so the plain pass's test never mispredicts: the recurrence alone.
const std::vector<uint8_t> BlurInput = RandomPage(42, false);
// About one pixel in five at 0, like the edges of the logo's trail.
const std::vector<uint8_t> SparseInput = [] {
  std::vector<uint8_t> page = RandomPage(43, true);
  uint32_t seed = 9;
  for (auto& p : page)
    if (NextRandom(seed) >> 29 < 2) p = 0;
  return page;
}();

void BM_BlurPage(benchmark::State& state) { BlurBenchmark<BlurPage, PlainBlurPage>(state, BlurInput); }
void BM_BlurPagePlain(benchmark::State& state) { BlurBenchmark<PlainBlurPage, BlurPage>(state, BlurInput); }
void BM_BlurNonZeroPixels(benchmark::State& state) {
  BlurBenchmark<BlurNonZeroPixels, PlainBlurNonZeroPixels>(state, BlurInput);
}
void BM_BlurNonZeroPixelsPlain(benchmark::State& state) {
  BlurBenchmark<PlainBlurNonZeroPixels, BlurNonZeroPixels>(state, BlurInput);
}
void BM_BlurNonZeroPixelsSparse(benchmark::State& state) {
  BlurBenchmark<BlurNonZeroPixels, PlainBlurNonZeroPixels>(state, SparseInput);
}
void BM_BlurNonZeroPixelsSparsePlain(benchmark::State& state) {
  BlurBenchmark<PlainBlurNonZeroPixels, BlurNonZeroPixels>(state, SparseInput);
}
BENCHMARK(BM_BlurPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlurPagePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlurNonZeroPixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlurNonZeroPixelsPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlurNonZeroPixelsSparse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlurNonZeroPixelsSparsePlain)->Unit(benchmark::kMicrosecond);

// The limit a blur pass can reach: its serial step alone, as compiled here, over the
// pixels a pass changes. Each step adds a sum already in memory to the value carried in a
// register, shifts, and stores, the dependent chain no reordering of the pass can shorten.
__attribute__((noinline)) void ChainAlone(uint8_t* page, const uint16_t* sums) {
  unsigned right = page[(PageHeight - 1) * PageWidth];
  for (int o = (PageHeight - 1) * PageWidth - 1; o > PageWidth; --o) {
    right = (sums[o] + right) >> 2;
    page[o] = static_cast<uint8_t>(right);
  }
}

// A pass against the chain limit: each iteration times one of each on fresh pages, and the
// fastest of each over the run is kept, so a loaded machine's stalls fall away. The
// counter "x_chain" is the pass's time over the chain's.
template <void (*Pass)(uint8_t*)>
void BlurAgainstChain(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::vector<uint8_t> page(PageSize);
  std::vector<uint16_t> sums(PageSize);
  for (int o = 0; o < PageSize; ++o)
    sums[static_cast<size_t>(o)] = static_cast<uint16_t>(BlurInput[static_cast<size_t>(o)] * 3);
  double pass_ns = 1e18, chain_ns = 1e18;
  for (auto _ : state) {
    std::memcpy(page.data(), BlurInput.data(), PageSize);
    auto t0 = Clock::now();
    Pass(page.data());
    benchmark::ClobberMemory();
    auto t1 = Clock::now();
    std::memcpy(page.data(), BlurInput.data(), PageSize);
    auto t2 = Clock::now();
    ChainAlone(page.data(), sums.data());
    benchmark::ClobberMemory();
    auto t3 = Clock::now();
    pass_ns = std::min(pass_ns, std::chrono::duration<double, std::nano>(t1 - t0).count());
    chain_ns = std::min(chain_ns, std::chrono::duration<double, std::nano>(t3 - t2).count());
  }
  state.counters["pass_us"] = pass_ns / 1000;
  state.counters["chain_us"] = chain_ns / 1000;
  state.counters["x_chain"] = pass_ns / chain_ns;
}
BENCHMARK(BlurAgainstChain<BlurPage>)->Name("BM_BlurPageAgainstChain")->Iterations(2000);
BENCHMARK(BlurAgainstChain<BlurNonZeroPixels>)->Name("BM_BlurNonZeroPixelsAgainstChain")->Iterations(2000);

// One logo frame at the largest magnification (r = 29), dissolve included. The dissolve
// blurs a page of its own so that the logo drawn stays the same from frame to frame.
void BM_LogoFrame(benchmark::State& state) {
  SetUpPages();
  std::vector<uint8_t> dissolve(SourcePage, SourcePage + PageSize);
  const double s = (63 + 29) / 45.0;
  for (auto _ : state) {
    ZoomBlit(0, 0, 95, 30, 57, 62, s, s);
    BlurNonZeroPixels(WorkPage);
    CopyPage(WorkPage, Screen);
    FadePage(WorkPage, 1);
    BlurPage(WorkPage);
    BlurPage(dissolve.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LogoFrame)->Unit(benchmark::kMicrosecond);

// One mosaic step with its copy to the Screen; the argument is the step number.
void BM_MosaicStep(benchmark::State& state) {
  SetUpPages();
  constexpr int16_t sizes[9][2] = {{160, 100}, {80, 50}, {40, 25}, {20, 12}, {10, 6}, {5, 3}, {2, 1}, {1, 0}, {0, 0}};
  const auto step = static_cast<int16_t>(state.range(0));
  for (auto _ : state) {
    DrawMosaicStep(sizes[step][0], sizes[step][1], step);
    CopyPage(WorkPage, Screen);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MosaicStep)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

// One displacement frame with its copy to the Screen; the argument is k.
void BM_DisplaceFrame(benchmark::State& state) {
  SetUpPages();
  uint32_t seed = 5;
  for (int p = 0; p < PageSize; ++p) WorkPage[p] = static_cast<uint8_t>((NextRandom(seed) >> 16) % 31);
  const auto k = static_cast<int16_t>(state.range(0));
  for (auto _ : state) {
    DisplaceFrame(k);
    CopyPage(ComposePage, Screen);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DisplaceFrame)->Arg(1)->Arg(2)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
