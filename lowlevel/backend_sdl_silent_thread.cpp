// The silent device as a thread of ours, no SDL audio. SDL's dummy driver calls back every
// 11.11 ms for 11.61 ms of audio, so a song on it ran 3-4.5 % ahead of the show's clock;
// here each block is rendered when the program's own clock reaches its start.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "lowlevel/private/sdl.h"

namespace sdl {
namespace {

struct SilentDevice {
  std::thread thread;            // joined by Stop
  std::mutex lock;               // held by the thread around each callback, and by LockAudio
  std::condition_variable wake;  // Stop's call to end
  bool stop = false;             // guarded by lock
  bool running = false;          // main flow only

  void Stop() {
    if (!running) return;
    {
      std::lock_guard<std::mutex> guard(lock);
      stop = true;
    }
    wake.notify_all();
    thread.join();
    running = false;
  }
  // A way out past CloseAudio still ends the thread before the process does.
  ~SilentDevice() { Stop(); }
};

SilentDevice Silent;

void RunSilentDevice(int rate_hz, int buffer_frames, platform::AudioCallback callback) {
  std::vector<int16_t> block(2 * static_cast<size_t>(buffer_frames));
  const int64_t start_ns = ElapsedNs();
  int64_t frames = 0;  // rendered so far
  std::unique_lock<std::mutex> hold(Silent.lock);
  while (!Silent.stop) {
    const int64_t due_ns = start_ns + AudioFramesNs(frames, rate_hz);
    if (ElapsedNs() >= due_ns) {
      // Late blocks are all rendered, so the song keeps the clock's time after a stall.
      callback(block.data(), buffer_frames);
      frames += buffer_frames;
      continue;
    }
    Silent.wake.wait_until(hold, Epoch() + std::chrono::nanoseconds(due_ns));
  }
}

}  // namespace

bool StartSilentDevice(int rate_hz, int buffer_frames, platform::AudioCallback callback) {
  Silent.stop = false;
  try {
    Silent.thread = std::thread(RunSilentDevice, rate_hz, buffer_frames, callback);
  } catch (const std::system_error&) {
    return false;
  }
  Silent.running = true;
  return true;
}

void StopSilentDevice() { Silent.Stop(); }

// The thread renders on its own; the main flow has nothing to do.
void PumpSilentDevice() {}

void LockSilentDevice() {
  if (Silent.running) Silent.lock.lock();
}

void UnlockSilentDevice() {
  if (Silent.running) Silent.lock.unlock();
}

}  // namespace sdl
