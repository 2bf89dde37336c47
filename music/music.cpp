// The sound kit over libopenmpt. Once the device runs, only the audio callback touches
// the module (libopenmpt objects are not thread-safe); the song position crosses to the
// main flow through an atomic.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lowlevel/exit.h"
#include "lowlevel/file.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "music/music.h"
#include "music/test_hooks.h"

MusicPlayInfo PlayInfo;

struct LoadedModule {
  std::unique_ptr<openmpt::module> player;
};

namespace {

// Frames per callback: about 11.6 ms, the grain of the position on the silent device (a
// real device may take more at a time).
constexpr int BufferFrames = 512;

// Where the song is as heard, on a device that holds sound back: the callback notes the
// position every SliceFrames frames it renders, and the main flow reports the note whose
// frames have reached the listener by now.
constexpr int SliceFrames = 64;
constexpr size_t HeardNotes = 1024;  // 65536 frames noted back, past any device's latency

// Written by the callback only, read by the main flow without a lock: the callback must
// never wait for the main flow, which a busy machine may keep off the processor. A note
// is read only once `count` says it is written, and is not written over until 1023 newer
// ones are.
struct HeardNote {
  std::atomic<int64_t> end_frame{0};  // frames rendered when the note was made
  std::atomic<uint32_t> place{0};     // position << 16 | loops
};

struct HeardTimeline {
  std::array<HeardNote, HeardNotes> notes{};
  std::atomic<uint64_t> count{0};    // notes made since MusicPlay
  std::atomic<int64_t> rendered{0};  // frames rendered since MusicPlay
  // When frame 0 would have been rendered, by the last callback's time on the platform's
  // clock (only a real device notes, and its clock is the wall clock any thread may read).
  std::atomic<int64_t> start_ns{0};
  // With the callback locked out.
  void Clear() {
    count.store(0);
    rendered.store(0);
    start_ns.store(0);
  }
};

struct SoundKit {
  bool silent_chosen = false;
  bool silent = false;
  bool open = false;
  openmpt::module* playing = nullptr;  // touched by the callback only while the device runs
  std::atomic<uint16_t> position{0};
  std::atomic<uint16_t> loops{0};
  double song_seconds = 0;  // one pass through the song
  int orders = 0;           // the playing module's order count
  MusicPositionSource position_source = nullptr;
  MusicSoundOptions options;
  int rate_hz = MusicDefaultMixRateHz;  // of the open device; read by the callback
  // Frames between a callback and the first of its frames being heard; 0 where nothing is
  // heard (the silent device, headless), and the position is the mixer's own.
  std::atomic<int> latency_frames{0};
  HeardTimeline heard;
  // The silent device mixes at rate_hz / divisor, which nobody hears; its frames so far
  // at rate_hz. The divisor suits every tempo the song sets. Set by Play, then the callback's.
  struct {
    int divisor = 1;
    int64_t frames = 0;
    } silent_mix;
};

SoundKit Kit;

// The samples libopenmpt gives a tick at this rate and tempo (rate * 2.5 / tempo, rounded).
int64_t TickFrames(int64_t rate_hz, int32_t tempo) { return (rate_hz * 10 + 2 * tempo) / (4 * tempo); }

// Nothing is heard from the silent device, so it mixes at a fraction of the rate, where
// every tick still has a whole number of the full rate's samples divided evenly: the rows
// then fall on the very same frames (44100 Hz at tempo 132: 835 samples a tick, 167 at
// 8820 Hz). Mixing at the full rate was nearly half of what a still scene cost.
bool DivisorSuits(int rate_hz, int32_t tempo, int d) {
  int64_t tick = TickFrames(rate_hz, tempo);
  return rate_hz % d == 0 && tick % d == 0 && TickFrames(rate_hz / d, tempo) * d == tick;
}

// The divisor for a whole song: one that suits its first tempo and every tempo a pattern
// sets (effect T); 1 for a song that slides its tempo. Switching rates mid-song would move
// the rows: libopenmpt counts what is left of a tick in samples of the rate it was mixing.
int SilentDivisor(openmpt::module& player, int rate_hz) {
  std::vector<int32_t> tempos{player.get_current_tempo()};
  for (int32_t p = 0; p < player.get_num_patterns(); ++p) {
    for (int32_t r = 0; r < player.get_pattern_num_rows(p); ++r) {
      for (int32_t c = 0; c < player.get_num_channels(); ++c) {
        if (player.format_pattern_row_channel_command(p, r, c, openmpt::module::command_effect) != "T") continue;
        int32_t tempo = player.get_pattern_row_channel_command(p, r, c, openmpt::module::command_parameter);
        if (tempo < 0x20) return 1;  // T0x and T1x slide the tempo tick by tick
        tempos.push_back(tempo);
      }
    }
  }
  for (int d = 8; d > 1; --d) {
    if (std::all_of(tempos.begin(), tempos.end(), [&](int32_t t) { return t > 0 && DivisorSuits(rate_hz, t, d); })) {
      return d;
    }
  }
  return 1;
}

// Renders frames `done` to `count` at `rate_hz`; false at the song's end (the rest silence).
bool Render(openmpt::module* player, int rate_hz, int16_t* frames, int done, int count) {
  while (done < count) {
    size_t got = player->read_interleaved_stereo(rate_hz, static_cast<size_t>(count - done), frames + 2 * done);
    if (got == 0) {
      std::memset(frames + 2 * done, 0, sizeof(int16_t) * 2 * static_cast<size_t>(count - done));
      return false;
    }
    done += static_cast<int>(got);
  }
  return true;
}

// Song time keeps counting across a restart, so whole passes are the loops so far; held
// at 65535 rather than converted out of range after that many passes.
uint16_t Loops(openmpt::module* player) {
  if (!(Kit.song_seconds > 0)) return 0;
  double passes = player->get_position_seconds() / Kit.song_seconds;
  return static_cast<uint16_t>(passes < 65535 ? passes : 65535);
}

void AudioCallback(int16_t* frames, int count) {
  openmpt::module* player = Kit.playing;
  if (player == nullptr) {
    std::memset(frames, 0, sizeof(int16_t) * 2 * static_cast<size_t>(count));
    return;
  }
  if (Kit.latency_frames.load(std::memory_order_relaxed) > 0) {
    HeardTimeline& heard = Kit.heard;
    int64_t rendered = heard.rendered.load(std::memory_order_relaxed);
    heard.start_ns.store(platform::NowNs() - AudioFramesNs(rendered, Kit.rate_hz), std::memory_order_relaxed);
    uint64_t noted = heard.count.load(std::memory_order_relaxed);
    for (int done = 0; done < count; done += SliceFrames) {
      int slice = std::min(SliceFrames, count - done);
      Render(player, Kit.rate_hz, frames, done, done + slice);
      rendered += slice;
      HeardNote& note = heard.notes[noted % HeardNotes];
      note.end_frame.store(rendered, std::memory_order_relaxed);
      note.place.store(uint32_t{MusicOrderIndex(player->get_current_order(), Kit.orders)} << 16 | Loops(player),
                       std::memory_order_relaxed);
      heard.count.store(++noted, std::memory_order_release);
    }
    heard.rendered.store(rendered, std::memory_order_relaxed);
  } else if (Kit.silent_mix.divisor > 1) {
    auto& mix = Kit.silent_mix;
    // As many of the low rate's frames as reach past the full rate's: a row that starts
    // inside this block is reached in it, as at the full rate.
    const int64_t d = mix.divisor;
    const int64_t before = (mix.frames + d - 1) / d;
    mix.frames += count;
    Render(player, Kit.rate_hz / mix.divisor, frames, 0, static_cast<int>((mix.frames + d - 1) / d - before));
    std::memset(frames, 0, sizeof(int16_t) * 2 * static_cast<size_t>(count));
  } else {
    Render(player, Kit.rate_hz, frames, 0, count);
  }
  Kit.loops.store(Loops(player), std::memory_order_relaxed);
  Kit.position.store(MusicOrderIndex(player->get_current_order(), Kit.orders), std::memory_order_relaxed);
}

// The frames at `rate_hz` that `ns` holds, whole seconds apart from the rest so that no
// product overflows however long the run (the inverse of AudioFramesNs).
int64_t FramesIn(int64_t ns, int64_t rate_hz) {
  return ns / 1000000000 * rate_hz + ns % 1000000000 * rate_hz / 1000000000;
}

// The position and loops of the frame that will be heard when a picture drawn now is on
// the display, one refresh from now: the last callback's first frame is heard `latency`
// frames after it began, the following ones at the mix rate.
MusicPlayInfo HeardInfo(int latency) {
  const HeardTimeline& heard = Kit.heard;
  MusicPlayInfo info;
  uint64_t count = heard.count.load(std::memory_order_acquire);
  if (count == 0) return info;
  auto refresh = static_cast<int64_t>(Kit.rate_hz / RefreshHz);
  int64_t since_start = FramesIn(platform::NowNs() - heard.start_ns.load(std::memory_order_relaxed), Kit.rate_hz);
  int64_t frame = std::min(since_start - latency + refresh, heard.rendered.load(std::memory_order_relaxed));
  uint64_t oldest = count > HeardNotes ? count - HeardNotes : 0;
  for (uint64_t i = count; i > oldest; --i) {
    const HeardNote& note = heard.notes[(i - 1) % HeardNotes];
    if (note.end_frame.load(std::memory_order_relaxed) <= frame) {
      uint32_t place = note.place.load(std::memory_order_relaxed);
      info.position = static_cast<uint16_t>(place >> 16);
      info.loops = static_cast<uint16_t>(place & 0xFFFF);
      break;
    }
  }
  return info;
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// libopenmpt reports one past the end of the list while it finds nothing left to play; the
// show only ever sees an index of an order that exists.
uint16_t MusicOrderIndex(int32_t reported, int orders) {
  if (reported < 0 || orders <= 0) return 0;
  return static_cast<uint16_t>(reported < orders ? reported : orders - 1);
}

Status MusicValidateS3m(const uint8_t* bytes, uint64_t size) {
  const Status invalid = Failure("Invalid module file");
  if (size < 0x60 || std::memcmp(bytes + 0x2C, "SCRM", 4) != 0 || bytes[0x1D] != 16) return invalid;
  uint64_t orders = Read16(bytes + 0x20), instruments = Read16(bytes + 0x22), patterns = Read16(bytes + 0x24);
  uint64_t lists_end = 0x60 + orders + 2 * instruments + 2 * patterns;
  if (lists_end > size) return invalid;
  // The song ends at the first end marker; a list with no pattern before it plays nothing
  // and never starts over, and the logo would wait for it forever.
  bool playable = false;
  for (uint64_t i = 0; i < orders && bytes[0x60 + i] != 0xFF && !playable; ++i) playable = bytes[0x60 + i] < patterns;
  if (!playable) return invalid;
  const uint8_t* instrument_pointers = bytes + 0x60 + orders;
  const uint8_t* pattern_pointers = instrument_pointers + 2 * instruments;
  for (uint64_t i = 0; i < instruments; ++i) {
    uint64_t at = uint64_t{Read16(instrument_pointers + 2 * i)} * 16;
    if (at + 0x50 > size) return invalid;
    const uint8_t* header = bytes + at;
    if (header[0] != 1) continue;  // only sampled instruments carry data
    uint64_t data = (uint64_t{header[0x0D]} << 16 | Read16(header + 0x0E)) * 16;
    uint64_t length = Read16(header + 0x10) | uint64_t{Read16(header + 0x12)} << 16;
    if (header[0x1F] & 2) length *= 2;  // stereo
    if (header[0x1F] & 4) length *= 2;  // 16-bit
    if (data + length > size) return invalid;
  }
  for (uint64_t i = 0; i < patterns; ++i) {
    uint64_t at = uint64_t{Read16(pattern_pointers + 2 * i)} * 16;
    if (at == 0) continue;  // an empty pattern
    if (at + 2 > size || at + Read16(bytes + at) > size) return invalid;
  }
  return {};
}

void MusicSetDefaults() {
  Kit.silent_chosen = false;
  Kit.silent = false;
}

void MusicUseSilentDevice() { Kit.silent_chosen = true; }

void MusicInit() {
  Kit.silent = Kit.silent_chosen;
  Kit.position.store(0);
  Kit.playing = nullptr;
  Kit.rate_hz = Kit.options.rate_hz;
  Kit.latency_frames.store(0);
  // Detection ends at the silent device when no card answers.
  if (!platform::OpenAudio(Kit.rate_hz, BufferFrames, Kit.silent, AudioCallback)) {
    Kit.silent = true;
    // The console keeps the original's lines; the reason for the silence goes beside them.
    std::fputs("No sound device could be opened: the show plays silent.\n", stderr);
    if (!platform::OpenAudio(Kit.rate_hz, BufferFrames, true, AudioCallback)) {
      SoundKitError(KitProblem::DeviceFailed);
    }
  }
  Kit.latency_frames.store(platform::AudioLatencyFrames());
  Kit.open = true;
}

MusicModule MusicLoad(const char* file_name) {
  InputFile file;
  errno = 0;
  if (!file.Open(file_name, LargestModuleBytes)) {
    const int refused = errno;
    if (refused == EFBIG) SoundKitError(KitProblem::OutOfMemory, refused);
    SoundKitError(refused == ENOENT || refused == ENOTDIR ? KitProblem::FileDoesNotExist : KitProblem::CannotOpen,
                  refused);
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  size_t got;
  errno = 0;
  try {
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  } catch (const std::bad_alloc&) {
    // A file larger than the memory left is the kit's own failure, not a crash past the shutdown.
    file.Close();
    SoundKitError(KitProblem::OutOfMemory);
  }
  const bool failed = std::ferror(file.get()) != 0;
  const int read_errno = errno != 0 ? errno : EIO;
  file.Close();
  if (failed) SoundKitError(KitProblem::CannotRead, read_errno);

  if (!MusicValidateS3m(bytes.data(), bytes.size()).ok()) SoundKitError(KitProblem::InvalidModule);
  auto module = std::make_unique<LoadedModule>();
  try {
    std::ostringstream log;
    module->player = std::make_unique<openmpt::module>(bytes, log);
    if (module->player->get_metadata("type") != "s3m") SoundKitError(KitProblem::InvalidModule);
    // A song of no length would never start over: nothing the scenes wait for would come.
    if (!(module->player->get_duration_seconds() > 0)) SoundKitError(KitProblem::InvalidModule);
    module->player->set_repeat_count(-1);  // the song starts over at its end, forever
    // No dither: its noise would come from a generator seeded anew on every run, and the
    // same song must render to the same samples every time.
    module->player->ctl_set_integer("dither", 0);
    module->player->set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL, Kit.options.gain_millibel);
    module->player->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                                     Kit.options.stereo_separation_percent);
    module->player->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH,
                                     Kit.options.interpolation_taps);
  } catch (const openmpt::exception&) {
    SoundKitError(KitProblem::InvalidModule);
  } catch (const std::bad_alloc&) {
    SoundKitError(KitProblem::OutOfMemory);
  }
  return module.release();
}

// The kit's extra channels are for sound effects beside the song; the show asks for none,
// and the module player has no such thing.
void MusicPlay(MusicModule module, int /*extra_channels*/) {
  platform::LockAudio();
  Kit.silent_mix = {Kit.silent ? SilentDivisor(*module->player, Kit.rate_hz) : 1, 0};
  // Unheard, the cheapest resampling: it moves no row.
  module->player->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH,
                                   Kit.silent ? 1 : Kit.options.interpolation_taps);
  Kit.position.store(0);
  Kit.loops.store(0);
  Kit.song_seconds = module->player->get_duration_seconds();
  Kit.orders = module->player->get_num_orders();
  Kit.playing = module->player.get();
  Kit.heard.Clear();
  platform::UnlockAudio();
}

namespace {

// The device went away and the silent device renders on the main flow: the song goes on as
// on silence chosen, unheard, at the silent mix's rate, with no heard timeline.
void PlayOnSilent() {
  platform::LockAudio();
  Kit.silent = true;
  Kit.latency_frames.store(0);
  if (Kit.playing != nullptr) {
    Kit.silent_mix = {SilentDivisor(*Kit.playing, Kit.rate_hz), 0};
    Kit.playing->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
  }
  platform::UnlockAudio();
}

}  // namespace

MusicPlayInfo MusicPeekInfo() {
  MusicPlayInfo info;
  if (Kit.position_source) {
    info.position = Kit.position_source();
    return info;
  }
  // The device's latency is asked for afresh: a device that went away plays on silent.
  if (Kit.open && Kit.latency_frames.load(std::memory_order_relaxed) > 0) {
    int latency = platform::AudioLatencyFrames();
    if (latency > 0) return HeardInfo(latency);
    PlayOnSilent();
  }
  // Otherwise the device's lock: the silent device renders what is due before it lets go
  // (a device heard with a latency is never made to wait for the main flow).
  platform::LockAudio();
  info.position = Kit.position.load(std::memory_order_relaxed);
  info.loops = Kit.loops.load(std::memory_order_relaxed);
  platform::UnlockAudio();
  return info;
}

void MusicGetInfo() { PlayInfo = MusicPeekInfo(); }

// One module plays at a time, so stopping needs no handle.
void MusicStop(MusicModule) {
  platform::LockAudio();
  Kit.playing = nullptr;
  Kit.position.store(0);
  Kit.loops.store(0);
  Kit.heard.Clear();
  platform::UnlockAudio();
}

void MusicFree(MusicModule module) { delete module; }

void MusicClose() {
  if (Kit.open) platform::CloseAudio();
  Kit.open = false;
}

void MusicSetSoundOptions(const MusicSoundOptions& options) {
  Kit.options = options;
  platform::SetAudioMuted(options.muted);
}

void MusicSetPositionSource(MusicPositionSource source) { Kit.position_source = source; }

bool MusicSilent() { return Kit.silent; }

// Every failure of the kit but the device's is about the module file.
void SoundKitError(KitProblem problem, int errno_value) {
  const bool about_the_file =
      problem != KitProblem::DeviceFailed && !(problem == KitProblem::OutOfMemory && errno_value == 0);
  Fail(KitFailure(problem, about_the_file ? DataFile::Module : DataFile::None, errno_value));
}

void MusicReset() {
  if (Kit.open) platform::CloseAudio();
  Kit.silent_chosen = false;
  Kit.silent = false;
  Kit.open = false;
  Kit.playing = nullptr;
  Kit.position.store(0);
  Kit.loops.store(0);
  Kit.latency_frames.store(0);
  Kit.heard.Clear();
  Kit.song_seconds = 0;
  Kit.position_source = nullptr;
  Kit.options = MusicSoundOptions{};
  Kit.rate_hz = MusicDefaultMixRateHz;
  platform::SetAudioMuted(false);
  PlayInfo = MusicPlayInfo{};
}
