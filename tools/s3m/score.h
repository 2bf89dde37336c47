// The soundtrack's notation and its arranger: a section of the song written as chords,
// step lines and a melody, turned into S3M patterns for a fixed band of channels.
//
// Chords: one a bar, "Am F C G"; a root A-G, then # or b, then nothing (major), "m"
// (minor) or "sus4".
// Steps: one character a row; spaces and '|' only help the eye. A line shorter than the
// section repeats.
//   drums: '.' nothing, 'x' a hit, 'X' an accent, 'g' a ghost (half level),
//          'o' the open hat (hat line), 'r' a roll of 32nd notes (snare line),
//          '1'-'9' a hit started that many 512 samples in (Oxx), for an offset break
//   riffs (bass, arpeggio): '1'-'9' the chord's tones upward from its root (1 root,
//          2 third, 3 fifth, 4 the root an octave up...), '.' hold, '-' silence
// Melody: "A4:2 C5:2 E5:4 r:8", a pitch (C4 is middle C) or r (rest) and a length in
// rows, optionally "@40" for the note's volume; a '|' checks that a bar is full. A '~'
// before the pitch slides into it from the note before (tone portamento).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tools/s3m/s3m_writer.h"

namespace s3m {

// Pitches count semitones from C of octave 0: octave * 12 + semitone, C4 = 48.
int ParsePitch(std::string_view text);
uint8_t NoteOfPitch(int pitch);

struct Chord {
  int root = 0;                    // pitch class, C = 0
  std::array<int, 3> intervals{};  // semitones above the root
  bool operator==(const Chord&) const = default;
};
std::vector<Chord> ParseChords(std::string_view text);

// Exactly `rows` characters, the line repeated; a line of no steps gives all '.'.
std::string ExpandSteps(std::string_view text, int rows);

struct MelodyNote {
  int pitch;  // -1 for a rest
  int row;    // from the start of the section
  int rows;
  int volume;  // -1: the line's volume
  bool slide = false;
};
// Throws std::invalid_argument where a bar marked by '|' is not rows_per_bar long.
std::vector<MelodyNote> ParseMelody(std::string_view text, int rows_per_bar);

// The band: one channel a part.
// The pad has two sets of three voices: a new chord swells in on one set while the last
// one fades out on the other, so the pad never drops out at a chord change.
// The echo channel carries either the lead's echo or a counter-melody of its own.
// clang-format off
enum BandChannel {
  KickChannel, SnareChannel, HatChannel, BassChannel, Pad1Channel, Pad2Channel, Pad3Channel,
  Pad4Channel, Pad5Channel, Pad6Channel, ArpChannel, LeadChannel, EchoChannel, CrashChannel,
  ClapChannel, ChipChannel, BandChannels
};
// clang-format on
// The band's instruments, 1-based as the cells name them.
// clang-format off
enum BandInstrument {
  KickInstrument = 1, SnareInstrument, ClosedHatInstrument, OpenHatInstrument, BassInstrument,
  PadInstrument, LeadInstrument, PluckInstrument, CrashInstrument, ClapInstrument, ChipInstrument
};
// clang-format on

// A line and its volume a bar (the list repeats; one value serves every bar).
struct Part {
  std::string_view text{};
  std::vector<int> volume = {48};
};

struct Section {
  int bars = 4;
  int rows_per_bar = 16;  // 16: a row is a sixteenth note
  int speed = 6;
  std::string_view chords{};
  Part kick{}, snare{}, hat{}, bass{}, arp{}, lead{};
  Part clap{};                    // a drum line
  Part chip{};                    // a riff line; each note arpeggiates its chord (Jxy)
  Part counter{};                 // a melody on the echo channel, instead of the echo
  std::vector<int> crash_bars{};  // bars (from 0) whose downbeat has a crash
  int crash_volume = 40;
  std::vector<int> pad_volume{};  // empty: no pad
  int hat_swing = 0;              // ticks the hats on the off-eighths come late (SDx)
  bool echo = false;              // the lead again, two and a half rows later and softer (SDx)
  bool lead_fades = false;        // long lead notes fade while their vibrato runs (Kxy)
  bool fade_out = false;          // the sustained parts fade to silence over the last bar
  int jump_to_order = -1;         // at the end, go on at this order (Bxx) instead of the next
};

// Builds a song section by section, carrying what still sounds from one to the next.
class Arranger {
 public:
  // The patterns of one section: 64 rows each; a shorter last one ends with a break.
  // Each section sets its speed; the tempo is the module's own, set once in its header.
  std::vector<Pattern> Arrange(const Section& section);

 private:
  bool first_ = true;
  bool pad_sounding_ = false;
  int pad_set_ = 0;  // which three pad channels hold the chord: 0 or 1
  int pad_level_ = 0;
  Chord pad_chord_{};
  std::array<int, 3> pad_voicing_{};
};

// Close-position voicing of a chord for the pad, its lowest note F3-E4, moving each voice
// as little as possible from `previous` (none: the root position).
std::array<int, 3> VoiceChord(const Chord& chord, const std::array<int, 3>* previous);

}  // namespace s3m
