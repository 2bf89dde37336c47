// The soundtrack: an A-minor tune at 132 beats a minute for a synth band of thirteen channels.
//
// The order list paces the show. Order 0 is the intro, 6 bars of eighth-note rows at
// speed 12 (10.9 s, the logo scene); order 1 the bridge, 4 bars (7.3 s, the mosaic and
// its hold); then verses, choruses, a breakdown, a build-up and an outro (80 s) for the
// rest of the show, fading out into the intro again when the song starts over.
#include "tools/s3m/song.h"

#include <exception>

#include "tools/s3m/instruments.h"
#include "tools/s3m/score.h"

namespace {

using s3m::Part;
using s3m::Section;

constexpr int Tempo = 132;

// Rows are eighth notes here, so that six bars fit one pattern.
const Section Intro = {
    .bars = 6,
    .rows_per_bar = 8,
    .speed = 12,
    .chords = "Am F C G Dm E",
    .kick = {"........|........|........|........|x.x.x.x.|x.x.x.xx", {0, 0, 0, 0, 35, 42}},
    .snare = {"........|........|........|........|..x...x.|..x.rrrr", {0, 0, 0, 0, 39, 52}},
    .hat = {"........|........|.x.x.x.x|.x.x.x.x|gxgxgxgx|gxgxgxgx", {0, 0, 20, 25, 32, 38}},
    .bass = {"........|........|........|........|1...4...|1.1.4.14", {0, 0, 0, 0, 44, 48}},
    .arp = {"........|........|13456543|13456543|13456543|13456543", {0, 0, 14, 18, 22, 26}},
    .pad_volume = {12, 16, 20, 24, 26, 28},
};

// The groove starts; the arpeggio carries the tune until the lead comes in.
const Section Bridge = {
    .chords = "Am F Dm E",
    .kick = {"x...x...x...x...|x...x...x...x...|x...x...x...x...|x...x...x...x.x.", {46}},
    .snare = {"....x.......x...|....x.......x...|....x.......x...|....x.......xgxx", {52}},
    .hat = {"..x...x...x...x...x...x...x...x...x...x...x...x...x...x...o...o.", {32}},
    .bass = {"1.4.1.4.1.4.3.4.", {48}},
    .arp = {"1345654313456543", {22}},
    .pad_volume = {21},
};

const char* const VerseTune =
    "A4:2 C5:2 E5:4 D5:2 C5:2 E5:4 | F5:6 E5:2 C5:4 A4:4 | G4:2 C5:2 E5:4 D5:2 E5:2 G5:4 |"
    "D5:6 B4:2 G4:4 r:4 |"
    "A4:2 C5:2 E5:4 D5:2 C5:2 A5:4 | A5:4 G5:2 F5:2 E5:4 C5:4 | D5:4 E5:2 F5:2 G5:4 B4:4 |"
    "G#4:4 B4:4 E5:6 r:2";

// The second verse answers the first four bars higher and climbs into the chorus.
const char* const SecondVerseTune =
    "A4:2 C5:2 E5:4 D5:2 C5:2 E5:4 | F5:6 E5:2 C5:4 A4:4 | G4:2 C5:2 E5:4 D5:2 E5:2 G5:4 |"
    "D5:6 B4:2 G4:4 r:4 |"
    "A5:2 G5:2 E5:4 C5:2 D5:2 E5:4 | F5:4 E5:2 D5:2 C5:4 A4:4 | B4:2 C5:2 D5:4 G5:4 F5:4 |"
    "E5:4 G#5:4 B5:8";

const char* const ChorusTune =
    "A5:6 G5:2 F5:4 C5:4 | D5:4 G5:4 B5:6 A5:2 | G5:6 E5:2 C5:4 E5:4 | A5:12 E5:4 |"
    "F5:6 E5:2 D5:4 A4:4 | B4:4 D5:4 G5:4 F5:4 | E5:6 D5:2 C5:4 G5:4 | B5:4 G#5:4 E5:6 r:2";

const Section Verse = {
    .bars = 8,
    .chords = "Am F C G | Am F G E",
    .kick = {"x...x...x...x...", {46}},
    .snare = {"....x.......x...", {52}},
    .hat = {"..x...x...x...x.", {30}},
    .bass = {"1.4.1.4.1.4.1.4.", {46}},
    .arp = {"1.3.4.3.5.4.3.4.", {16}},
    .lead = {VerseTune, {55}},
    .pad_volume = {18},
};

// The second verse: the first with busier hats, a fill into the chorus, the echo on.
const Section SecondVerse = [] {
  Section s = Verse;
  s.snare.text =
      "....x.......x...|....x.......x...|....x.......x...|....x.......x..g|"
      "....x.......x...|....x.......x...|....x.......x...|....x...x.x.rrrr";
  s.hat = {"g.x.g.x.g.x.g.x.", {32}};
  s.bass.text = "1.4.1.4.1.4.3.4.";
  s.arp.volume = {18};
  s.lead.text = SecondVerseTune;
  s.echo = true;
  return s;
}();

// Brighter: the relative major's chords, open hats on the off-beats, the full arpeggio.
const Section Chorus = {
    .bars = 8,
    .chords = "F G C Am | Dm G C E",
    .kick = {"x...x...x...x...", {48}},
    .snare = {"....x..g....x...|....x.......x..g", {55}},
    .hat = {"x.o.x.o.x.o.x.o.", {28}},
    .bass = {"1.4.1.4.1.4.1.4.", {48}},
    .arp = {"1345654313456543", {20}},
    .lead = {ChorusTune, {58}},
    .pad_volume = {20},
    .echo = true,
};

// The drums drop out; long notes over the pad.
const Section Breakdown = {
    .chords = "F G Em Am",
    .hat = {"..x...x...x...x.", {20}},
    .bass = {"1...............", {44}},
    .arp = {"1345654313456543", {24}},
    .lead = {"C5:12 A4:4 | B4:12 D5:4 | E5:8 G5:8 | A5:16", {53}},
    .pad_volume = {24},
    .echo = true,
};

// Snare from a single hit to a roll, everything rising into the last chorus.
const Section BuildUp = {
    .chords = "Dm Dm Esus4 E",
    .kick = {"x...x...x...x...", {42, 44, 46, 49}},
    .snare = {"........x.......|....x.......x...|x...x...x...x...|x.x.x.x.rrrrrrrr", {34, 42, 52, 64}},
    .hat = {"..x...x...x...x.", {22, 25, 30, 35}},
    .bass = {"1.1.1.1.1.1.1.1.", {44, 46, 48, 51}},
    .arp = {"1345654313456543", {18, 22, 26, 30}},
    .lead = {"A4:16 | A4:16 | B4:16 | G#4:8 B4:8", {40, 45, 50, 55}},
    .pad_volume = {21, 22, 26, 28},
};

// The first four bars of the verse once more, then everything fades over the last bar
// into the quiet start of the intro.
const Section Outro = {
    .chords = "Am F G Am",
    .kick = {"x...x...x...x...|x...x...x...x...|x...x...x...x...|................", {46}},
    .snare = {"....x.......x...|....x.......x...|................|................", {52}},
    .hat = {"..x...x...x...x.|..x...x...x...x.|..x...x...x...x.|................", {30}},
    .bass = {"1.4.1.4.1.4.1.4.|1.4.1.4.1.4.1.4.|1.4.1.4.1.4.1.4.|1...............", {46}},
    .arp = {"1345654313456543|1345654313456543|1345654313456543|1...............", {20}},
    .lead = {"A4:2 C5:2 E5:4 D5:2 C5:2 E5:4 | F5:6 E5:2 C5:8 | D5:6 B4:2 G4:8 | A4:16", {55}},
    .pad_volume = {21},
    .echo = true,
    .fade_out = true,
};

// Order by order; a section longer than four bars spans several orders.
const Section* const SongOrder[] = {&Intro,  &Bridge,    &Verse,   &SecondVerse, &Chorus,
                                    &Breakdown, &BuildUp, &Chorus, &Outro};

}  // namespace

namespace {

std::vector<uint8_t> WriteSoundtrack() {
  s3m::Module song;
  song.title = "lumbo";
  song.initial_speed = static_cast<uint8_t>(Intro.speed);
  song.initial_tempo = Tempo;
  song.master_volume = 60;
  song.channels.resize(s3m::BandChannels);
  const uint8_t pans[s3m::BandChannels] = {8, 8, 10, 7, 3, 7, 12, 3, 7, 12, 5, 8, 11};
  for (int ch = 0; ch < s3m::BandChannels; ++ch) song.channels[static_cast<size_t>(ch)].pan = pans[ch];
  // In the order of s3m::BandInstrument.
  song.instruments = {s3m::Kick(), s3m::Snare(), s3m::ClosedHat(), s3m::OpenHat(),
                      s3m::Bass(), s3m::Pad(),   s3m::Lead(),      s3m::Pluck()};

  s3m::Arranger arranger(Tempo);
  for (const Section* section : SongOrder) {
    for (s3m::Pattern& p : arranger.Arrange(*section)) {
      song.orders.push_back(static_cast<uint8_t>(song.patterns.size()));
      song.patterns.push_back(std::move(p));
    }
  }
  return s3m::WriteModule(song);
}

}  // namespace

// The score and the writer refuse what they cannot write by exception; it ends here.
Result<std::vector<uint8_t>> BuildSoundtrack() {
  try {
    return Success(WriteSoundtrack());
  } catch (const std::exception& e) {
    return Failure<std::vector<uint8_t>>(e.what());
  }
}
