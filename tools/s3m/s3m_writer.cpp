#include "tools/s3m/s3m_writer.h"

#include <algorithm>

#include <stdexcept>

namespace s3m {

// Growing fills the gap with empty cells: at(0, 5) on an empty row leaves six cells, five of them
// blank. A later call that grows the same row can move its cells, so don't keep the returned
// reference across calls.
Cell& Pattern::at(int row, int channel) {
  if (row < 0 || row >= RowsPerPattern || channel < 0 || channel >= MaxChannels) {
    throw std::out_of_range("pattern cell outside 64 rows x 16 channels");
  }
  std::vector<Cell>& cells = rows[static_cast<size_t>(row)];
  if (cells.size() <= static_cast<size_t>(channel)) cells.resize(static_cast<size_t>(channel) + 1);
  return cells[static_cast<size_t>(channel)];
}

namespace {

constexpr uint16_t TrackerVersion = 0x1320;  // Scream Tracker 3.20
constexpr uint8_t UnsignedSamples = 2;
constexpr uint8_t StereoFlag = 0x80;
constexpr uint8_t PanningTablePresent = 0xFC;
constexpr uint8_t UnusedChannel = 255;
constexpr uint8_t PanIsSet = 0x20;

void Fail(const std::string& why) { throw std::invalid_argument("s3m: " + why); }

// Integers go out low byte first whatever the host's byte order. The Put methods overwrite bytes
// that already exist and do not grow the buffer, so their slot must have been reserved beforehand.
class Bytes {
 public:
  size_t size() const { return data_.size(); }
  void U8(uint8_t v) { data_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  // A zero-padded text field of `width` bytes; the last byte always stays 0.
  void Text(const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) U8(i + 1 < width && i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
  void Raw(const char* text, size_t n) { data_.insert(data_.end(), text, text + n); }
  void Zeros(size_t n) { data_.insert(data_.end(), n, 0); }
  // Parapointers count 16-byte paragraphs, so everything they reach starts on one.
  size_t AlignToParagraph() {
    // Rounds up and leaves an aligned size alone: 97 bytes become 112 and return 7, while 96 stay
    // 96 and return 6.
    data_.resize((data_.size() + 15) / 16 * 16, 0);
    return data_.size() / 16;
  }
  void Put16(size_t at, uint16_t v) {
    data_[at] = static_cast<uint8_t>(v);
    data_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void Put8(size_t at, uint8_t v) { data_[at] = v; }
  std::vector<uint8_t> Take() { return std::move(data_); }

 private:
  std::vector<uint8_t> data_;
};

// Text() would silently cut a longer string, since its 28-byte fields keep the last byte zero. The
// limit counts bytes, not displayed characters.
void CheckText(const std::string& text, const char* what) {
  if (text.size() > 27) Fail(std::string(what) + " longer than 27 characters: " + text);
}

// 1-8 characters, an optional dot and 1-3 more, of those a DOS name may hold.
bool IsDosFileName(const std::string& name) {
  auto allowed = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; };
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot), extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3 || (dot != std::string::npos && extension.empty())) {
    return false;
  }
  return std::all_of(base.begin(), base.end(), allowed) && std::all_of(extension.begin(), extension.end(), allowed);
}

void CheckModule(const Module& m) {
  CheckText(m.title, "title");
  if (m.channels.empty() || m.channels.size() > MaxChannels) Fail("1 to 16 channels");
  if (m.instruments.size() > MaxInstruments) Fail("at most 99 instruments");
  if (m.patterns.empty() || m.patterns.size() > MaxPatterns) Fail("1 to 100 patterns");
  if (m.orders.empty() || m.orders.size() > MaxOrders) Fail("1 to 254 orders");
  if (m.initial_speed == 0 || m.initial_tempo < 32) Fail("speed 1-255 and tempo 32-255");
  if (m.global_volume > 64) Fail("global volume above 64");
  if (m.master_volume < 16 || m.master_volume > 127) Fail("master volume 16-127");
  for (const Channel& c : m.channels) {
    if (c.pan > 15) Fail("pan above 15");
  }
  for (uint8_t o : m.orders) {
    if (o != OrderMarker && o != OrderEnd && o >= m.patterns.size())
      Fail("an order names no pattern: " + std::to_string(o));
  }
  for (const Instrument& in : m.instruments) {
    CheckText(in.name, "instrument name");
    if (!in.file_name.empty() && !IsDosFileName(in.file_name)) Fail("not a DOS file name: " + in.file_name);
    if (in.volume > 64) Fail("instrument volume above 64: " + in.name);
    if (in.pcm.size() > 0xFFFFFF) Fail("sample too long: " + in.name);
    if (in.c2_speed_hz == 0 || in.c2_speed_hz > 0xFFFF) Fail("C2 speed 1-65535: " + in.name);
    if (in.loop && (in.loop_begin >= in.loop_end || in.loop_end > in.pcm.size())) {
      Fail("loop outside its sample: " + in.name);
    }
  }
  for (const Pattern& p : m.patterns) {
    for (const std::vector<Cell>& row : p.rows) {
      if (row.size() > m.channels.size()) Fail("a cell beyond the module's channels");
      for (const Cell& c : row) {
        if (c.note != NoNote && c.note != NoteCut && ((c.note >> 4) > 7 || (c.note & 15) > 11)) {
          Fail("note out of range: " + std::to_string(c.note));
        }
        if (c.instrument > m.instruments.size()) Fail("a cell names no instrument");
        if (c.volume != NoVolume && c.volume > 64) Fail("cell volume above 64");
        if (c.effect != 0 && (c.effect < 'A' || c.effect > 'Z')) Fail("effect letter outside A-Z");
      }
    }
  }
}

// ST3 channel settings: 0-7 are the left channels, 8-15 the right ones. Each channel
// takes a free slot on its own side, or the other side's when its side is full; the
// panning table sets the real position.
std::array<uint8_t, 32> ChannelSettings(const std::vector<Channel>& channels) {
  std::array<uint8_t, 32> settings;
  settings.fill(UnusedChannel);
  int next_left = 0, next_right = 8;
  for (size_t i = 0; i < channels.size(); ++i) {
    bool right = channels[i].pan >= 8;
    // With nine channels panned left, the first eight take 0-7 and the ninth takes 8. The two
    // sides have 16 slots together and CheckModule allows 16 channels, so the other side has room
    // whenever one is full.
    if (right ? next_right > 15 : next_left > 7) right = !right;
    settings[i] = static_cast<uint8_t>(right ? next_right++ : next_left++);
  }
  return settings;
}

// Packs a pattern as a length, then for each row its non-empty cells and a closing zero byte. The
// length counts its own two bytes, so a pattern without notes takes 2 + 64 = 66.
void WritePattern(const Pattern& p, Bytes& out) {
  size_t start = out.size();
  out.U16(0);  // the packed length, filled in below
  for (const std::vector<Cell>& row : p.rows) {
    for (size_t ch = 0; ch < row.size(); ++ch) {
      const Cell& c = row[ch];
      // A cell with a parameter but no effect counts as empty, so its parameter is not written.
      if (c.empty()) continue;
      bool note = c.note != NoNote || c.instrument != 0;
      // The low bits name the channel and the high bits tell which fields follow: a note and a
      // volume on channel 3 give 0x63. A non-empty cell sets at least one high bit, so even on
      // channel 0 the byte cannot be taken for the end of the row.
      uint8_t what =
          static_cast<uint8_t>(ch | (note ? 0x20 : 0) | (c.volume != NoVolume ? 0x40 : 0) | (c.effect != 0 ? 0x80 : 0));
      out.U8(what);
      if (note) {
        // Note and instrument share one flag and travel together; an instrument alone sends NoNote
        // as its note byte.
        out.U8(c.note);
        out.U8(c.instrument);
      }
      if (c.volume != NoVolume) out.U8(c.volume);
      if (c.effect != 0) {
        out.U8(static_cast<uint8_t>(c.effect - 'A' + 1));
        out.U8(c.param);
      }
    }
    out.U8(0);  // end of row
  }
  size_t length = out.size() - start;
  if (length > 0xFFFF) Fail("packed pattern longer than 64 KiB");
  out.Put16(start, static_cast<uint16_t>(length));
}

}  // namespace

std::vector<uint8_t> WriteModule(const Module& m) {
  CheckModule(m);
  // ST3 keeps an even number of orders; the end marker pads an odd count.
  std::vector<uint8_t> orders = m.orders;
  orders.push_back(OrderEnd);
  if (orders.size() % 2 != 0) orders.push_back(OrderEnd);

  Bytes out;
  out.Text(m.title, 28);
  out.U8(0x1A);
  out.U8(16);  // type: ST3 module
  out.Zeros(2);
  out.U16(static_cast<uint16_t>(orders.size()));
  out.U16(static_cast<uint16_t>(m.instruments.size()));
  out.U16(static_cast<uint16_t>(m.patterns.size()));
  out.U16(0);  // flags
  out.U16(TrackerVersion);
  out.U16(UnsignedSamples);
  out.Raw("SCRM", 4);
  out.U8(m.global_volume);
  out.U8(m.initial_speed);
  out.U8(m.initial_tempo);
  out.U8(static_cast<uint8_t>(m.master_volume | StereoFlag));
  out.U8(0);  // GUS click removal: unused
  out.U8(PanningTablePresent);
  out.Zeros(8);
  out.U16(0);  // no special data
  for (uint8_t s : ChannelSettings(m.channels)) out.U8(s);

  for (uint8_t o : orders) out.U8(o);
  size_t instrument_pointers = out.size();
  out.Zeros(2 * m.instruments.size());
  size_t pattern_pointers = out.size();
  out.Zeros(2 * m.patterns.size());
  for (size_t i = 0; i < 32; ++i) {
    out.U8(i < m.channels.size() ? static_cast<uint8_t>(PanIsSet | m.channels[i].pan) : 0);
  }

  // Instrument headers first; their sample pointers are filled in once the data lands.
  std::vector<size_t> headers;
  for (size_t i = 0; i < m.instruments.size(); ++i) {
    const Instrument& in = m.instruments[i];
    size_t paragraph = out.AlignToParagraph();
    out.Put16(instrument_pointers + 2 * i, static_cast<uint16_t>(paragraph));
    headers.push_back(out.size());
    out.U8(1);      // a sampled instrument
    for (size_t k = 0; k < 12; ++k) out.U8(k < in.file_name.size() ? static_cast<uint8_t>(in.file_name[k]) : 0);
    out.Zeros(3);   // sample pointer
    out.U32(static_cast<uint32_t>(in.pcm.size()));
    out.U32(in.loop ? in.loop_begin : 0);
    out.U32(in.loop ? in.loop_end : 0);
    out.U8(in.volume);
    out.U8(0);
    out.U8(0);  // not packed
    out.U8(in.loop ? 1 : 0);
    out.U32(in.c2_speed_hz);
    out.Zeros(12);
    out.Text(in.name, 28);
    out.Raw("SCRS", 4);
  }
  for (size_t i = 0; i < m.patterns.size(); ++i) {
    size_t paragraph = out.AlignToParagraph();
    if (paragraph > 0xFFFF) Fail("patterns beyond the reach of a parapointer");
    out.Put16(pattern_pointers + 2 * i, static_cast<uint16_t>(paragraph));
    WritePattern(m.patterns[i], out);
  }
  for (size_t i = 0; i < m.instruments.size(); ++i) {
    size_t paragraph = out.AlignToParagraph();
    if (paragraph > 0xFFFFFF) Fail("sample data beyond the reach of a parapointer");
    out.Put8(headers[i] + 0x0D, static_cast<uint8_t>(paragraph >> 16));
    out.Put16(headers[i] + 0x0E, static_cast<uint16_t>(paragraph));
    for (int8_t v : m.instruments[i].pcm) out.U8(static_cast<uint8_t>(v + 128));
  }
  out.AlignToParagraph();
  return out.Take();
}

}  // namespace s3m
