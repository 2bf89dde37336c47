#include "tools/s3m/score.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace s3m {
namespace {

void Fail(const std::string& why) { throw std::invalid_argument("score: " + why); }

// Words split at blanks; a '|' is a word of its own even where it touches another.
std::vector<std::string> Words(std::string_view text) {
  std::string spaced;
  for (char c : text) {
    if (c == '|') {
      spaced += " | ";
    } else {
      spaced += c;
    }
  }
  std::istringstream in{spaced};
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Only capitals name notes, which keeps a lower-case 'b' free to mean a flat.
int PitchClass(char letter) {
  switch (letter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: Fail(std::string("not a note name: ") + letter);
  }
  return 0;
}

// A letter and an optional accidental; returns the characters used.
size_t ParseRoot(std::string_view text, int& pitch_class) {
  if (text.empty()) Fail("empty note");
  pitch_class = PitchClass(text[0]);
  if (text.size() > 1 && (text[1] == '#' || text[1] == 'b')) {
    // The result may leave 0-11: "Cb" gives -1 and "B#" gives 12. Callers either wrap it or add
    // the octave and check the range.
    pitch_class += text[1] == '#' ? 1 : -1;
    return 2;
  }
  return 1;
}

int Volume(const Part& part, int bar) {
  if (part.volume.empty()) Fail("a part without a volume");
  // The list wraps by bar: with {48, 40}, bar 3 takes entry 3 % 2 = 1, which is 40.
  int v = part.volume[static_cast<size_t>(bar) % part.volume.size()];
  if (v < 0 || v > 64) Fail("volume outside 0-64");
  return v;
}

// The lowest pitch of a pitch class at or above `floor`.
int AtOrAbove(int pitch_class, int floor) { return floor + ((pitch_class - floor) % 12 + 12) % 12; }

constexpr int BassFloor = 28;  // E2: bass roots lie E2 to D#3
constexpr int ArpFloor = 45;   // A3
constexpr int PadFloor = 41;   // F3
constexpr uint8_t DrumNote = Note(4, 0);
constexpr int EchoDelayRows = 2;    // and a half, by the note delay:
constexpr uint8_t EchoDelay = 0xD3;  // SD3, three ticks late: the echo off the grid
constexpr int PadFadeRows = 3;    // about the pad's attack
constexpr int VibratoAfterRows = 4;
constexpr int VibratoMinimumRows = 8;
constexpr uint8_t Vibrato = 0x43;      // speed 4, depth 3: about a fifth of a semitone
constexpr uint8_t VibratoFade = 0x01;  // Kxy: the vibrato on, the volume down 1 a tick
constexpr uint8_t Slide = 0x03;        // tone portamento: a sixth in about a row and a half round A5
constexpr int SlideRows = 4;
constexpr int ChipFloor = 57;   // A4
constexpr uint8_t Roll = 0x03;  // retrigger every 3 ticks: 32nd notes at speed 6
constexpr int OffsetStep = 2;   // Oxx counts 256 samples; a break's step is 512

// Clamping lets callers add an accent freely: a hit at 60 with 12 added plays at 64.
Cell Hit(int instrument, int volume) {
  return {.note = DrumNote,
          .instrument = static_cast<uint8_t>(instrument),
          .volume = static_cast<uint8_t>(std::clamp(volume, 0, 64))};
}

Cell Play(int pitch, int instrument, int volume) {
  return {.note = NoteOfPitch(pitch),
          .instrument = static_cast<uint8_t>(instrument),
          .volume = static_cast<uint8_t>(std::clamp(volume, 0, 64))};
}

}  // namespace

// Exactly one octave digit must follow the root. "A4" is 4 * 12 + 9 = 57, and "Cb4" is 47, the
// same pitch as "B3"; "Cb0" and "B#7" fall outside 0-95 and throw.
int ParsePitch(std::string_view text) {
  int pitch_class = 0;
  size_t used = ParseRoot(text, pitch_class);
  if (text.size() != used + 1 || text[used] < '0' || text[used] > '7') Fail("bad pitch: " + std::string(text));
  int pitch = (text[used] - '0') * 12 + pitch_class;
  if (pitch < 0 || pitch > 95) Fail("pitch out of range: " + std::string(text));
  return pitch;
}

// Pitch 57 splits into octave 4 and semitone 9, stored as 0x49.
uint8_t NoteOfPitch(int pitch) {
  if (pitch < 0 || pitch > 95) Fail("pitch out of range");
  return Note(pitch / 12, pitch % 12);
}

std::vector<Chord> ParseChords(std::string_view text) {
  std::vector<Chord> chords;
  for (const std::string& word : Words(text)) {
    if (word == "|") continue;
    Chord c;
    size_t used = ParseRoot(word, c.root);
    // Brings "Cb" from -1 to 11 and "B#" from 12 to 0, so equal chords spelled differently also
    // compare equal.
    c.root = (c.root + 12) % 12;
    std::string quality = word.substr(used);
    if (quality.empty()) {
      c.intervals = {0, 4, 7};
    } else if (quality == "m") {
      c.intervals = {0, 3, 7};
    } else if (quality == "sus4") {
      c.intervals = {0, 5, 7};
    } else {
      Fail("unknown chord: " + word);
    }
    chords.push_back(c);
  }
  return chords;
}

std::string ExpandSteps(std::string_view text, int rows) {
  std::string steps;
  for (char c : text) {
    if (c != ' ' && c != '|') steps += c;
  }
  // Without this case the loop below would append nothing forever.
  if (steps.empty()) return std::string(static_cast<size_t>(rows), '.');
  std::string out;
  while (static_cast<int>(out.size()) < rows) out += steps;
  // The last repetition is cut where the section ends, so a line's length need not divide the row
  // count.
  out.resize(static_cast<size_t>(rows));
  return out;
}

// Notes are placed end to end: each starts at the sum of the lengths before it. A '|' only checks
// that this sum is a multiple of the bar, so a last bar without one may be short.
std::vector<MelodyNote> ParseMelody(std::string_view text, int rows_per_bar) {
  std::vector<MelodyNote> notes;
  int row = 0;
  for (const std::string& word : Words(text)) {
    if (word == "|") {
      if (row % rows_per_bar != 0) Fail("bar not full before '|' at row " + std::to_string(row));
      continue;
    }
    size_t colon = word.find(':');
    if (colon == std::string::npos) Fail("note without a length: " + word);
    size_t at = word.find('@', colon);
    bool slide = word[0] == '~';
    std::string pitch = word.substr(slide ? 1 : 0, colon - (slide ? 1 : 0));
    // In "~A4:2@40" the colon is at 3 and the '@' at 5, so the pitch is "A4" and the length is the
    // 5 - 3 - 1 = 1 character between them.
    std::string length = word.substr(colon + 1, at == std::string::npos ? std::string::npos : at - colon - 1);
    MelodyNote n{pitch == "r" ? -1 : ParsePitch(pitch), row, std::atoi(length.c_str()), -1, slide};
    if (slide && n.pitch < 0) Fail("a rest cannot slide: " + word);
    // atoi stops at the first non-digit, so "4x" would read as 4; the character test catches that.
    // An empty length reads as 0 and fails the first test.
    if (n.rows <= 0 || length.find_first_not_of("0123456789") != std::string::npos) Fail("bad length: " + word);
    if (at != std::string::npos) {
      std::string volume = word.substr(at + 1);
      n.volume = std::atoi(volume.c_str());
      // An empty volume needs its own test, because atoi turns it into 0, which is a valid volume.
      if (volume.empty() || volume.find_first_not_of("0123456789") != std::string::npos || n.volume > 64) {
        Fail("bad volume: " + word);
      }
    }
    notes.push_back(n);
    row += n.rows;
  }
  return notes;
}

// Tries each chord tone as the lowest voice, stacks the other two within the octave above it, and
// keeps the cheapest result. After C major at {48, 52, 55}, F major can be {41, 45, 48} at cost
// 21, {45, 48, 53} at 9 or {48, 53, 57} at 3, so the last wins.
std::array<int, 3> VoiceChord(const Chord& chord, const std::array<int, 3>* previous) {
  std::array<int, 3> best{};
  int best_cost = -1;
  for (int lowest = 0; lowest < 3; ++lowest) {
    std::array<int, 3> v;
    v[0] = AtOrAbove((chord.root + chord.intervals[static_cast<size_t>(lowest)]) % 12, PadFloor);
    for (int k = 1; k < 3; ++k) {
      int tone = (chord.root + chord.intervals[static_cast<size_t>((lowest + k) % 3)]) % 12;
      v[static_cast<size_t>(k)] = AtOrAbove(tone, v[0] + 1);
    }
    std::sort(v.begin(), v.end());
    int cost = 0;
    if (previous) {
      for (size_t i = 0; i < 3; ++i) cost += std::abs(v[i] - (*previous)[i]);
    } else {
      cost = lowest;  // the root position first
    }
    // A negative best cost means nothing has been chosen yet. On a tie the earlier inversion
    // stays.
    if (best_cost < 0 || cost < best_cost) {
      best = v;
      best_cost = cost;
    }
  }
  return best;
}

std::vector<Pattern> Arranger::Arrange(const Section& s) {
  const int rows = s.bars * s.rows_per_bar;
  std::vector<Chord> chords = ParseChords(s.chords);
  if (static_cast<int>(chords.size()) != s.bars) Fail("one chord a bar");
  if (s.speed < 1 || s.speed > 31) Fail("speed outside 1-31");
  if (s.hat_swing < 0 || s.hat_swing >= s.speed) Fail("a swing of a row or more");
  std::vector<std::array<Cell, BandChannels>> grid(static_cast<size_t>(rows));
  auto cell = [&](int row, int channel) -> Cell& {
    return grid[static_cast<size_t>(row)][static_cast<size_t>(channel)];
  };
  std::array<bool, BandChannels> plays{};

  auto drums = [&](const Part& part, int channel, int instrument) {
    std::string steps = ExpandSteps(part.text, rows);
    plays[static_cast<size_t>(channel)] = !part.text.empty();
    for (int r = 0; r < rows; ++r) {
      int v = Volume(part, r / s.rows_per_bar);
      Cell& c = cell(r, channel);
      switch (steps[static_cast<size_t>(r)]) {
        case '.': break;
        case 'x': c = Hit(instrument, v); break;
        case 'X': c = Hit(instrument, v + 12); break;
        case 'g': c = Hit(instrument, v / 2); break;
        case 'o':
          if (channel != HatChannel) Fail("open hat outside the hat line");
          c = Hit(OpenHatInstrument, v);
          break;
        case 'r':
          if (channel != SnareChannel) Fail("roll outside the snare line");
          c = Hit(instrument, v);
          c.effect = 'Q';
          c.param = Roll;
          break;
        default: {
          char step = steps[static_cast<size_t>(r)];
          if (step < '1' || step > '9') Fail(std::string("unknown drum step: ") + step);
          c = Hit(instrument, v);
          c.effect = 'O';
          c.param = static_cast<uint8_t>((step - '0') * OffsetStep);
        }
      }
      // The hats swing: those on the off-eighths come a few ticks late.
      if (channel == HatChannel && s.hat_swing > 0 && r % 4 == 2 && c.note != NoNote) {
        c.effect = 'S';
        c.param = static_cast<uint8_t>(0xD0 | s.hat_swing);
      }
    }
  };
  drums(s.kick, KickChannel, KickInstrument);
  drums(s.snare, SnareChannel, SnareInstrument);
  drums(s.hat, HatChannel, ClosedHatInstrument);
  drums(s.clap, ClapChannel, ClapInstrument);
  plays[CrashChannel] = !s.crash_bars.empty();
  for (int bar : s.crash_bars) {
    if (bar < 0 || bar >= s.bars) Fail("a crash outside its section");
    cell(bar * s.rows_per_bar, CrashChannel) = Hit(CrashInstrument, s.crash_volume);
  }

  auto riff = [&](const Part& part, int channel, int instrument, int floor) {
    std::string steps = ExpandSteps(part.text, rows);
    plays[static_cast<size_t>(channel)] = !part.text.empty();
    for (int r = 0; r < rows; ++r) {
      char step = steps[static_cast<size_t>(r)];
      int bar = r / s.rows_per_bar;
      const Chord& chord = chords[static_cast<size_t>(bar)];
      if (step == '.') continue;
      if (step == '-') {
        cell(r, channel).note = NoteCut;
        continue;
      }
      if (step < '1' || step > '9') Fail(std::string("unknown riff step: ") + step);
      int k = step - '1';
      int pitch = AtOrAbove(chord.root, floor) + chord.intervals[static_cast<size_t>(k % 3)] + 12 * (k / 3);
      cell(r, channel) = Play(pitch, instrument, Volume(part, bar));
    }
  };
  riff(s.bass, BassChannel, BassInstrument, BassFloor);
  riff(s.arp, ArpChannel, PluckInstrument, ArpFloor);
  riff(s.chip, ChipChannel, ChipInstrument, ChipFloor);
  // The chip plays its chord as a tracker's arpeggio: note, third, fifth on every tick.
  for (int r = 0, sounding = 0; r < rows; ++r) {
    Cell& c = cell(r, ChipChannel);
    if (c.note == NoteCut)
      sounding = 0;
    else if (c.note != NoNote)
      sounding = 1;
    if (!sounding) continue;
    const Chord& chord = chords[static_cast<size_t>(r / s.rows_per_bar)];
    c.effect = 'J';
    c.param = static_cast<uint8_t>(chord.intervals[1] << 4 | chord.intervals[2]);
  }

  if (s.echo && !s.counter.text.empty()) Fail("the echo channel holds the echo or a counter-melody");
  plays[LeadChannel] = !s.lead.text.empty();
  plays[EchoChannel] = s.echo || !s.counter.text.empty();
  // A melody on its channel: long notes sing with vibrato once settled, slides glide in.
  auto melody = [&](const Part& part, int channel, bool fades, bool echo) {
    for (const MelodyNote& n : ParseMelody(part.text, s.rows_per_bar)) {
      if (n.row + n.rows > rows) Fail("melody longer than its section");
      int v = n.volume >= 0 ? n.volume : Volume(part, n.row / s.rows_per_bar);
      Cell note = n.pitch < 0 ? Cell{.note = NoteCut} : Play(n.pitch, LeadInstrument, v);
      Cell& first = cell(n.row, channel);
      first = note;
      if (n.slide) {
        if (n.row == 0) Fail("a slide needs a note before it in its section");
        for (int r = n.row; r < n.row + std::min(n.rows, SlideRows); ++r) {
          cell(r, channel).effect = 'G';
          cell(r, channel).param = r == n.row ? Slide : 0;
        }
        first.instrument = 0;  // glide on the sounding note, not a new attack
      }
      if (n.pitch >= 0 && n.rows >= VibratoMinimumRows) {
        for (int r = n.row + VibratoAfterRows; r < n.row + n.rows; ++r) {
          bool fade = fades && r > n.row + VibratoAfterRows;
          cell(r, channel).effect = fade ? 'K' : 'H';
          cell(r, channel).param = fade ? VibratoFade : Vibrato;
        }
      }
      if (echo && n.row + EchoDelayRows < rows) {
        if (n.pitch >= 0) note.volume = static_cast<uint8_t>(v * 45 / 100);
        note.effect = 'S';
        note.param = EchoDelay;
        cell(n.row + EchoDelayRows, EchoChannel) = note;
      }
    }
  };
  if (plays[LeadChannel]) melody(s.lead, LeadChannel, s.lead_fades, s.echo);
  if (!s.counter.text.empty()) melody(s.counter, EchoChannel, false, false);

  for (int ch = Pad1Channel; ch <= Pad6Channel; ++ch) plays[static_cast<size_t>(ch)] = !s.pad_volume.empty();
  if (!s.pad_volume.empty()) {
    for (int bar = 0; bar < s.bars; ++bar) {
      const Chord& chord = chords[static_cast<size_t>(bar)];
      int v = s.pad_volume[static_cast<size_t>(bar) % s.pad_volume.size()];
      int r = bar * s.rows_per_bar;
      // A held chord is not struck again; only its level follows the bar's volume.
      if (pad_sounding_ && chord == pad_chord_) {
        if (v != pad_level_) {
          for (int i = 0; i < 3; ++i) cell(r, Pad1Channel + 3 * pad_set_ + i).volume = static_cast<uint8_t>(v);
        }
        pad_level_ = v;
        continue;
      }
      if (pad_sounding_) {
        // The old chord slides down (D0x) over the new one's attack, then stops: all but
        // the first tick of each row take the slide.
        int old = Pad1Channel + 3 * pad_set_;
        int slide_ticks = PadFadeRows * (s.speed - 1);
        int step = std::clamp((pad_level_ * 3 / 4 + slide_ticks - 1) / std::max(slide_ticks, 1), 1, 15);
        for (int k = 0; k <= PadFadeRows && r + k < rows; ++k) {
          for (int i = 0; i < 3; ++i) {
            Cell& c = cell(r + k, old + i);
            if (k == PadFadeRows) {
              c.note = NoteCut;
            } else {
              c.effect = 'D';
              c.param = static_cast<uint8_t>(step);
            }
          }
        }
        pad_set_ = 1 - pad_set_;
      }
      bool voiced = pad_voicing_[0] != 0;
      pad_voicing_ = VoiceChord(chord, voiced ? &pad_voicing_ : nullptr);
      for (int i = 0; i < 3; ++i) {
        cell(r, Pad1Channel + 3 * pad_set_ + i) = Play(pad_voicing_[static_cast<size_t>(i)], PadInstrument, v);
      }
      pad_chord_ = chord;
      pad_sounding_ = true;
      pad_level_ = v;
    }
  } else {
    pad_sounding_ = false;
  }

  // Whatever this section does not play must not ring on from the last one: the looped
  // voices would hold their last note for the whole section. At the start nothing
  // sounds, and the song never comes back to its first section.
  for (int ch = 0; ch < BandChannels; ++ch) {
    bool drum = ch == KickChannel || ch == SnareChannel || ch == HatChannel || ch == CrashChannel || ch == ClapChannel;
    Cell& c = cell(0, ch);
    if (!first_ && !plays[static_cast<size_t>(ch)] && !drum && c.note == NoNote) c.note = NoteCut;
  }

  if (s.fade_out) {
    const int fade_from = rows - s.rows_per_bar;
    for (int ch : {BassChannel, Pad1Channel, Pad2Channel, Pad3Channel, Pad4Channel, Pad5Channel, Pad6Channel,
                   ArpChannel, LeadChannel, EchoChannel}) {
      int level = 0;
      for (int r = 0; r < rows; ++r) {
        Cell& c = cell(r, ch);
        if (c.note == NoteCut) level = 0;
        if (c.volume != NoVolume) level = c.volume;
        if (r >= fade_from && level > 0) {
          double left = 1.0 - static_cast<double>(r - fade_from + 1) / s.rows_per_bar;
          c.volume = static_cast<uint8_t>(std::lround(level * left));
        }
      }
    }
  }

  // Speed and jumps on the kick's effect column (the kick uses none but a break's offsets).
  auto control = [&](int row, int channel, char effect, int param) {
    Cell& c = cell(row, channel);
    if (c.effect != 0) Fail("two effects in one cell");
    c.effect = effect;
    c.param = static_cast<uint8_t>(param);
  };
  control(0, KickChannel, 'A', s.speed);
  if (s.jump_to_order >= 0) {
    control(rows - 1, KickChannel, 'B', s.jump_to_order);
  } else if (rows % RowsPerPattern != 0) {
    control(rows - 1, KickChannel, 'C', 0);
  }
  first_ = false;

  std::vector<Pattern> patterns;
  for (int start = 0; start < rows; start += RowsPerPattern) {
    Pattern p;
    for (int r = start; r < std::min(rows, start + RowsPerPattern); ++r) {
      for (int ch = 0; ch < BandChannels; ++ch) {
        if (!cell(r, ch).empty()) p.at(r - start, ch) = cell(r, ch);
      }
    }
    patterns.push_back(p);
  }
  return patterns;
}

}  // namespace s3m
