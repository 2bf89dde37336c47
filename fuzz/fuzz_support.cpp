/*
 * Puts each fuzz input on disk under a plain name in the current directory, and gives a file that
 * cannot be written whole the same abort as a broken invariant.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "lowlevel/console.h"
#include "tests/test_support.h"

namespace fuzz {

void EnterScratchDirectory() {
  // Made once per process and removed at its exit; each input overwrites its file here.
  static ScratchDirectory scratch;
}

void WriteInputFile(const char* name, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) Fail(std::string("cannot create ") + name);
  // An empty input skips fwrite, yet fopen has already left an empty file in place of the previous
  // input's.
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  // Closing flushes buffered bytes, so a late write error shows here; testing fclose first closes
  // the file even after a short write.
  if (std::fclose(file) != 0 || !written) Fail(std::string("cannot write ") + name);
}

std::vector<uint8_t> BuiltDataFile(const std::string& name) {
  const std::filesystem::path path = BuiltDataDirectory() / name;
  std::error_code missing;
  if (!std::filesystem::is_regular_file(path, missing)) return {};
  return ReadFileBytes(path);
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string LastConsoleLine() { return ConsoleLog().empty() ? "" : ConsoleLog().back(); }

}  // namespace fuzz
