// The soundtrack: an A-minor tune at 132 beats a minute for a synth band of sixteen
// channels, tracked as a 1995 trance-pop S3M: crashes on the section downbeats, claps,
// slides and a fading vibrato on the lead, its echo a few ticks off the grid (SDx) on the
// other side, swung hats (SDx), pad chords sliding out (Dxy), an offset break (Oxx)
// into the loop, a chip arpeggio (Jxy) and a counter-melody that lift the last chorus,
// hard-panned arpeggios, gritty 11 kHz drums, the chorus played twice from the same
// patterns, and messages in the empty sample slots.
//
// The order list paces the show. Order 0 is the intro, 6 bars of eighth-note rows at
// speed 12 (10.9 s, the logo scene); order 1 the bridge, 4 bars (7.3 s, the mosaic and
// its hold); then verses, choruses, a breakdown, a build-up, the last chorus and an outro
// (94.5 s) for the rest of the show. The outro ends by jumping back to the first verse, so
// the groove goes on for as long as the text is read; the quiet intro is heard once.
#include "tools/s3m/song.h"

#include <algorithm>
#include <exception>
#include <utility>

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

constexpr int VerseOrder = 2;  // where the outro goes back to

// The groove starts; the arpeggio carries the tune until the lead comes in.
const Section Bridge = {
    .chords = "Am F Dm E",
    .kick = {"x...x...x...x...|x...x...x...x...|x...x...x...x...|x...x...x...x.x.", {46}},
    .snare = {"....x.......x...|....x.......x...|....x.......x...|....x.......xgxx", {52}},
    .hat = {"..x...x...x...x...x...x...x...x...x...x...x...x...x...x...o...o.", {32}},
    .bass = {"1.4.1.4.1.4.3.4.", {48}},
    .arp = {"1345654313456543", {22}},
    .crash_bars = {0},
    .pad_volume = {21},
    .hat_swing = 2,
};

const char* const VerseTune =
    "A4:2 C5:2 E5:4 D5:2 C5:2 E5:4 | F5:6 E5:2 C5:4 A4:4 | G4:2 C5:2 E5:4 D5:2 E5:2 G5:4 |"
    "D5:6 B4:2 G4:4 r:4 |"
    "A4:2 C5:2 E5:4 D5:2 C5:2 ~A5:4 | A5:4 G5:2 F5:2 E5:4 C5:4 | D5:4 E5:2 F5:2 G5:4 B4:4 |"
    "G#4:4 B4:4 ~E5:6 r:2";

// The second verse answers the first four bars higher and climbs into the chorus.
const char* const SecondVerseTune =
    "A4:2 C5:2 E5:4 D5:2 C5:2 E5:4 | F5:6 E5:2 C5:4 A4:4 | G4:2 C5:2 E5:4 D5:2 E5:2 G5:4 |"
    "D5:6 B4:2 G4:4 r:4 |"
    "A5:2 G5:2 E5:4 C5:2 D5:2 E5:4 | F5:4 E5:2 D5:2 C5:4 A4:4 | B4:2 C5:2 D5:4 G5:4 F5:4 |"
    "E5:4 G#5:4 ~B5:8";

const char* const ChorusTune =
    "A5:6 G5:2 F5:4 C5:4 | D5:4 G5:4 ~B5:6 A5:2 | G5:6 E5:2 C5:4 E5:4 | ~A5:12 E5:4 |"
    "F5:6 E5:2 D5:4 A4:4 | B4:4 D5:4 G5:4 F5:4 | E5:6 D5:2 C5:4 G5:4 | B5:4 G#5:4 ~E5:6 r:2";

// The last chorus's second voice: two chord tones a bar under the lead, on the echo's
// channel, answering it.
const char* const CounterTune =
    "C5:8 A4:8 | B4:8 D5:8 | E5:8 G4:8 | A4:8 C5:8 | D5:8 F5:8 | D5:8 B4:8 | C5:8 E5:8 | B4:8 G#4:8";

const Section Verse = {
    .bars = 8,
    .chords = "Am F C G | Am F G E",
    .kick = {"x...x...x...x...", {46}},
    .snare = {"....x.......x...", {52}},
    .hat = {"..x...x...x...x.", {30}},
    .bass = {"1.4.1.4.1.4.1.4.", {46}},
    .arp = {"1.3.4.3.5.4.3.4.", {16}},
    .lead = {VerseTune, {40}},
    .crash_bars = {0},
    .crash_volume = 34,
    .pad_volume = {18},
    .hat_swing = 2,
};

// The second verse: the first with busier hats, a fill into the chorus, the echo on.
const Section SecondVerse = [] {
  Section s = Verse;
  s.snare.text =
      "....x.......x...|....x.......x...|....x.......x...|....x.......x..g|"
      "....x.......x...|....x.......x...|....x.......x...|....x...x.x.rrrr";
  s.hat = {"g.x.g.x.g.x.g.x.", {32}};
  s.clap = {
      "................|................|................|................|"
      "....x.......x...|....x.......x...|....x.......x...|....x.......x.x.",
      {30}};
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
    .lead = {ChorusTune, {42}},
    .clap = {"....x.......x...", {34}},
    .crash_bars = {0, 4},
    .pad_volume = {20},
    .hat_swing = 2,
    .echo = true,
};

// The lift: the chorus again with a counter-melody, the chip arpeggio hard right against
// the pluck hard left, claps on every backbeat and the hats opened up.
const Section LastChorus = [] {
  Section s = Chorus;
  s.hat = {"x.o.x.oxx.o.x.ox", {30}};
  s.clap = {"....x.......x...|....x.......x..x", {38}};
  s.chip = {"1.....1.1.....1.", {20}};
  s.counter = {CounterTune, {34}};
  s.echo = false;
  s.crash_volume = 46;
  s.lead.volume = {44};
  return s;
}();

// The drums drop out; long notes over the pad.
const Section Breakdown = {
    .chords = "F G Em Am",
    .hat = {"..x...x...x...x.", {20}},
    .bass = {"1...............", {44}},
    .arp = {"1345654313456543", {24}},
    .lead = {"C5:12 A4:4 | B4:12 D5:4 | E5:8 ~G5:8 | A5:16", {39}},
    .crash_bars = {0},
    .crash_volume = 30,
    .pad_volume = {24},
    .hat_swing = 2,
    .echo = true,
    .lead_fades = true,
};

// Snare from a single hit to a roll, everything rising into the last chorus.
const Section BuildUp = {
    .chords = "Dm Dm Esus4 E",
    .kick = {"x...x...x...x...", {42, 44, 46, 49}},
    .snare = {"........x.......|....x.......x...|x...x...x...x...|x.x.x.x.rrrrrrrr", {34, 42, 52, 64}},
    .hat = {"..x...x...x...x.", {22, 25, 30, 35}},
    .bass = {"1.1.1.1.1.1.1.1.", {44, 46, 48, 51}},
    .arp = {"1345654313456543", {18, 22, 26, 30}},
    .lead = {"A4:16 | A4:16 | B4:16 | G#4:8 B4:8", {29, 33, 36, 40}},
    .pad_volume = {21, 22, 26, 28},
};

// The first bars of the verse once more, then a bar on the dominant with the hats out and
// the bass held, and a break of snares started late in their sample that throws the song
// back into the first verse.
const Section Outro = {
    .chords = "Am F G E",
    .kick = {"x...x...x...x...|x...x...x...x...|x...x...x...x...|x...x...x...x.x.", {46}},
    .snare = {"....x.......x...|....x.......x...|....x.......x...|....x.2.4.x.rrrr", {52, 52, 52, 58}},
    .hat = {"..x...x...x...x.|..x...x...x...x.|..x...x...x...x.|................", {30}},
    .bass = {"1.4.1.4.1.4.1.4.|1.4.1.4.1.4.1.4.|1.4.1.4.1.4.1.4.|1...............", {46}},
    .arp = {"1345654313456543", {20}},
    .lead = {"A4:2 C5:2 E5:4 D5:2 C5:2 E5:4 | F5:6 E5:2 C5:8 | D5:6 B4:2 G4:8 | G#4:16", {40}},
    .crash_bars = {0},
    .pad_volume = {21},
    .hat_swing = 2,
    .echo = true,
    .jump_to_order = VerseOrder,
};

// Order by order; a section longer than four bars spans several orders. The chorus comes
// twice from the same two patterns, as trackers saved their pattern memory.
const Section* const SongOrder[] = {&Intro,  &Bridge,    &Verse,   &SecondVerse, &Chorus,
                                    &Chorus, &Breakdown, &BuildUp, &LastChorus,  &Outro};

// Empty sample slots named as trackers signed their modules.
const char* const SampleMessages[] = {
    "------------------------", "  lumbo - kaamos knights", "  tracked by tarvik 7",       "  at revontuli party 95",
    "", "  greets: sauna vectors,", "  tundra tapes, polar pulse", "  and all on frostbite bbs",
    "", "  dont rip, ask first!", "------------------------",
};

}  // namespace

namespace {

std::vector<uint8_t> WriteSoundtrack() {
  s3m::Module song;
  song.title = "lumbo";
  song.initial_speed = static_cast<uint8_t>(Intro.speed);
  song.initial_tempo = Tempo;
  song.master_volume = 54;
  song.channels.resize(s3m::BandChannels);
  // The pluck arpeggio hard left and the chip hard right, the lead left of the middle and
  // its echo (or the counter-melody) as far right, the pad spread wide; kick, snare and
  // bass in the middle.
  const uint8_t pans[s3m::BandChannels] = {8, 8, 11, 7, 2, 7, 13, 2, 7, 13, 0, 4, 11, 10, 5, 15};
  for (int ch = 0; ch < s3m::BandChannels; ++ch) song.channels[static_cast<size_t>(ch)].pan = pans[ch];
  // In the order of s3m::BandInstrument.
  song.instruments = {s3m::Kick(), s3m::Snare(), s3m::ClosedHat(), s3m::OpenHat(), s3m::Bass(), s3m::Pad(),
                      s3m::Lead(), s3m::Pluck(), s3m::Crash(),     s3m::Clap(),    s3m::Chip()};
  for (const char* message : SampleMessages) song.instruments.push_back({.name = message});

  // A section heard before is played again from its patterns; the arranger's state after
  // it is the state after its first time, as it follows itself the same way.
  s3m::Arranger arranger;
  std::vector<std::pair<const Section*, std::vector<uint8_t>>> written;
  for (const Section* section : SongOrder) {
    auto again = std::find_if(written.begin(), written.end(), [&](const auto& w) { return w.first == section; });
    if (again != written.end()) {
      song.orders.insert(song.orders.end(), again->second.begin(), again->second.end());
      continue;
    }
    std::vector<uint8_t> orders;
    for (s3m::Pattern& p : arranger.Arrange(*section)) {
      orders.push_back(static_cast<uint8_t>(song.patterns.size()));
      song.patterns.push_back(std::move(p));
    }
    song.orders.insert(song.orders.end(), orders.begin(), orders.end());
    written.emplace_back(section, std::move(orders));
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
