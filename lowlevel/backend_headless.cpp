// The headless platform: virtual time, scripted keys, captured refreshes.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "lowlevel/console.h"
#include "lowlevel/exit.h"
#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/scancodes.h"
#include "lowlevel/private/state.h"
#include "lowlevel/vga.h"

namespace {

enum class EventKind { Key, FocusLost, Quit };

struct ScriptEvent {
  int64_t time_ns;
  EventKind kind;
  // The scan byte for Key, the exit code for Quit; FocusLost ignores it.
  int value;
};

struct HeadlessState {
  int64_t now_ns = 0;
  std::vector<ScriptEvent> events;  // in time order
  // Events below this index have been dispatched but stay in the vector, so only the part from
  // here on may still change.
  size_t next_event = 0;
  int64_t next_refresh = 0;
  int64_t limit_ns = INT64_MAX;
  std::function<void(int64_t)> observer;
  std::function<void(std::string_view)> console_observer;

  bool audio_available = true;
  bool audio_open = false;
  bool audio_silent = false;
  bool audio_muted = false;
  bool record_audio = true;
  int audio_latency = 0;  // frames a device holds back before they are heard
  int audio_rate = 44100;
  int audio_buffer = 512;
  int64_t audio_blocks = 0;  // blocks rendered so far
  platform::AudioCallback audio_callback = nullptr;
  std::vector<int16_t> audio;
  std::vector<int16_t> block;
  std::function<void(const int16_t*, size_t)> audio_sink;
  size_t sunk = 0;  // values handed to the sink so far
};

HeadlessState State;

// Rounds to the nearest nanosecond, so a decimal time that a double holds slightly low is not cut
// down.
int64_t SecondsToNs(double s) { return static_cast<int64_t>(std::llround(s * 1e9)); }

// Blocks lie on a fixed grid from time 0: with 512 frames at 44100 Hz, block 100 starts at frame
// 51200, about 1.161 s.
int64_t AudioBlockStartNs(int64_t block) { return AudioFramesNs(block * State.audio_buffer, State.audio_rate); }

// The recording is `values` long from here on, the gap filled with silence. What went to
// the sink cannot be taken back, so only the vector ever shrinks (a stream reopened
// at the start of a block it had already rendered).
void RecordSilenceUpTo(size_t values) {
  if (State.audio_sink) {
    static constexpr int16_t Zeros[1024] = {};
    while (State.sunk < values) {
      // Sent in pieces of at most 1024 values: a gap of 2500 goes out as 1024, 1024 and 452.
      size_t n = std::min(values - State.sunk, std::size(Zeros));
      State.audio_sink(Zeros, n);
      State.sunk += n;
    }
  } else if (State.record_audio) {
    State.audio.resize(values, 0);
  }
}

void RenderAudioBlock() {
  // Two values per frame, one for each stereo side.
  State.block.resize(static_cast<size_t>(State.audio_buffer) * 2);
  // The callback runs even when the block is then muted or not recorded at all, so the mixer's
  // position keeps pace with the virtual clock.
  State.audio_callback(State.block.data(), State.audio_buffer);
  if (State.audio_sink || State.record_audio) {
    if (State.audio_silent || State.audio_muted) std::fill(State.block.begin(), State.block.end(), int16_t{0});
    if (State.audio_sink) {
      State.audio_sink(State.block.data(), State.block.size());
      State.sunk += State.block.size();
    } else {
      State.audio.insert(State.audio.end(), State.block.begin(), State.block.end());
    }
  }
  // AdvanceTo takes the next block's start from this count; without the step the same block would
  // stay due and its loop would not end.
  ++State.audio_blocks;
}

// Moves the clock to `deadline`, dispatching in time order what falls on the way:
// script events, then audio blocks, then refreshes at equal times.
void AdvanceTo(int64_t deadline) {
  // Checked before anything is dispatched, so the clock stays where it was; a deadline equal to
  // the limit still runs.
  if (deadline > State.limit_ns) throw headless::TimeLimitExceeded();
  for (;;) {
    int64_t next_key = State.next_event < State.events.size() ? State.events[State.next_event].time_ns : INT64_MAX;
    int64_t next_audio = State.audio_open ? AudioBlockStartNs(State.audio_blocks) : INT64_MAX;
    int64_t next_refresh = RefreshStartNs(State.next_refresh);
    int64_t t = std::min({next_key, next_audio, next_refresh});
    // Whatever falls exactly on the deadline is still dispatched.
    if (t > deadline) break;
    // An event scripted for a time already gone by runs now, without turning the clock back.
    State.now_ns = std::max(State.now_ns, t);
    if (t == next_key) {
      // Copied and counted as done before its handler runs, so a handler that adds events or
      // throws cannot make it run twice.
      ScriptEvent event = State.events[State.next_event++];
      switch (event.kind) {
        case EventKind::Key: KeyboardIsr(static_cast<uint8_t>(event.value)); break;
        case EventKind::FocusLost: ReleaseAllKeys(); break;
        case EventKind::Quit: RequestQuit(event.value); break;
      }
    } else if (t == next_audio) {
      RenderAudioBlock();
    } else {
      // Advanced before the observer is called, so RefreshCount inside the observer already
      // includes this refresh.
      int64_t refresh = State.next_refresh++;
      if (State.observer) State.observer(refresh);
    }
  }
  State.now_ns = std::max(State.now_ns, deadline);
}

void InsertEvent(ScriptEvent event) {
  // The search starts at next_event, since an insertion among the dispatched events would shift
  // one of them back into the pending part. Equal times keep the order they were added in: a new
  // event at 10 among pending 5, 10, 20 goes just before 20.
  auto at = std::upper_bound(State.events.begin() + static_cast<long>(State.next_event), State.events.end(),
                             event.time_ns, [](int64_t t, const ScriptEvent& e) { return t < e.time_ns; });
  State.events.insert(at, event);
}

}  // namespace

namespace platform {

void Reset() {
  // Drops the script, observers, sink, time limit and recording and returns the clock to 0, so a
  // run must be scripted after this call.
  State = HeadlessState{};
  // No terminal user watches a headless run.
  SetConsoleEcho(false);
}

int64_t NowNs() { return State.now_ns; }

// A deadline in the past becomes the present, which still dispatches what is due now.
void WaitUntilNs(int64_t deadline_ns) { AdvanceTo(std::max(deadline_ns, State.now_ns)); }

// Each poll costs a little virtual time; otherwise a loop that polls for a key would never reach
// the event that presses it.
void Idle() { AdvanceTo(State.now_ns + headless::PollCostNs); }

void VideoModeChanged() {}

// Nothing is heard, so no latency unless a test gives the device one; the silent device
// has none.
int AudioLatencyFrames() { return State.audio_open && !State.audio_silent ? State.audio_latency : 0; }

bool OpenAudio(int rate_hz, int buffer_frames, bool silent, AudioCallback callback) {
  // A silent stream needs no device, so it opens regardless; a refusal leaves the earlier audio
  // settings untouched.
  if (!silent && !State.audio_available) return false;
  State.audio_rate = rate_hz;
  State.audio_buffer = buffer_frames;
  State.audio_silent = silent;
  State.audio_callback = callback;
  // Blocks are counted from the program's start, so sample k always plays at k / rate;
  // the stream begins with the first whole block from now on.
  const int64_t samples_now =
      State.now_ns / 1'000'000'000 * rate_hz + State.now_ns % 1'000'000'000 * rate_hz / 1'000'000'000;
  // Rounded up to a whole block: opening at 0.5 s with 44100 Hz and 512 frames gives sample 22050,
  // so the stream begins with block 44 at frame 22528, and the recording is filled with silence up
  // to value 45056.
  State.audio_blocks = (samples_now + buffer_frames - 1) / buffer_frames;
  RecordSilenceUpTo(static_cast<size_t>(State.audio_blocks * buffer_frames) * 2);
  State.audio_open = true;
  return true;
}

// Only stops further blocks from falling due; the recording stays, and the next OpenAudio works
// out the block number afresh from the clock.
void CloseAudio() { State.audio_open = false; }
// Nothing to lock: the callback runs inside AdvanceTo, on the thread that moves the clock.
void LockAudio() {}
void UnlockAudio() {}
void SetAudioMuted(bool muted) { State.audio_muted = muted; }
bool AudioMuted() { return State.audio_muted; }

}  // namespace platform

namespace headless {

void AddKeyEvent(int64_t time_ns, uint8_t scan_byte) { InsertEvent({time_ns, EventKind::Key, scan_byte}); }

void TapKey(uint8_t make_code, double time_s, double hold_s) {
  AddKeyEvent(SecondsToNs(time_s), make_code);
  // With a hold of 0 the press still comes first, because InsertEvent keeps the order of equal
  // times.
  AddKeyEvent(SecondsToNs(time_s + hold_s), static_cast<uint8_t>(make_code | ScanCode::Release));
}

void AddQuit(double time_s, int exit_code) { InsertEvent({SecondsToNs(time_s), EventKind::Quit, exit_code}); }

void AddFocusLost(double time_s) { InsertEvent({SecondsToNs(time_s), EventKind::FocusLost, 0}); }

void SetRefreshObserver(std::function<void(int64_t)> observer) { State.observer = std::move(observer); }

void SetConsoleObserver(std::function<void(std::string_view)> observer) {
  State.console_observer = std::move(observer);
  ::SetConsoleObserver(nullptr);
  // Installed only for a non-empty observer, since calling an empty std::function throws.
  if (State.console_observer) ::SetConsoleObserver([](std::string_view line) { State.console_observer(line); });
}

int64_t RefreshCount() { return State.next_refresh; }

// An absolute virtual time, not a duration from now.
void SetTimeLimit(double time_s) { State.limit_ns = SecondsToNs(time_s); }

void SetAudioDeviceAvailable(bool available) { State.audio_available = available; }
void SetAudioLatencyFrames(int frames) { State.audio_latency = frames; }
bool AudioOpen() { return State.audio_open; }
const std::vector<int16_t>& RecordedAudio() { return State.audio; }
void SetRecordAudio(bool record) { State.record_audio = record; }
void SetAudioSink(std::function<void(const int16_t*, size_t)> sink) {
  State.audio_sink = std::move(sink);
  State.sunk = 0;
}

// Copies pixels and DAC bytes, so the frame stays as it is while the show draws on.
Frame CurrentFrame() {
  Frame frame;
  frame.text_mode = Vga.mode == VideoMode::Text;
  const std::array<uint8_t, DacSize> dac = DacBytes();
  frame.dac.assign(dac.begin(), dac.end());
  if (frame.text_mode) {
    frame.width = TextPixelWidth;
    frame.height = TextPixelHeight;
    frame.pixels.resize(static_cast<size_t>(TextPixelWidth) * TextPixelHeight);
    RenderTextScreen(Vga.text.data(), frame.pixels.data());
  } else {
    frame.width = PageWidth;
    frame.height = PageHeight;
    frame.pixels.assign(Vga.screen.begin(), Vga.screen.end());
  }
  return frame;
}

}  // namespace headless
