// A Scream Tracker 3 module writer: a module described in plain structs, written as the
// bytes of an .s3m file (ST3.20 layout, unsigned 8-bit samples, stereo, a panning table).
//
// A fixture in a few lines:
//   s3m::Module song;
//   song.channels = {{.pan = 4}};
//   song.instruments = {{.name = "beep", .pcm = SomeWave(64), .loop = true, .loop_end = 64}};
//   s3m::Pattern p;
//   p.rows[0] = {{.note = s3m::Note(4, 0), .instrument = 1}};
//   p.rows[15] = {{.effect = 'C', .param = 0}};   // a 16-row pattern
//   song.patterns = {p};
//   song.orders = {0, 0, 0};
//   std::vector<uint8_t> bytes = s3m::WriteModule(song);
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace s3m {

constexpr int RowsPerPattern = 64;
constexpr int MaxChannels = 16;  // ST3's sampled channels: eight left, eight right
constexpr int MaxInstruments = 99;
constexpr int MaxPatterns = 100;
constexpr int MaxOrders = 254;  // written orders, before the end marker

constexpr uint8_t NoNote = 255;
constexpr uint8_t NoteCut = 254;  // "^^^": stops the channel's sound
constexpr uint8_t NoVolume = 255;
constexpr uint8_t OrderMarker = 254;  // "+++": skipped by players
constexpr uint8_t OrderEnd = 255;     // "---": end of the song

// Octave 0-7 and semitone 0-11 (C = 0) as ST3 stores them. Note(4, 0) plays a sample at
// its C2 speed, so a sample holding middle C at that rate sounds middle C there.
constexpr uint8_t Note(int octave, int semitone) { return static_cast<uint8_t>(octave << 4 | semitone); }

struct Cell {
  uint8_t note = NoNote;      // Note(), NoteCut or NoNote
  uint8_t instrument = 0;     // 1-based; 0 for none
  uint8_t volume = NoVolume;  // 0-64, or NoVolume
  char effect = 0;            // 'A'..'Z' as ST3 names them ('C' pattern break...); 0 none
  uint8_t param = 0;

  bool empty() const { return note == NoNote && instrument == 0 && volume == NoVolume && effect == 0; }
};

// 64 rows; a row holds one cell per channel from channel 0, and may be shorter than the
// module's channel count (the rest are empty).
struct Pattern {
  std::array<std::vector<Cell>, RowsPerPattern> rows;

  // The cell of a channel in a row, growing the row as needed.
  Cell& at(int row, int channel);
};

struct Channel {
  uint8_t pan = 8;  // 0 (left) to 15 (right)
};

// An 8-bit sampled instrument. Note(4, 0) plays the sample at c2_speed_hz samples a
// second; other notes scale that by the equal-tempered ratio.
struct Instrument {
  std::string name{};         // up to 27 characters
  std::string file_name{};    // the DOS name it was loaded from, 8.3 upper case ("KICK.SMP"), or none
  std::vector<int8_t> pcm{};  // signed here; written unsigned, as ST3 keeps them
  uint32_t c2_speed_hz = 8363;
  uint8_t volume = 64;  // default volume, 0-64
  bool loop = false;
  uint32_t loop_begin = 0;  // first looped sample
  uint32_t loop_end = 0;    // one past the last looped sample
};

struct Module {
  std::string title{};              // up to 27 characters
  uint8_t initial_speed = 6;        // ticks a row
  uint8_t initial_tempo = 125;      // 32-255; a tick lasts 2.5 / tempo seconds
  uint8_t global_volume = 64;       // 0-64
  uint8_t master_volume = 48;       // 16-127, the mixer's amplification
  std::vector<Channel> channels{};  // 1 to MaxChannels
  std::vector<Instrument> instruments{};
  std::vector<Pattern> patterns{};
  std::vector<uint8_t> orders{};  // pattern numbers, OrderMarker or OrderEnd; an end marker is added
};

// The file's bytes. Throws std::invalid_argument for a module ST3 cannot hold (too many
// channels, a cell beyond the channels, an order naming no pattern, a loop outside its
// sample, a note or volume out of range, an unknown effect letter, a file name DOS
// could not have...).
std::vector<uint8_t> WriteModule(const Module& module);

}  // namespace s3m
