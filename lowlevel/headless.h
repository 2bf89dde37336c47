// The headless backend: a virtual clock that moves only by the show's own waits, keys
// from a script, every refresh handed to an observer, audio rendered in virtual time.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace headless {

// Virtual time that one pass of a polling loop costs.
constexpr int64_t PollCostNs = 100'000;

struct KeyEvent {
  int64_t time_ns;
  uint8_t scan_byte;  // set-1 byte: make code, or make code | 80h for the release
};

// Key events, delivered when the clock reaches them (kept in time order).
void AddKeyEvent(int64_t time_ns, uint8_t scan_byte);
// Press at time_s, release hold_s later.
void TapKey(uint8_t make_code, double time_s, double hold_s = 0.1);
// The window's close button or a signal at time_s: the platform asks the show to end.
void AddQuit(double time_s, int exit_code);
// Focus lost at time_s: every held key is released.
void AddFocusLost(double time_s);

// Called at the start of every refresh, with the refresh index (0 at the program start).
void SetRefreshObserver(std::function<void(int64_t refresh)> observer);
int64_t RefreshCount();  // refreshes started so far

// Called with each console line just before it is written, so a test can see the state
// the show is in at that moment (whether the shutdown came first).
void SetConsoleObserver(std::function<void(std::string_view line)> observer);

// Tests guard against a scene that never ends: past this virtual time the clock throws.
// Not a std::exception, so that it passes the show's own catch of failures.
struct TimeLimitExceeded {
  const char* what() const { return "virtual time limit exceeded"; }
};
void SetTimeLimit(double time_s);

// Audio: whether OpenAudio finds a device, and everything the callback rendered
// (interleaved stereo 16-bit; zeros while the silent device is in use).
void SetAudioDeviceAvailable(bool available);
// A device that plays each block `frames` after its callback renders it, as a sound server
// does: AudioLatencyFrames reports it while such a device is open. 0 unless set.
void SetAudioLatencyFrames(int frames);
bool AudioOpen();
const std::vector<int16_t>& RecordedAudio();
void SetRecordAudio(bool record);
// While set, the rendered audio goes to `sink` as it is made (`count` interleaved values,
// the silence before the stream opened included) instead of into RecordedAudio, so a long
// run need not hold it all.
void SetAudioSink(std::function<void(const int16_t* samples, size_t count)> sink);

// The refresh as the monitor would show it: 320x200 indices (graphics) or 720x400
// indices of the rendered text screen, with the DAC in force.
struct Frame {
  bool text_mode;
  int width, height;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> dac;  // 768 six-bit values
};
Frame CurrentFrame();

}  // namespace headless
