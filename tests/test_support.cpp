#include "tests/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "lowlevel/exit.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/vga.h"
#include "scenes/blocks.h"
#include "show/show.h"

void FreshShow() {
  ResetShow();
  // The tests stand in for the driver: its shutdown is every way out's first step.
  SetShutDownHook(ShutDownShow);
  SourcePage = AllocateBlock(PageSize);
  WorkPage = AllocateBlock(PageSize);
  ComposePage = AllocateBlock(PageSize);
  TextBuffer = AllocateBlock(TextBufferSize);
}

ScratchDirectory::ScratchDirectory() {
  std::random_device entropy;
  previous_ = std::filesystem::current_path();
  // create_directory returns false when the name is already taken, so a clash draws another
  // number; a real failure throws and ends the loop.
  for (;;) {
    path_ = std::filesystem::temp_directory_path() / ("show-test-" + std::to_string(entropy()));
    if (std::filesystem::create_directory(path_)) break;
  }
  std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  // Step out before deleting, so that the process is not left in a directory that no longer
  // exists.
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  // A test may have taken away its own rights to the directory, and without them the entries
  // inside could not be removed. Errors here and in the removal are dropped, as cleanup must not
  // throw from a destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

void ScratchDirectory::Write(const std::string& name, const std::string& text) const {
  Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path BuiltDataDirectory() { return LUMBO_DATA_DIR; }

std::vector<uint8_t> EncodeLiteralRecord(const uint8_t* page, const uint8_t* palette) {
  bool used[256] = {};
  for (int o = 0; o < PageSize; ++o) used[page[o]] = true;
  std::vector<uint8_t> markers;
  for (int v = 255; v >= 0 && markers.size() < 2; --v) {
    if (!used[v]) markers.push_back(static_cast<uint8_t>(v));
  }
  if (markers.size() < 2) throw std::invalid_argument("the picture leaves no two values for markers");
  // Reserved first: growing a two-byte vector here is a false -Warray-bounds in GCC 12 -O3.
  std::vector<uint8_t> record;
  record.reserve(2 + 63998 + 4 + 768);
  record.push_back(markers[0]);
  record.push_back(markers[1]);
  record.insert(record.end(), page, page + 63998);
  // Pixel 63999 only changes under a run: a count-1 run at 63998 covers 63998 and 63999
  // and leaves p at 63998, where the last literal ends the stream.
  record.insert(record.end(), {markers[0], 1, page[63999], page[63998]});
  record.insert(record.end(), palette, palette + 768);
  return record;
}

// Records must come in rising offset order. After a 10-byte record at 0, one at 16 is preceded by
// 6 zeros, while one at 8 throws.
std::vector<uint8_t> BuildArchive(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& records) {
  std::vector<uint8_t> archive;
  for (const auto& [offset, record] : records) {
    if (archive.size() < offset) archive.resize(offset, 0);
    if (archive.size() > offset) throw std::invalid_argument("records overlap");
    archive.insert(archive.end(), record.begin(), record.end());
  }
  return archive;
}

std::vector<uint8_t> DacAsBytes() {
  const std::array<uint8_t, 768> dac = DacBytes();
  return std::vector<uint8_t>(dac.begin(), dac.end());
}

std::vector<uint8_t> PageOf(const uint8_t* page) { return std::vector<uint8_t>(page, page + PageSize); }

// Unsigned arithmetic wraps modulo 2^32, so the same seed gives the same sequence everywhere;
// state 0 moves on to 1013904223.
uint32_t NextRandom(uint32_t& state) { return state = state * 1664525u + 1013904223u; }

std::vector<TimelineRow> ReadTimeline(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the header
  std::vector<TimelineRow> rows;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    TimelineRow row;
    // Fields are split at whitespace, so mode and scene must each be a single word.
    fields >> row.refresh >> row.time_s >> row.mode >> row.scene >> row.position >> row.top_line;
    rows.push_back(row);
  }
  return rows;
}

std::string FileLine(const std::string& text) {
  std::string line = text;
  line.resize(31, ' ');
  return line + "'\r\n";
}

std::string NumberedText(int lines) {
  std::string text;
  for (int r = 0; r < lines; ++r) text += FileLine("LINE " + std::to_string(r));
  return text;
}

size_t AddressSpaceBytes() {
  long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  // The first field of statm is the total virtual size, counted in pages.
  if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
  std::fclose(statm);
  return static_cast<size_t>(pages) * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

ChildRun RunInChild(const std::function<std::string()>& body) {
  int report[2];
  if (::pipe(report) != 0) return {"no pipe", ""};
  const pid_t child = ::fork();
  if (child < 0) return {"no child", ""};
  // The child leaves through _exit on each path, so it never returns into the test runner or
  // flushes stdio buffers copied from the parent.
  if (child == 0) {
    ::close(report[0]);
    std::string text;
    try {
      text = body();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(report[1]);
  ChildRun run;
  char chunk[512];
  // Read to the end before waiting: a child with more text than the pipe holds would block in
  // write, and the parent would wait forever. The end is seen only once the write ends are closed,
  // the parent's own included.
  for (ssize_t got; (got = ::read(report[0], chunk, sizeof chunk)) > 0;)
    run.text.append(chunk, static_cast<size_t>(got));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.how =
      WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "signal " + std::to_string(WTERMSIG(status));
  return run;
}
