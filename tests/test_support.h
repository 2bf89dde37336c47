// Shared test fixtures: a fresh headless machine, the show's blocks, a scratch directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Resets the headless platform, the low-level state and the driver, then allocates and
// clears SourcePage, WorkPage, ComposePage and TextBuffer as the driver would.
void FreshShow();

// A temporary directory that the test works in (the show reads its files from the
// current directory); the previous directory comes back when it goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  void Write(const std::string& name, const std::string& text) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

// One line of introtxt.txt: the text padded to 31 characters, the quote mark, CR LF.
std::string FileLine(const std::string& text);
// That many file lines named by their number, so that no two look alike.
std::string NumberedText(int lines);

// One row of lumbo-capture's timeline.tsv.
struct TimelineRow {
  int64_t refresh;
  double time_s;
  std::string mode, scene;
  int position, top_line;
};
std::vector<TimelineRow> ReadTimeline(const std::filesystem::path& path);

// The built data directory (data.dat, introtxt.txt, lumbo(c).s3m) of this build tree.
std::filesystem::path BuiltDataDirectory();

// The DAC as 768 bytes, red, green, blue of each entry in turn.
std::vector<uint8_t> DacAsBytes();

// A copy of a page's 64000 bytes, to compare pages with.
std::vector<uint8_t> PageOf(const uint8_t* page);

// The fixtures' fixed pseudo-random sequence: neighbouring draws differ, so swapped or
// skipped pixels show.
uint32_t NextRandom(uint32_t& state);

// A picture record that stores every pixel as a literal, for fixtures. The markers are
// two values the picture does not use (the picture must leave two unused). palette is
// 768 six-bit values.
std::vector<uint8_t> EncodeLiteralRecord(const uint8_t* page, const uint8_t* palette);

// An archive with each record at its offset, zero padding between.
std::vector<uint8_t> BuildArchive(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& records);

// The address space this process takes now, in bytes (0 if it cannot be told): the base of
// an RLIMIT_AS that leaves it a given amount more.
size_t AddressSpaceBytes();

// `body` run in a forked child, so that limits set there and a hang or a crash stay there:
// what it returned, and how the child ended ("exit 0" when body returned, "exit 3" when an
// exception left it, else "exit N" or "signal N").
struct ChildRun {
  std::string how;
  std::string text;
};
ChildRun RunInChild(const std::function<std::string()>& body);
