// The silent device: the main flow renders the blocks that are due each time it
// services the window, which it does at least once a refresh and before every wait
// returns, so the show reads the same position as from a device on time. A thread of its
// own woke 86 times a second for it (as much again as the whole main flow of a still
// scene) and is not needed where nothing is heard. Main flow only: the audio lock only
// brings the song up to date.
#include <cstdint>
#include <vector>

#include "lowlevel/backend_sdl/sdl.h"

namespace sdl {
namespace {

struct PumpedSilentDevice {
  bool running = false;
  int rate_hz = 0;
  int buffer_frames = 0;
  platform::AudioCallback callback = nullptr;
  int64_t start_ns = 0;
  int64_t frames = 0;  // rendered so far
  std::vector<int16_t> block;
};

PumpedSilentDevice Pumped;

}  // namespace

bool StartSilentDevice(int rate_hz, int buffer_frames, platform::AudioCallback callback) {
  Pumped = {true,
            rate_hz,
            buffer_frames,
            callback,
            ElapsedNs(),
            0,
            std::vector<int16_t>(2 * static_cast<size_t>(buffer_frames))};
  return true;
}

void StopSilentDevice() { Pumped.running = false; }

namespace {

// Every block that is due by now, back to back.
void RenderDue() {
  while (ElapsedNs() >= Pumped.start_ns + AudioFramesNs(Pumped.frames, Pumped.rate_hz)) {
    Pumped.callback(Pumped.block.data(), Pumped.buffer_frames);
    Pumped.frames += Pumped.buffer_frames;
  }
}

// Blocks wait to be rendered together (about 0.37 s of them): one at a time, each after
// a sleep, found the mixer's code and data gone from the caches and cost ten times as
// much. Whoever looks at the song takes the lock first, and gets every block due by then.
constexpr int64_t BatchBlocks = 32;

}  // namespace

void PumpSilentDevice() {
  if (!Pumped.running) return;
  if (ElapsedNs() >=
      Pumped.start_ns + AudioFramesNs(Pumped.frames + (BatchBlocks - 1) * Pumped.buffer_frames, Pumped.rate_hz)) {
    RenderDue();
  }
}

void CatchUpSilentDevice() {
  if (Pumped.running) RenderDue();
}

}  // namespace sdl
