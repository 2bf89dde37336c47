// The page has no threads of its own: there the main flow renders the silent device's
// blocks that are due each time it services the window, which it does at least once a
// refresh. Main flow only, so nothing to lock.
#include <cstdint>
#include <vector>

#include "lowlevel/private/sdl.h"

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
  Pumped = {true, rate_hz, buffer_frames, callback, ElapsedNs(), 0,
            std::vector<int16_t>(2 * static_cast<size_t>(buffer_frames))};
  return true;
}

void StopSilentDevice() { Pumped.running = false; }

void PumpSilentDevice() {
  if (!Pumped.running) return;
  while (ElapsedNs() >= Pumped.start_ns + AudioFramesNs(Pumped.frames, Pumped.rate_hz)) {
    Pumped.callback(Pumped.block.data(), Pumped.buffer_frames);
    Pumped.frames += Pumped.buffer_frames;
  }
}

void LockSilentDevice() {}
void UnlockSilentDevice() {}

}  // namespace sdl
