// One text viewer frame (two page copies, fourteen lines) and one credits frame. Each
// should stay under 1 % of a 70 Hz refresh, 0.14 ms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "lowlevel/lowlevel.h"
#include "scenes/blocks.h"
#include "scenes/scenes.h"
#include "show/show.h"

namespace {

// The worst case for the viewer: every position of every line holds a letter with a
// cell, over a font whose cells are about half ink.
void SetUpText() {
  ResetShow();
  SourcePage = AllocateBlock(PageSize);
  WorkPage = AllocateBlock(PageSize);
  ComposePage = AllocateBlock(PageSize);
  TextBuffer = AllocateBlock(TextBufferSize);
  uint32_t state = 7;
  for (int o = 0; o < PageSize; ++o) {
    state = state * 1103515245u + 12345u;
    WorkPage[o] = (state >> 16) & 1 ? static_cast<uint8_t>(1 + (state >> 24) % 200) : 0;
    SourcePage[o] = static_cast<uint8_t>(o % 97);
  }
  for (int o = 0; o < TextBufferSize; ++o) {
    TextBuffer[o] = static_cast<uint8_t>('A' + o % 26);
  }
  LineCount = 100;
  TopLine = 1;
}

void BM_TextViewerFrame(benchmark::State& state) {
  SetUpText();
  for (auto _ : state) {
    TextViewerFrame();
    benchmark::DoNotOptimize(Screen[32000]);
  }
}
BENCHMARK(BM_TextViewerFrame)->Unit(benchmark::kMicrosecond);

// The whole scene: its one frame and the 15000-unit hold, which on the headless clock
// only moves virtual time past about 226 refreshes. The iteration count keeps the
// virtual clock well inside the 32-bit time stamp.
void BM_CreditsFrame(benchmark::State& state) {
  SetUpText();
  for (auto _ : state) {
    CreditsScene();
    benchmark::DoNotOptimize(Screen[32000]);
  }
}
BENCHMARK(BM_CreditsFrame)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace
