// What the fuzz targets share: the entry libFuzzer calls, one scratch directory per
// process for the files an input becomes, and the report of a broken invariant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// Makes the process's scratch directory the current one, once; later calls do nothing.
// The show reads its files from the current directory, so every input is written there.
void EnterScratchDirectory();

// Writes the input as the file `name` of the current directory, whole, with one write.
void WriteInputFile(const char* name, const uint8_t* data, size_t size);

// The bytes of a file of the build tree's data directory (data.dat, introtxt.txt...);
// empty when the file is not there.
std::vector<uint8_t> BuiltDataFile(const std::string& name);

// An invariant broke: says which and aborts, so that the fuzzer keeps the input and the
// replay test fails.
[[noreturn]] void Fail(const std::string& what);

// The last console line, or "" when none was written.
std::string LastConsoleLine();

}  // namespace fuzz
