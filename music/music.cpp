// The sound kit over libopenmpt. Once the device runs, only the audio callback touches
// the module (libopenmpt objects are not thread-safe); the song position crosses to the
// main flow through an atomic.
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

// Frames per callback: about 11.6 ms, so the position the show sees runs ahead of what
// is heard by no more than one buffer plus the device's own latency.
constexpr int BufferFrames = 512;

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
};

SoundKit Kit;

void AudioCallback(int16_t* frames, int count) {
  openmpt::module* player = Kit.playing;
  if (player == nullptr) {
    std::memset(frames, 0, sizeof(int16_t) * 2 * static_cast<size_t>(count));
    return;
  }
  int done = 0;
  while (done < count) {
    size_t got = player->read_interleaved_stereo(Kit.rate_hz, static_cast<size_t>(count - done),
                                                 frames + 2 * done);
    if (got == 0) {
      std::memset(frames + 2 * done, 0, sizeof(int16_t) * 2 * static_cast<size_t>(count - done));
      break;
    }
    done += static_cast<int>(got);
  }
  // Song time keeps counting across a restart, so whole passes are the loops so far.
  if (Kit.song_seconds > 0) {
    double passes = player->get_position_seconds() / Kit.song_seconds;
    // Held at 65535 rather than converted out of range after that many passes.
    Kit.loops.store(static_cast<uint16_t>(passes < 65535 ? passes : 65535), std::memory_order_relaxed);
  }
  Kit.position.store(MusicOrderIndex(player->get_current_order(), Kit.orders), std::memory_order_relaxed);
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
  uint64_t orders = Read16(bytes + 0x20), instruments = Read16(bytes + 0x22),
           patterns = Read16(bytes + 0x24);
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
  // Detection ends at the silent device when no card answers.
  if (!platform::OpenAudio(Kit.rate_hz, BufferFrames, Kit.silent, AudioCallback)) {
    Kit.silent = true;
    // The console keeps the original's lines; the reason for the silence goes beside them.
    std::fputs("No sound device could be opened: the show plays silent.\n", stderr);
    if (!platform::OpenAudio(Kit.rate_hz, BufferFrames, true, AudioCallback)) {
      SoundKitError("Sound device initialization failed");
    }
  }
  Kit.open = true;
}

MusicModule MusicLoad(const char* file_name) {
  InputFile file;
  errno = 0;
  if (!file.Open(file_name, LargestModuleBytes)) {
    if (errno == EFBIG) SoundKitError("Out of conventional memory");
    SoundKitError(errno == ENOENT || errno == ENOTDIR ? "File does not exist" : "Unable to open file");
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  size_t got;
  try {
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  } catch (const std::bad_alloc&) {
    // A file larger than the memory left is the kit's own failure, not a crash past the shutdown.
    file.Close();
    SoundKitError("Out of conventional memory");
  }
  bool failed = std::ferror(file.get()) != 0;
  file.Close();
  if (failed) SoundKitError("Unable to read file");

  if (Status valid = MusicValidateS3m(bytes.data(), bytes.size()); !valid.ok()) SoundKitError(valid.error);
  auto module = std::make_unique<LoadedModule>();
  try {
    std::ostringstream log;
    module->player = std::make_unique<openmpt::module>(bytes, log);
    if (module->player->get_metadata("type") != "s3m") SoundKitError("Invalid module file");
    // A song of no length would never start over: nothing the scenes wait for would come.
    if (!(module->player->get_duration_seconds() > 0)) SoundKitError("Invalid module file");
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
    SoundKitError("Invalid module file");
  } catch (const std::bad_alloc&) {
    SoundKitError("Out of conventional memory");
  }
  return module.release();
}

// The kit's extra channels are for sound effects beside the song; the show asks for none,
// and the module player has no such thing.
void MusicPlay(MusicModule module, int /*extra_channels*/) {
  platform::LockAudio();
  Kit.position.store(0);
  Kit.loops.store(0);
  Kit.song_seconds = module->player->get_duration_seconds();
  Kit.orders = module->player->get_num_orders();
  Kit.playing = module->player.get();
  platform::UnlockAudio();
}

MusicPlayInfo MusicPeekInfo() {
  MusicPlayInfo info;
  if (Kit.position_source) {
    info.position = Kit.position_source();
    return info;
  }
  info.position = Kit.position.load(std::memory_order_relaxed);
  info.loops = Kit.loops.load(std::memory_order_relaxed);
  return info;
}

void MusicGetInfo() { PlayInfo = MusicPeekInfo(); }

// One module plays at a time, so stopping needs no handle.
void MusicStop(MusicModule) {
  platform::LockAudio();
  Kit.playing = nullptr;
  Kit.position.store(0);
  Kit.loops.store(0);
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

namespace {
SoundKitErrorNote KitErrorNote = nullptr;
}  // namespace

void SetSoundKitErrorNote(SoundKitErrorNote note) { KitErrorNote = note; }

void SoundKitError(std::string_view message) {
  if (KitErrorNote) KitErrorNote(message);
  ShutDownAndExit(0, std::string("MIDAS Error: ").append(message), LineOn::FreshTextScreen);
}

void MusicReset() {
  if (Kit.open) platform::CloseAudio();
  Kit.silent_chosen = false;
  Kit.silent = false;
  Kit.open = false;
  Kit.playing = nullptr;
  Kit.position.store(0);
  Kit.loops.store(0);
  Kit.song_seconds = 0;
  Kit.position_source = nullptr;
  Kit.options = MusicSoundOptions{};
  Kit.rate_hz = MusicDefaultMixRateHz;
  platform::SetAudioMuted(false);
  PlayInfo = MusicPlayInfo{};
}
