// One second of the show's song through the sound kit on the headless platform: heard
// (mixed at 44100 Hz) and on the silent device, which moves the song on the same rows
// for a fraction of the mixing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lowlevel/headless.h"
#include "lowlevel/platform.h"
#include "music/music.h"

namespace {

void BM_SongSecond(benchmark::State& state) {
  const bool silent = state.range(0) != 0;
  headless::SetTimeLimit(1e9);
  headless::SetRecordAudio(false);
  MusicSetDefaults();
  if (silent) MusicUseSilentDevice();
  MusicInit();
  const std::string song = std::string(LUMBO_DATA_DIR) + "/lumbo(c).s3m";
  MusicModule module = MusicLoad(song.c_str());
  MusicPlay(module, 0);
  for (auto _ : state) {
    platform::WaitUntilNs(platform::NowNs() + 1'000'000'000);
    MusicGetInfo();
    benchmark::DoNotOptimize(PlayInfo.position);
  }
  MusicStop(module);
  MusicFree(module);
  MusicClose();
  state.SetLabel(silent ? "silent" : "heard");
}

double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }
BENCHMARK(BM_SongSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

}  // namespace
