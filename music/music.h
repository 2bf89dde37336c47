// The soundtrack through the sound kit: a module player that plays in the background
// and reports the song's order-list position.
#pragma once

#include <cstdint>

#include "lowlevel/failure.h"
#include "lowlevel/result.h"

struct MusicPlayInfo {
  uint16_t position = 0;  // order-list index of the row that started last
  uint16_t loops = 0;     // times the song has played through and started over
};

// Refreshed by each MusicGetInfo.
extern MusicPlayInfo PlayInfo;

struct LoadedModule;
using MusicModule = LoadedModule*;

// The mix rate unless told otherwise: the rate the show has always mixed at.
constexpr int MusicDefaultMixRateHz = 44100;

// How the listener wants the song rendered. The defaults are the show as it always sounded.
struct MusicSoundOptions {
  int gain_millibel = 0;                // added to libopenmpt's own gain; may be negative
  int stereo_separation_percent = 100;  // 0 (mono) to 200, libopenmpt's meaning
  int interpolation_taps = 0;           // 1, 2, 4 or 8; 0 is libopenmpt's recommended filter
  int rate_hz = MusicDefaultMixRateHz;  // the mix rate and the device's rate
  bool muted = false;                   // the song plays on, nothing is heard
};

// Taken by the next MusicInit (rate) and MusicLoad (the rest); the mute takes effect at
// once. MusicReset brings back the defaults.
void MusicSetSoundOptions(const MusicSoundOptions& options);

void MusicSetDefaults();
void MusicUseSilentDevice();
void MusicInit();
// Reads the whole file; a missing or invalid module ends the program as a kit error.
MusicModule MusicLoad(const char* file_name);
// The largest module file MusicLoad reads; a larger one is refused unread, as too large for
// the kit's memory. An S3M reaches its sample data by 24-bit paragraph pointers, and
// Scream Tracker's samples hold at most 64000 frames (16-bit stereo: 4 bytes each), so no
// byte a module needs lies further out.
constexpr uint64_t LargestModuleBytes = uint64_t{0xFFFFFF} * 16 + 64000 * 4;
void MusicPlay(MusicModule module, int extra_channels);
void MusicGetInfo();
void MusicStop(MusicModule module);
void MusicFree(MusicModule module);
void MusicClose();

// Success for a playable S3M; else why the module file is refused.
Status MusicValidateS3m(const uint8_t* bytes, uint64_t size);

// The position the show sees for the order libopenmpt reports in a list of `orders`:
// always an entry of the list, 0 when there is none.
uint16_t MusicOrderIndex(int32_t reported, int orders);

// The status MusicGetInfo would copy out, without changing PlayInfo (the capture tool).
MusicPlayInfo MusicPeekInfo();

// A failure the kit reports: the show's way out, text mode set afresh, then
// "MIDAS Error: " and the kit's message; exit code 0. `errno_value` is the system's word
// on the module file, when there is one.
[[noreturn]] void SoundKitError(KitProblem problem, int errno_value = 0);

// The kit back to power-on: no device, nothing playing, the player's own position.
void MusicReset();

// Whether the sound kit is playing on the silent device (chosen, or fallen back to).
bool MusicSilent();
