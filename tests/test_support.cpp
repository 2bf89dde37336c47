#include "tests/test_support.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "lowlevel/headless.h"
#include "lowlevel/lowlevel.h"
#include "music/music.h"
#include "show/show.h"

void FreshShow() {
  headless::Reset();
  ResetShow();
  MusicSetPositionSource(nullptr);
  SourcePage = new (std::align_val_t(16)) uint8_t[PageSize];
  WorkPage = new (std::align_val_t(16)) uint8_t[PageSize];
  ComposePage = new (std::align_val_t(16)) uint8_t[PageSize];
  TextBuffer = new (std::align_val_t(16)) uint8_t[TextBufferSize]();
  ClearPage(SourcePage);
  ClearPage(WorkPage);
  ClearPage(ComposePage);
}

ScratchDirectory::ScratchDirectory() {
  std::random_device entropy;
  previous_ = std::filesystem::current_path();
  for (;;) {
    path_ = std::filesystem::temp_directory_path() / ("show-test-" + std::to_string(entropy()));
    if (std::filesystem::create_directory(path_)) break;
  }
  std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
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

std::filesystem::path BuiltDataDirectory() { return SHOW_DATA_DIR; }
