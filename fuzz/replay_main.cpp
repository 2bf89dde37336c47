// The regular build's stand-in for libFuzzer: runs the target's entry over every file of
// the directories (or the single files) named on the command line, so that CI replays
// the corpora without fuzzing. A directory that does not exist yet holds no inputs;
// finding no input at all is a failure, since then nothing was tested.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/test_support.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // Absolute before the first input, which moves the process into its scratch directory.
  std::vector<fs::path> named_paths;
  for (int a = 1; a < argc; ++a) named_paths.push_back(fs::absolute(argv[a]));

  size_t replayed = 0;
  for (const fs::path& named : named_paths) {
    std::error_code missing;
    std::vector<fs::path> inputs;
    if (fs::is_directory(named, missing)) {
      for (const auto& entry : fs::directory_iterator(named)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      }
      std::sort(inputs.begin(), inputs.end());  // the same order on every run
    } else if (fs::is_regular_file(named, missing)) {
      inputs.push_back(named);
    }
    std::printf("%s: %zu inputs\n", named.c_str(), inputs.size());
    for (const fs::path& input : inputs) {
      // Named first, so that a failing input is the last line before the report.
      std::printf("  %s\n", input.filename().c_str());
      std::fflush(stdout);
      const std::vector<uint8_t> bytes = ReadFileBytes(input);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++replayed;
    }
  }
  std::printf("replayed %zu inputs\n", replayed);
  return replayed > 0 ? 0 : 1;
}
