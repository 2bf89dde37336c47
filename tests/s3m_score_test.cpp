// The soundtrack's notation and arranger: pitches, chords, step lines and melodies read
// as written, and a section turned into the cells a tracker would show.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tools/s3m/score.h"

namespace {

using namespace s3m;

// A pitch is octave times 12 plus the letter's semitone, shifted by one for a sharp or flat: C#5
// is 5 x 12 + 0 + 1 = 61, and Cb1 is 12 - 1 = 11, so a flat may cross into the octave below.
TEST(Score, PitchesCountSemitonesFromC0) {
  struct Case {
    const char* text;
    int pitch;
  };
  const Case cases[] = {{"C0", 0},   {"C4", 48}, {"A4", 57}, {"C#5", 61},
                        {"Bb3", 46}, {"E2", 28}, {"B7", 95}, {"Cb1", 11}};
  for (const Case& c : cases) EXPECT_EQ(ParsePitch(c.text), c.pitch) << c.text;
  // Cb0 would be -1 and C8 would be 96, one step outside each end of the range 0 to 95. The others
  // break the form of a capital letter A to G, an optional accidental and a single octave digit;
  // C44 shows that trailing characters are refused too.
  for (const char* bad : {"H4", "C8", "C", "C#", "Cb0", "c4", "C44", "", "A-4"}) {
    EXPECT_THROW(ParsePitch(bad), std::invalid_argument) << bad;
  }
  // The way back splits the number into octave and semitone: 57 / 12 is 4, remainder 9.
  EXPECT_EQ(NoteOfPitch(57), Note(4, 9));
  EXPECT_EQ(NoteOfPitch(95), Note(7, 11));
}

TEST(Score, ChordsAreATriadEach) {
  // A chord is a root from 0 to 11 and three offsets in semitones from that root. Minor differs
  // from major in the middle offset, 3 against 4, and sus4 puts 5 there. The bar line separates
  // chords but yields none of its own, so five names give five entries.
  std::vector<Chord> chords = ParseChords("Am F#m Bb | Esus4 C");
  ASSERT_EQ(chords.size(), 5u);
  EXPECT_EQ(chords[0], (Chord{9, {0, 3, 7}}));
  EXPECT_EQ(chords[1], (Chord{6, {0, 3, 7}}));
  EXPECT_EQ(chords[2], (Chord{10, {0, 4, 7}}));
  EXPECT_EQ(chords[3], (Chord{4, {0, 5, 7}}));
  EXPECT_EQ(chords[4], (Chord{0, {0, 4, 7}}));
  // A chord root has no octave, so Cb wraps round to 11 where the pitch Cb0 is refused for falling
  // below zero.
  EXPECT_EQ(ParseChords("Cb")[0].root, 11);
  for (const char* bad : {"Amaj7", "Hm", "A7", "am"}) EXPECT_THROW(ParseChords(bad), std::invalid_argument) << bad;
}

TEST(Score, StepLinesRepeatToFillTheSection) {
  // Spaces and bar lines are dropped before repeating. What remains is the five steps x...x, so 12
  // rows take two full rounds and the first two steps of a third.
  EXPECT_EQ(ExpandSteps("x.. | .x", 12), "x...xx...xx.");
  // A line longer than the section is cut at its length instead of being refused.
  EXPECT_EQ(ExpandSteps("x...x...", 4), "x...");
  // Empty lines, or lines with nothing but separators, become rests, which also keeps the repeat
  // from working on a length of zero.
  EXPECT_EQ(ExpandSteps("", 3), "...");
  EXPECT_EQ(ExpandSteps(" | ", 2), "..");
}

TEST(Score, MelodiesKeepTimeAndCheckTheirBars) {
  // Each note is pitch, colon, length in rows, with an optional volume after the @ sign; its start
  // row is the sum of the lengths before it. The second argument is the bar length: 2 + 2 + 4 = 8
  // rows stand before the bar line, as they must.
  std::vector<MelodyNote> m = ParseMelody("A4:2 C5:2@40 r:4|E5:8", 8);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].pitch, 57);
  EXPECT_EQ(m[0].row, 0);
  EXPECT_EQ(m[0].rows, 2);
  // -1 means the note names no volume of its own, which differs from an explicit volume of 0. In a
  // pitch, the same -1 marks a rest, which still takes up its rows.
  EXPECT_EQ(m[0].volume, -1);
  EXPECT_EQ(m[1].row, 2);
  EXPECT_EQ(m[1].volume, 40);
  EXPECT_EQ(m[2].pitch, -1);
  EXPECT_EQ(m[2].row, 4);
  EXPECT_EQ(m[3].row, 8);
  // The first case has good notes but puts its bar line after 2 rows of an 8-row bar. The rest
  // lack a length, have a zero or unreadable one, give a missing, excessive or malformed volume,
  // or name no pitch.
  for (const char* bad : {"A4:2 | C5:6", "A4", "A4:0", "A4:x", "A4:2@", "A4:2@65", "A4:2@4x", "Q4:2"}) {
    EXPECT_THROW(ParseMelody(bad, 8), std::invalid_argument) << bad;
  }
}

TEST(Score, PadChordsMoveAsLittleAsTheyCan) {
  Chord c{0, {0, 4, 7}}, am{9, {0, 3, 7}}, f{5, {0, 4, 7}}, g{7, {0, 4, 7}};
  // Without a previous voicing the chord is stacked from its root. With one, the inversion nearest
  // to it is taken: from 48 52 55 to A minor, 48 52 57 moves the voices 2 semitones in all,
  // whereas 45 48 52 would move them 10.
  std::array<int, 3> first = VoiceChord(c, nullptr);
  EXPECT_EQ(first, (std::array<int, 3>{48, 52, 55})) << "C4 E4 G4, root position";
  std::array<int, 3> next = VoiceChord(am, &first);
  EXPECT_EQ(next, (std::array<int, 3>{48, 52, 57})) << "G moves up to A, C and E stay";
  EXPECT_EQ(VoiceChord(f, &next), (std::array<int, 3>{48, 53, 57})) << "E moves up to F";
  // Every chord from every start stays in the pad's range, F3 at the bottom to E4.
  for (int root = 0; root < 12; ++root) {
    // Four different starting shapes matter because the choice depends on where the previous chord
    // lay; a drift out of range could show from one start and not from another.
    for (const Chord& from : {c, am, f, g}) {
      std::array<int, 3> previous = VoiceChord(from, nullptr);
      std::array<int, 3> v = VoiceChord(Chord{root, {0, 3, 7}}, &previous);
      EXPECT_GE(v[0], 41);
      EXPECT_LE(v[0], 52);
      EXPECT_LT(v[0], v[1]);
      EXPECT_LT(v[1], v[2]);
      EXPECT_LE(v[2] - v[0], 11) << "close position";
    }
  }
}

// Rows here count through the whole section, so row 64 is row 0 of the second pattern. A pattern
// row stores cells just as far as its last used channel; a channel beyond that reads as an empty
// cell. That cell is static because the function returns a reference.
const Cell& At(const std::vector<Pattern>& patterns, int row, int channel) {
  static const Cell empty;
  const Pattern& p = patterns.at(static_cast<size_t>(row / RowsPerPattern));
  const std::vector<Cell>& cells = p.rows[static_cast<size_t>(row % RowsPerPattern)];
  return static_cast<size_t>(channel) < cells.size() ? cells[static_cast<size_t>(channel)] : empty;
}

// Two bars of eight rows: short enough to need a break, long enough for every part.
Section Small() {
  // The section is 16 rows long. Eight-step drum lines repeat once per bar and the four-step hat
  // line twice. A volume list with one entry serves both bars, one with two gives each bar its
  // own. The melody's 2 + 2 + 8 + 4 rows fill the section exactly, and the empty arp text leaves
  // that part out.
  return Section{.bars = 2,
                 .rows_per_bar = 8,
                 .speed = 12,
                 .chords = "Am F",
                 .kick = {"x...X...", {40}},
                 .snare = {"..g...r.", {50}},
                 .hat = {".x.o", {20, 30}},
                 .bass = {"1.4-3...", {44}},
                 .arp = {"", {}},
                 .lead = {"A4:2 r:2 E5:8@60 C5:4", {50}},
                 .pad_volume = {20, 24},
                 .echo = true};
}

TEST(Score, DrumStepsBecomeHitsAtTheirLevels) {
  Arranger arranger;
  std::vector<Pattern> p = arranger.Arrange(Small());
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(At(p, 0, KickChannel).note, Note(4, 0));
  EXPECT_EQ(At(p, 0, KickChannel).instrument, KickInstrument);
  EXPECT_EQ(At(p, 0, KickChannel).volume, 40);
  EXPECT_EQ(At(p, 4, KickChannel).volume, 52) << "accent";
  EXPECT_EQ(At(p, 2, SnareChannel).volume, 25) << "ghost";
  EXPECT_EQ(At(p, 6, SnareChannel).effect, 'Q') << "roll";
  EXPECT_EQ(At(p, 6, SnareChannel).param, 0x03);
  EXPECT_EQ(At(p, 1, HatChannel).instrument, ClosedHatInstrument);
  EXPECT_EQ(At(p, 3, HatChannel).instrument, OpenHatInstrument);
  EXPECT_EQ(At(p, 9, HatChannel).volume, 30) << "the second bar's level";
  EXPECT_TRUE(At(p, 1, KickChannel).empty());
}

TEST(Score, RiffsFollowTheChords) {
  Arranger arranger;
  std::vector<Pattern> p = arranger.Arrange(Small());
  // A minor from E2 up: root A2, an octave up A3, silence, the fifth E3.
  EXPECT_EQ(At(p, 0, BassChannel).note, Note(2, 9));
  EXPECT_EQ(At(p, 2, BassChannel).note, Note(3, 9));
  EXPECT_EQ(At(p, 3, BassChannel).note, NoteCut);
  EXPECT_EQ(At(p, 4, BassChannel).note, Note(3, 4));
  EXPECT_EQ(At(p, 8, BassChannel).note, Note(2, 5)) << "F2 in the second bar";
  EXPECT_EQ(At(p, 12, BassChannel).note, Note(3, 0)) << "C3, the fifth of F";
  EXPECT_EQ(At(p, 0, BassChannel).instrument, BassInstrument);
}

TEST(Score, TheMelodyItsVibratoAndItsEcho) {
  Arranger arranger;
  std::vector<Pattern> p = arranger.Arrange(Small());
  EXPECT_EQ(At(p, 0, LeadChannel).note, Note(4, 9));
  EXPECT_EQ(At(p, 0, LeadChannel).volume, 50);
  EXPECT_EQ(At(p, 2, LeadChannel).note, NoteCut) << "a rest";
  EXPECT_EQ(At(p, 4, LeadChannel).note, Note(5, 4));
  EXPECT_EQ(At(p, 4, LeadChannel).volume, 60);
  for (int r = 4; r < 8; ++r) EXPECT_EQ(At(p, r, LeadChannel).effect, 0) << "settling " << r;
  for (int r = 8; r < 12; ++r) EXPECT_EQ(At(p, r, LeadChannel).effect, 'H') << "vibrato " << r;
  EXPECT_EQ(At(p, 13, LeadChannel).effect, 0) << "a short note sings plain";
  // The echo: two rows and three ticks later (SD3), softer; rests echo too.
  EXPECT_EQ(At(p, 2, EchoChannel).note, Note(4, 9));
  EXPECT_EQ(At(p, 2, EchoChannel).volume, 50 * 45 / 100);
  EXPECT_EQ(At(p, 4, EchoChannel).note, NoteCut);
  EXPECT_EQ(At(p, 6, EchoChannel).volume, 60 * 45 / 100);
  EXPECT_EQ(At(p, 14, EchoChannel).note, Note(5, 0));
  for (int r : {2, 4, 6, 14}) {
    EXPECT_EQ(At(p, r, EchoChannel).effect, 'S') << r;
    EXPECT_EQ(At(p, r, EchoChannel).param, 0xD3) << r;
  }
  EXPECT_TRUE(At(p, 3, EchoChannel).empty());
}

// Hats on the off-eighths come late by the swing (SDx); a break's digits start the
// drum into its sample (Oxx, 512 samples a step).
TEST(Score, SwungHatsAndAnOffsetBreak) {
  Section s = Small();
  s.hat = {"x.x.x.xx", {30}};
  s.hat_swing = 4;
  s.snare = {"..2...9.", {50}};
  Arranger arranger;
  std::vector<Pattern> p = arranger.Arrange(s);
  for (int r : {2, 6, 10, 14}) {
    EXPECT_EQ(At(p, r, HatChannel).effect, 'S') << r;
    EXPECT_EQ(At(p, r, HatChannel).param, 0xD4) << r;
  }
  for (int r : {0, 4, 7, 8, 12, 15}) EXPECT_EQ(At(p, r, HatChannel).effect, 0) << "on the beat or a 16th: straight " << r;
  EXPECT_EQ(At(p, 2, SnareChannel).instrument, SnareInstrument);
  EXPECT_EQ(At(p, 2, SnareChannel).effect, 'O');
  EXPECT_EQ(At(p, 2, SnareChannel).param, 0x04);
  EXPECT_EQ(At(p, 6, SnareChannel).param, 0x12);
  EXPECT_EQ(At(p, 6, SnareChannel).volume, 50);
}

// The period tricks: a slide into a note glides on the sounding one (G, no new attack),
// a fading long note runs Kxy after its first vibrato row, crashes fall on the bars
// asked for, and the chip arpeggiates each bar's chord while it sounds.
TEST(Score, SlidesFadesCrashesAndTheChipArpeggio) {
  Section s = Small();
  s.lead.text = "A4:2 ~C5:10 E5:4";
  s.lead_fades = true;
  s.crash_bars = {1};
  s.crash_volume = 33;
  s.chip = {"1...-...|1.......", {20}};
  s.clap = {"....x...", {30}};
  Arranger arranger;
  std::vector<Pattern> p = arranger.Arrange(s);
  EXPECT_EQ(At(p, 2, LeadChannel).note, Note(5, 0));
  EXPECT_EQ(At(p, 2, LeadChannel).instrument, 0) << "a slide strikes no new note";
  EXPECT_EQ(At(p, 2, LeadChannel).effect, 'G');
  EXPECT_NE(At(p, 2, LeadChannel).param, 0);
  EXPECT_EQ(At(p, 5, LeadChannel).effect, 'G');
  EXPECT_EQ(At(p, 5, LeadChannel).param, 0) << "the slide goes on at its speed";
  EXPECT_EQ(At(p, 6, LeadChannel).effect, 'H') << "then the vibrato starts";
  for (int r = 7; r < 12; ++r) EXPECT_EQ(At(p, r, LeadChannel).effect, 'K') << "and fades " << r;
  EXPECT_EQ(At(p, 12, LeadChannel).instrument, LeadInstrument);
  EXPECT_EQ(At(p, 0, CrashChannel).instrument, 0) << "no crash on the first bar";
  EXPECT_EQ(At(p, 8, CrashChannel).instrument, CrashInstrument);
  EXPECT_EQ(At(p, 8, CrashChannel).volume, 33);
  EXPECT_EQ(At(p, 4, ClapChannel).instrument, ClapInstrument);
  struct ChipRow {
    int row;
    char effect;
    uint8_t param;
  } chip[] = {{0, 'J', 0x37}, {3, 'J', 0x37}, {4, 0, 0}, {7, 0, 0}, {8, 'J', 0x47}, {15, 'J', 0x47}};
  for (const ChipRow& c : chip) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(At(p, c.row, ChipChannel).effect, c.effect) << "A minor then F major";
    EXPECT_EQ(At(p, c.row, ChipChannel).param, c.param);
  }
  EXPECT_EQ(At(p, 8, ChipChannel).note, Note(5, 5)) << "F4... the root at or above A4: F5";
}

// A counter-melody takes the echo's channel; a section can end by jumping to an order.
TEST(Score, ACounterMelodyAndAJumpAtTheEnd) {
  Section s = Small();
  s.echo = false;
  s.counter = {"C5:8 A4:8", {30}};
  s.jump_to_order = 2;
  Arranger arranger;
  std::vector<Pattern> p = arranger.Arrange(s);
  EXPECT_EQ(At(p, 0, EchoChannel).note, Note(5, 0));
  EXPECT_EQ(At(p, 0, EchoChannel).volume, 30);
  EXPECT_EQ(At(p, 3, EchoChannel).note, NoNote) << "no echo of the lead";
  EXPECT_EQ(At(p, 8, EchoChannel).note, Note(4, 9));
  EXPECT_EQ(At(p, 15, KickChannel).effect, 'B');
  EXPECT_EQ(At(p, 15, KickChannel).param, 2);
}

TEST(Score, ThePadCrossfadesAtAChordChange) {
  Arranger arranger;
  std::vector<Pattern> p = arranger.Arrange(Small());
  // A minor (A3 C4 E4) on the first set of pad voices, F on the second, reached by
  // moving E4 to F4 (A3 C4 F4); the first set fades meanwhile.
  EXPECT_EQ(At(p, 0, Pad1Channel).note, Note(3, 9));
  EXPECT_EQ(At(p, 0, Pad2Channel).note, Note(4, 0));
  EXPECT_EQ(At(p, 0, Pad3Channel).note, Note(4, 4));
  EXPECT_EQ(At(p, 0, Pad1Channel).volume, 20);
  EXPECT_EQ(At(p, 8, Pad4Channel).note, Note(3, 9));
  EXPECT_EQ(At(p, 8, Pad5Channel).note, Note(4, 0));
  EXPECT_EQ(At(p, 8, Pad6Channel).note, Note(4, 5));
  EXPECT_EQ(At(p, 8, Pad4Channel).volume, 24);
  // It slides down a step a tick (D01: 33 ticks at speed 12 take its 20 to silence).
  for (int r = 8; r < 11; ++r) {
    for (int ch : {Pad1Channel, Pad2Channel, Pad3Channel}) {
      EXPECT_EQ(At(p, r, ch).effect, 'D') << r;
      EXPECT_EQ(At(p, r, ch).param, 0x01) << r;
      EXPECT_EQ(At(p, r, ch).volume, NoVolume) << r;
    }
  }
  EXPECT_EQ(At(p, 11, Pad1Channel).note, NoteCut);
  EXPECT_EQ(At(p, 11, Pad3Channel).note, NoteCut);
}

TEST(Score, AHeldChordIsNotStruckAgain) {
  Arranger arranger;
  Section s = Small();
  s.chords = "Am Am";
  std::vector<Pattern> p = arranger.Arrange(s);
  EXPECT_EQ(At(p, 8, Pad1Channel).note, NoNote);
  EXPECT_EQ(At(p, 8, Pad1Channel).volume, 24) << "only the level changes";
  EXPECT_EQ(At(p, 8, Pad4Channel).note, NoNote);
  // Nor at the start of the next section on the same chord.
  s.chords = "Am F";
  std::vector<Pattern> q = arranger.Arrange(s);
  EXPECT_EQ(At(q, 0, Pad1Channel).note, NoNote);
  EXPECT_EQ(At(q, 0, Pad1Channel).volume, 20);
}

TEST(Score, EachSectionSetsItsSpeedAndCutsWhatItLeavesOut) {
  Arranger arranger;
  std::vector<Pattern> p = arranger.Arrange(Small());
  EXPECT_EQ(At(p, 0, KickChannel).effect, 'A');
  EXPECT_EQ(At(p, 0, KickChannel).param, 12);
  EXPECT_EQ(At(p, 0, EchoChannel).effect, 0) << "the tempo is the module's, in its header";
  EXPECT_EQ(At(p, 15, KickChannel).effect, 'C') << "16 rows: a break ends the pattern";
  // Nothing sounds before the first section: nothing to cut.
  for (int ch : {HatChannel, SnareChannel, ArpChannel, Pad4Channel, Pad5Channel, Pad6Channel, EchoChannel,
                 ChipChannel, CrashChannel, ClapChannel}) {
    EXPECT_TRUE(At(p, 0, ch).empty()) << ch;
  }
  // A later section sets its speed again, and cuts only the parts it leaves out.
  Section later = Small();
  later.speed = 6;
  later.rows_per_bar = 32;
  later.lead = {"", {}};
  later.echo = false;
  std::vector<Pattern> q = arranger.Arrange(later);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(At(q, 0, KickChannel).param, 6);
  EXPECT_EQ(At(q, 0, EchoChannel).effect, 0);
  EXPECT_EQ(At(q, 63, KickChannel).effect, 0) << "a full pattern needs no break";
  EXPECT_EQ(At(q, 0, LeadChannel).note, NoteCut);
  EXPECT_EQ(At(q, 0, EchoChannel).note, NoteCut);
  EXPECT_EQ(At(q, 0, HatChannel).note, NoNote) << "drums stop by themselves";
}

TEST(Score, LongSectionsSpanPatterns) {
  Arranger arranger;
  Section s = Small();
  s.bars = 9;
  s.rows_per_bar = 16;
  s.chords = "Am F C G Am F G E Am";
  s.lead = {"A4:16 | C5:16 | E5:16 | D5:16 | A4:16 | C5:16 | E5:16 | D5:16 | A5:16", {50}};
  std::vector<Pattern> p = arranger.Arrange(s);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(At(p, 64, LeadChannel).note, Note(4, 9)) << "bar 5 opens the second pattern";
  EXPECT_EQ(At(p, 143, KickChannel).effect, 'C') << "the last pattern has 16 rows";
}

TEST(Score, TheFadeOutTakesTheLastBarToSilence) {
  Arranger arranger;
  Section s = Small();
  s.fade_out = true;
  std::vector<Pattern> p = arranger.Arrange(s);
  // The lead's C5 from row 12 at 50: 50 x 5/8 ... down to 0 on the last row.
  EXPECT_EQ(At(p, 12, LeadChannel).volume, 19);
  EXPECT_EQ(At(p, 15, LeadChannel).volume, 0);
  for (int r = 9; r < 16; ++r) EXPECT_LE(At(p, r, Pad4Channel).volume, At(p, r - 1, Pad4Channel).volume) << r;
  EXPECT_EQ(At(p, 15, Pad4Channel).volume, 0);
  EXPECT_EQ(At(p, 15, BassChannel).volume, 0);
  EXPECT_EQ(At(p, 7, BassChannel).volume, NoVolume) << "the first bar is untouched";
}

TEST(Score, RefusesWhatItCannotPlay) {
  struct Case {
    const char* what;
    void (*spoil)(Section&);
  };
  const Case cases[] = {
      {"three chords for two bars", [](Section& s) { s.chords = "Am F C"; }},
      {"melody past the end", [](Section& s) { s.lead.text = "A4:16 C5:2"; }},
      {"unknown drum step", [](Section& s) { s.kick.text = "x.y."; }},
      {"open hat on the kick", [](Section& s) { s.kick.text = "o..."; }},
      {"roll on the hat", [](Section& s) { s.hat.text = "r..."; }},
      {"offset step 0", [](Section& s) { s.kick.text = "0..."; }},
      {"a swing of a whole row", [](Section& s) { s.hat_swing = 12; }},
      {"riff step 0", [](Section& s) { s.bass.text = "0..."; }},
      {"volume 65", [](Section& s) { s.kick.volume = {65}; }},
      {"a part with no volume", [](Section& s) { s.kick.volume = {}; }},
      {"speed 0", [](Section& s) { s.speed = 0; }},
      {"an echo and a counter-melody", [](Section& s) { s.counter.text = "C5:16"; }},
      {"a slide into the first note", [](Section& s) { s.lead.text = "~A4:16"; }},
      {"a rest that slides", [](Section& s) { s.lead.text = "A4:8 ~r:8"; }},
      {"a crash past the last bar", [](Section& s) { s.crash_bars = {2}; }},
  };
  for (const Case& c : cases) {
    Section s = Small();
    c.spoil(s);
    Arranger arranger;
    EXPECT_THROW(arranger.Arrange(s), std::invalid_argument) << c.what;
  }
}

}  // namespace
