// What the low-level layer needs from a platform. Implemented once per backend:
// backend_sdl.cpp (a real window, the wall clock, an audio device) and
// backend_headless.cpp (virtual clock, scripted keys, captured refreshes).
#pragma once

#include <cstdint>

// The refresh rate of both VGA modes used: 25.175 MHz / (800 x 449).
constexpr double RefreshHz = 70.086;

// Start of refresh i, in nanoseconds from the program's start.
constexpr int64_t RefreshStartNs(int64_t i) { return static_cast<int64_t>(static_cast<double>(i) * 1e9 / RefreshHz); }

// The refresh under way at `ns` (from 0 on): the last i with RefreshStartNs(i) <= ns.
constexpr int64_t RefreshAt(int64_t ns) {
  auto i = static_cast<int64_t>(static_cast<double>(ns) * RefreshHz / 1e9);
  while (RefreshStartNs(i + 1) <= ns) ++i;
  while (i > 0 && RefreshStartNs(i) > ns) --i;
  return i;
}

// How long `frames` audio frames at `rate_hz` last, in nanoseconds. Whole seconds apart
// from the rest, so that no product overflows however long the run (the plain product
// would after about 58 hours); the same instant to the nanosecond.
constexpr int64_t AudioFramesNs(int64_t frames, int64_t rate_hz) {
  return frames / rate_hz * int64_t{1'000'000'000} + frames % rate_hz * int64_t{1'000'000'000} / rate_hz;
}

namespace platform {

// Back to power-on (headless: virtual time 0, no script, no observer, no audio).
void Reset();

// Nanoseconds since the program started, monotonic.
int64_t NowNs();

// Returns once NowNs() >= deadline_ns, delivering key events and refreshes on the way.
void WaitUntilNs(int64_t deadline_ns);

// One pass of a polling loop: waits for a key event or the next refresh (real), or lets
// a fixed poll cost of virtual time pass (headless).
void Idle();

// The display mode changed (the window may resize).
void VideoModeChanged();

// Audio: a callback that fills interleaved stereo 16-bit frames. Called on the audio
// thread (real) or from the virtual clock (headless). Returns false when no device
// could be opened.
using AudioCallback = void (*)(int16_t* frames, int count);
bool OpenAudio(int rate_hz, int buffer_frames, bool silent, AudioCallback callback);
void CloseAudio();
// Frames between the callback's call and the first of its frames being heard: 0 on the
// silent device, and headless unless a test sets one. Main flow.
int AudioLatencyFrames();
// Lock out the callback while the main flow changes what it plays.
void LockAudio();
void UnlockAudio();
// While muted, every block the callback renders from the next one on is replaced by
// silence, so the song keeps its place. Any thread; off at the program's start.
void SetAudioMuted(bool muted);
bool AudioMuted();

}  // namespace platform
