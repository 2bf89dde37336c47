// The S3M writer: its bytes read back field by field by a reader written from the file
// format, then loaded by libopenmpt and by the show's own sound layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

#include "lowlevel/console.h"
#include "lowlevel/exit.h"
#include "music/music.h"
#include "show/show.h"
#include "tests/test_support.h"
#include "tools/s3m/s3m_writer.h"

namespace {

// Words are stored low byte first. Reading through at() turns an offset past the end into an
// exception, so a wrong pointer in the file fails the test instead of reading stray memory.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
// The high half is widened to 32 bits before the shift, since shifting a promoted 16-bit value by
// 16 could overflow int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | uint32_t{U16(b, at + 2)} << 16; }
// Reads a fixed field of n bytes and cuts it at the first zero; a field without one comes back
// whole. The range is not checked here, so the field must lie inside the buffer.
std::string Text(const std::vector<uint8_t>& b, size_t at, size_t n) {
  std::string s(reinterpret_cast<const char*>(b.data() + at), n);
  return s.substr(0, s.find('\0'));
}

// Distinct values so that swapped or shifted samples show.
std::vector<int8_t> Ramp(int n, int start) {
  std::vector<int8_t> pcm;
  // As 7 and 256 share no factor, no value repeats within 256 samples. From start 3 the ramp opens
  // at -125, reaches 127 at index 36 and wraps to -122 next, so it crosses both ends of the signed
  // range.
  for (int i = 0; i < n; ++i) pcm.push_back(static_cast<int8_t>((start + 7 * i) % 256 - 128));
  return pcm;
}

// Three channels, two instruments, two patterns (one cut short to 16 rows by a break),
// three orders.
s3m::Module Fixture() {
  s3m::Module m;
  m.title = "fixture song";
  m.initial_speed = 5;
  m.initial_tempo = 140;
  m.global_volume = 60;
  m.master_volume = 40;
  m.channels = {{.pan = 2}, {.pan = 13}, {.pan = 7}};
  m.instruments = {
      {.name = "looped",
       .file_name = "LOOPED12.SMP",
       .pcm = Ramp(100, 3),
       .c2_speed_hz = 16744,
       .volume = 50,
       .loop = true,
       .loop_begin = 20,
       .loop_end = 100},
      {.name = "one shot", .pcm = Ramp(37, 90), .c2_speed_hz = 8363, .volume = 64},
  };
  s3m::Pattern a;
  a.at(0, 0) = {.note = s3m::Note(4, 0), .instrument = 1, .volume = 32};
  a.at(0, 2) = {.note = s3m::Note(2, 11), .instrument = 2};
  a.at(1, 1) = {.effect = 'H', .param = 0x44};
  a.at(2, 1) = {.note = s3m::NoteCut};
  a.at(3, 2) = {.volume = 0};
  a.at(15, 0) = {.effect = 'C', .param = 0x00};
  s3m::Pattern b;
  b.at(0, 1) = {.note = s3m::Note(7, 11), .instrument = 2, .volume = 64, .effect = 'A', .param = 3};
  b.at(63, 2) = {.instrument = 1};
  m.patterns = {a, b};
  m.orders = {0, 1, 0};
  return m;
}

struct ReadCell {
  int row, channel;
  s3m::Cell cell;
};

// Unpacks one pattern as the format describes it.
std::vector<ReadCell> ReadPattern(const std::vector<uint8_t>& b, size_t at) {
  // The length word counts its own two bytes, so the end is measured from the start of the word
  // and not from the first packed byte.
  size_t end = at + U16(b, at), p = at + 2;
  std::vector<ReadCell> cells;
  for (int row = 0; row < 64; ++row) {
    // A pattern has 64 rows in every case, each closed by a zero byte, so an empty row is a lone
    // zero. Any other byte opens a cell: the low five bits name the channel and the top three say
    // which fields follow. A cell with note, instrument and volume on channel 0 starts with 0x60
    // and takes four bytes.
    for (uint8_t what; (what = b.at(p++)) != 0;) {
      ReadCell c{row, what & 31, {}};
      if (what & 0x20) {
        // Note and instrument share one flag. A cell with an instrument but no note therefore
        // still stores a note byte, which has to read back as the value for no note.
        c.cell.note = b.at(p++);
        c.cell.instrument = b.at(p++);
      }
      if (what & 0x40) c.cell.volume = b.at(p++);
      if (what & 0x80) {
        // Effects are stored as numbers from 1 for A, so a stored 8 gives 'A' - 1 + 8 = 'H'.
        // Without the flag the cell keeps its default of no effect.
        c.cell.effect = static_cast<char>('A' - 1 + b.at(p++));
        c.cell.param = b.at(p++);
      }
      cells.push_back(c);
    }
  }
  // Stopping exactly at the end shows that the length is right and that no bytes are left over
  // after row 63.
  EXPECT_EQ(p, end) << "packed length";
  return cells;
}

std::vector<ReadCell> CellsOf(const s3m::Pattern& pattern) {
  std::vector<ReadCell> cells;
  for (int row = 0; row < 64; ++row) {
    for (size_t ch = 0; ch < pattern.rows[row].size(); ++ch) {
      // Empty cells are skipped because the packed form has no entry for them. The list runs by
      // row and then by channel, so it matches ReadPattern's when the file keeps channels
      // ascending within a row.
      if (!pattern.rows[row][ch].empty()) cells.push_back({row, static_cast<int>(ch), pattern.rows[row][ch]});
    }
  }
  return cells;
}

std::string Describe(const std::vector<ReadCell>& cells) {
  std::ostringstream s;
  for (const ReadCell& c : cells) {
    // The braces turn byte-sized fields into int, as a stream would otherwise print them as
    // characters. A missing effect becomes a dash to keep a zero byte out of the text.
    s << c.row << "/" << c.channel << ": " << int{c.cell.note} << " " << int{c.cell.instrument} << " "
      << int{c.cell.volume} << " " << (c.cell.effect ? c.cell.effect : '-') << int{c.cell.param} << "\n";
  }
  return s.str();
}

std::unique_ptr<openmpt::module> Load(const std::vector<uint8_t>& bytes, std::string& log_text) {
  std::ostringstream log;
  auto module = std::make_unique<openmpt::module>(bytes, log);
  // Keeping what the library logged while loading lets the tests demand an empty log: a file it
  // accepts with a warning then fails too.
  log_text = log.str();
  return module;
}

TEST(S3mWriter, HeaderReadsBackFieldByField) {
  std::vector<uint8_t> b = s3m::WriteModule(Fixture());
  EXPECT_EQ(Text(b, 0, 28), "fixture song");
  EXPECT_EQ(b[0x1B], 0) << "title keeps its terminator";
  EXPECT_EQ(b[0x1C], 0x1A);
  EXPECT_EQ(b[0x1D], 16);
  EXPECT_EQ(U16(b, 0x20), 4) << "three orders and the end marker";
  EXPECT_EQ(U16(b, 0x22), 2);
  EXPECT_EQ(U16(b, 0x24), 2);
  EXPECT_EQ(U16(b, 0x28), 0x1320);
  EXPECT_EQ(U16(b, 0x2A), 2) << "unsigned samples";
  EXPECT_EQ(std::string(b.begin() + 0x2C, b.begin() + 0x30), "SCRM");
  EXPECT_EQ(b[0x30], 60);
  EXPECT_EQ(b[0x31], 5);
  EXPECT_EQ(b[0x32], 140);
  // One byte holds two things: the top bit selects stereo and the lower seven the master volume,
  // which is why that volume cannot exceed 127.
  EXPECT_EQ(b[0x33], 0x80 | 40) << "stereo";
  EXPECT_EQ(b[0x35], 0xFC) << "panning table follows the pointers";
  // Channel settings: left-panned channels take left slots (0-7), right ones right slots.
  EXPECT_EQ(b[0x40], 0);
  EXPECT_EQ(b[0x41], 8);
  EXPECT_EQ(b[0x42], 1);
  for (int i = 3; i < 32; ++i) EXPECT_EQ(b[0x40 + i], 255) << i;
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 0x60, b.begin() + 0x64), (std::vector<uint8_t>{0, 1, 0, 255}));
  // The tables follow one another without gaps: four order bytes from 0x60, then a two-byte
  // pointer for each of the two instruments and two patterns, which puts the panning at 0x6C.
  size_t pans = 0x64 + 2 * 2 + 2 * 2;
  // Bit 0x20 marks an entry as set; the low four bits are the position from 0 on the left to 15 on
  // the right.
  EXPECT_EQ(b[pans + 0], 0x20 | 2);
  EXPECT_EQ(b[pans + 1], 0x20 | 13);
  EXPECT_EQ(b[pans + 2], 0x20 | 7);
  EXPECT_EQ(b[pans + 3], 0) << "unused channels keep the default";
  EXPECT_EQ(b.size() % 16, 0u);
}

TEST(S3mWriter, InstrumentsReadBackWithTheirSamples) {
  s3m::Module m = Fixture();
  std::vector<uint8_t> b = s3m::WriteModule(m);
  for (size_t i = 0; i < m.instruments.size(); ++i) {
    SCOPED_TRACE(i);
    const s3m::Instrument& in = m.instruments[i];
    size_t h = size_t{U16(b, 0x64 + 2 * i)} * 16;
    EXPECT_EQ(b.at(h), 1) << "sampled";
    EXPECT_EQ(U32(b, h + 0x10), in.pcm.size());
    EXPECT_EQ(U32(b, h + 0x14), in.loop ? in.loop_begin : 0);
    EXPECT_EQ(U32(b, h + 0x18), in.loop ? in.loop_end : 0);
    EXPECT_EQ(b.at(h + 0x1C), in.volume);
    EXPECT_EQ(b.at(h + 0x1E), 0) << "not packed";
    EXPECT_EQ(b.at(h + 0x1F), in.loop ? 1 : 0);
    EXPECT_EQ(U32(b, h + 0x20), in.c2_speed_hz);
    EXPECT_EQ(Text(b, h + 0x30, 28), in.name);
    EXPECT_EQ(std::string(b.begin() + h + 1, b.begin() + h + 1 + in.file_name.size()), in.file_name);
    EXPECT_EQ(static_cast<size_t>(std::count(b.begin() + h + 1, b.begin() + h + 13, 0)), 12 - in.file_name.size())
        << "zero-padded";
    EXPECT_EQ(std::string(b.begin() + h + 0x4C, b.begin() + h + 0x50), "SCRS");
    size_t data = (size_t{b.at(h + 0x0D)} << 16 | U16(b, h + 0x0E)) * 16;
    ASSERT_LE(data + in.pcm.size(), b.size());
    for (size_t k = 0; k < in.pcm.size(); ++k) {
      ASSERT_EQ(b[data + k], static_cast<uint8_t>(in.pcm[k] + 128)) << k;
    }
  }
}

TEST(S3mWriter, PatternsUnpackToTheCellsWritten) {
  s3m::Module m = Fixture();
  std::vector<uint8_t> b = s3m::WriteModule(m);
  for (size_t i = 0; i < m.patterns.size(); ++i) {
    SCOPED_TRACE(i);
    // Pattern pointers start at 0x68, behind the two instrument pointers at 0x64 and 0x66.
    size_t at = size_t{U16(b, 0x68 + 2 * i)} * 16;
    EXPECT_EQ(Describe(ReadPattern(b, at)), Describe(CellsOf(m.patterns[i])));
  }
}

TEST(S3mWriter, LibopenmptLoadsItQuietlyWithOrdersRowsAndNotes) {
  std::string log;
  auto module = Load(s3m::WriteModule(Fixture()), log);
  EXPECT_EQ(log, "");
  EXPECT_EQ(module->get_metadata("type"), "s3m");
  EXPECT_EQ(module->get_metadata("title"), "fixture song");
  EXPECT_EQ(module->get_num_channels(), 3);
  EXPECT_EQ(module->get_num_patterns(), 2);
  ASSERT_EQ(module->get_num_orders(), 3);
  EXPECT_EQ(module->get_order_pattern(0), 0);
  EXPECT_EQ(module->get_order_pattern(1), 1);
  EXPECT_EQ(module->get_order_pattern(2), 0);
  // The break in row 15 affects playing and not storage, so the pattern still loads with all its
  // rows.
  EXPECT_EQ(module->get_pattern_num_rows(0), 64);
  EXPECT_EQ(module->get_pattern_num_rows(1), 64);
  EXPECT_EQ(module->get_sample_names(), (std::vector<std::string>{"looped", "one shot"}));
  EXPECT_EQ(module->get_current_speed(), 5);
  EXPECT_EQ(module->get_current_tempo(), 140);
  // Notes in libopenmpt's numbering: 1 is C of octave 0, twelve more an octave, and ST3's
  // octaves sit one above it.
  EXPECT_EQ(module->get_pattern_row_channel_command(0, 0, 0, openmpt::module::command_note), 1 + 5 * 12);
  EXPECT_EQ(module->get_pattern_row_channel_command(0, 0, 2, openmpt::module::command_note), 1 + 3 * 12 + 11);
  EXPECT_EQ(module->get_pattern_row_channel_command(1, 0, 1, openmpt::module::command_note), 1 + 8 * 12 + 11);
  EXPECT_EQ(module->get_pattern_row_channel_command(0, 0, 2, openmpt::module::command_instrument), 2);
  EXPECT_EQ(module->get_pattern_row_channel_command(0, 0, 0, openmpt::module::command_volume), 32);
  EXPECT_EQ(module->format_pattern_row_channel_command(0, 2, 1, openmpt::module::command_note), "^^^");
  EXPECT_EQ(module->get_pattern_row_channel_command(0, 1, 1, openmpt::module::command_parameter), 0x44);
}

TEST(S3mWriter, LibopenmptPlaysTheRowsAtTheWrittenSpeedAndBreaks) {
  std::string log;
  auto module = Load(s3m::WriteModule(Fixture()), log);
  // Speed 5 at tempo 140: a row lasts 5 x 2.5 / 140 s. Orders 0 and 2 break after 16 rows;
  // order 1 switches to speed 3 at its first row, which order 2 keeps. libopenmpt rounds
  // ticks to whole samples of its own clock, hence the millisecond.
  double row5 = 5 * 2.5 / 140, row3 = 3 * 2.5 / 140;
  // The returned position is in seconds. A row lasts about 0.0893 s at speed 5 and 0.0536 s at
  // speed 3, so order 1 starts near 1.43 s, order 2 near 4.86 s, and the song ends near 5.71 s. A
  // lost speed change or break would miss these by far more than the tolerance.
  EXPECT_NEAR(module->set_position_order_row(1, 0), 16 * row5, 1e-3);
  EXPECT_NEAR(module->set_position_order_row(2, 0), 16 * row5 + 64 * row3, 1e-3);
  EXPECT_NEAR(module->get_duration_seconds(), 16 * row5 + 64 * row3 + 16 * row3, 1e-3);
}

TEST(S3mWriter, TheSoundLayerAcceptsIt) {
  std::vector<uint8_t> b = s3m::WriteModule(Fixture());
  EXPECT_TRUE(MusicValidateS3m(b.data(), b.size()).ok());
}

TEST(S3mWriter, EvenOrderCountsGetTwoEndMarkersAndMarkersPass) {
  s3m::Module m = Fixture();
  m.orders = {1, s3m::OrderMarker, 0, 1};
  std::vector<uint8_t> b = s3m::WriteModule(m);
  // The stored order count has to be even. Four entries and one end marker make five, so a second
  // marker brings it to six.
  EXPECT_EQ(U16(b, 0x20), 6);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 0x60, b.begin() + 0x66), (std::vector<uint8_t>{1, 254, 0, 1, 255, 255}));
  std::string log;
  auto module = Load(b, log);
  EXPECT_EQ(log, "");
  EXPECT_EQ(module->get_order_pattern(0), 1);
  EXPECT_EQ(module->get_order_pattern(2), 0);
}

TEST(S3mWriter, ChannelsOverflowIntoTheOtherSide) {
  s3m::Module m = Fixture();
  // Nine channels lie hard left and the last one hard right. The left side has eight slots, so the
  // ninth spills into slot 8, and the right-hand channel must then take 9 instead of the first
  // right slot it would normally get.
  m.channels.assign(10, {.pan = 0});
  m.channels[9].pan = 15;
  std::vector<uint8_t> b = s3m::WriteModule(m);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[0x40 + i], i);
  EXPECT_EQ(b[0x48], 8) << "ninth left channel takes a right slot";
  EXPECT_EQ(b[0x49], 9);
  std::string log;
  EXPECT_EQ(Load(b, log)->get_num_channels(), 10);
  EXPECT_EQ(log, "");
}

TEST(S3mWriter, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    void (*spoil)(s3m::Module&);
  };
  const Case cases[] = {
      {"no channels", [](s3m::Module& m) { m.channels.clear(); }},
      {"17 channels", [](s3m::Module& m) { m.channels.resize(17); }},
      {"pan 16", [](s3m::Module& m) { m.channels[0].pan = 16; }},
      {"order beyond patterns", [](s3m::Module& m) { m.orders.push_back(2); }},
      {"no orders", [](s3m::Module& m) { m.orders.clear(); }},
      {"no patterns",
       [](s3m::Module& m) {
         m.patterns.clear();
         m.orders = {s3m::OrderMarker};
       }},
      {"cell beyond channels", [](s3m::Module& m) { m.patterns[0].at(5, 3).volume = 1; }},
      {"instrument 3 of 2", [](s3m::Module& m) { m.patterns[0].at(5, 0).instrument = 3; }},
      {"semitone 12", [](s3m::Module& m) { m.patterns[0].at(5, 0).note = s3m::Note(4, 12); }},
      {"octave 8", [](s3m::Module& m) { m.patterns[0].at(5, 0).note = s3m::Note(8, 0); }},
      {"volume 65", [](s3m::Module& m) { m.patterns[0].at(5, 0).volume = 65; }},
      {"effect 'a'", [](s3m::Module& m) { m.patterns[0].at(5, 0).effect = 'a'; }},
      {"loop past the end", [](s3m::Module& m) { m.instruments[0].loop_end = 101; }},
      {"empty loop", [](s3m::Module& m) { m.instruments[0].loop_begin = 100; }},
      {"instrument volume 65", [](s3m::Module& m) { m.instruments[0].volume = 65; }},
      {"C2 speed 0", [](s3m::Module& m) { m.instruments[0].c2_speed_hz = 0; }},
      {"C2 speed 65536", [](s3m::Module& m) { m.instruments[0].c2_speed_hz = 65536; }},
      {"speed 0", [](s3m::Module& m) { m.initial_speed = 0; }},
      {"tempo 31", [](s3m::Module& m) { m.initial_tempo = 31; }},
      {"master volume 15", [](s3m::Module& m) { m.master_volume = 15; }},
      {"master volume 128", [](s3m::Module& m) { m.master_volume = 128; }},
      {"global volume 65", [](s3m::Module& m) { m.global_volume = 65; }},
      {"28-character title", [](s3m::Module& m) { m.title = std::string(28, 'x'); }},
      {"28-character name", [](s3m::Module& m) { m.instruments[1].name = std::string(28, 'x'); }},
      {"9-character file name", [](s3m::Module& m) { m.instruments[1].file_name = "LONGNAME9.SMP"; }},
      {"4-character extension", [](s3m::Module& m) { m.instruments[1].file_name = "KICK.SAMP"; }},
      {"lower-case file name", [](s3m::Module& m) { m.instruments[1].file_name = "kick.smp"; }},
      {"file name with a path", [](s3m::Module& m) { m.instruments[1].file_name = "A\\KICK.SMP"; }},
      {"file name without a base", [](s3m::Module& m) { m.instruments[1].file_name = ".SMP"; }},
  };
  for (const Case& c : cases) {
    s3m::Module m = Fixture();
    c.spoil(m);
    EXPECT_THROW(s3m::WriteModule(m), std::invalid_argument) << c.what;
  }
  // The limits themselves are fine.
  s3m::Module m = Fixture();
  m.title = std::string(27, 'x');
  m.channels.resize(16);
  m.master_volume = 127;
  m.instruments[0].loop_end = 100;
  m.instruments[0].loop_begin = 99;
  EXPECT_NO_THROW(s3m::WriteModule(m));
}

TEST(S3mWriter, PatternCellsOutsideTheGridAreRefused) {
  s3m::Pattern p;
  EXPECT_THROW(p.at(64, 0), std::out_of_range);
  EXPECT_THROW(p.at(0, 16), std::out_of_range);
  EXPECT_THROW(p.at(-1, 0), std::out_of_range);
  // Asking for a cell makes the row grow up to that channel, so touching channel 15 leaves 16
  // cells, the largest row there can be.
  p.at(63, 15).volume = 3;
  EXPECT_EQ(p.rows[63].size(), 16u);
}

TEST(S3mWriter, WithoutTheSignatureTheSoundLayerRefusesTheFile) {
  FreshShow();
  std::vector<uint8_t> b = s3m::WriteModule(Fixture());
  // Changing one letter of the signature leaves the rest of the file valid, so the refusal can
  // come from nothing else.
  std::memcpy(b.data() + 0x2C, "SCRN", 4);
  ScratchDirectory dir;
  dir.Write("lumbo(c).s3m", b);
  // The log is emptied just before loading so that its last line belongs to this call.
  ClearConsoleLog();
  try {
    MusicLoad("lumbo(c).s3m");
    // MusicLoad reports a bad module by throwing ShowExit, so reaching this line means it returned
    // normally. FAIL also leaves the test, which skips the checks on the log.
    FAIL() << "the module was accepted";
  } catch (const ShowExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  // This has to be an ASSERT, as back() on an empty log would be undefined.
  ASSERT_FALSE(ConsoleLog().empty());
  EXPECT_EQ(ConsoleLog().back(), "MIDAS Error: Invalid module file");
}

// End markers inside the list are written where they stand, for songs that end early.
TEST(S3mWriter, EndMarkersInTheListAreWrittenAsGiven) {
  s3m::Module m = Fixture();
  m.orders = {s3m::OrderMarker, s3m::OrderEnd, 0};
  std::vector<uint8_t> b = s3m::WriteModule(m);
  // The marker inside the list does not replace the closing one: three entries plus the added 255
  // give four. A player stops at the first 255, so the 0 behind it stays in the file unplayed.
  EXPECT_EQ(U16(b, 0x20), 4);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 0x60, b.begin() + 0x64), (std::vector<uint8_t>{254, 255, 0, 255}));
  // With an end marker as its sole entry the list still gets its own closing marker, which brings
  // the count to an even two.
  m.orders = {s3m::OrderEnd};
  b = s3m::WriteModule(m);
  EXPECT_EQ(U16(b, 0x20), 2);
  EXPECT_EQ(b[0x60], 255);
}

}  // namespace
