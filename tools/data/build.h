// The show's data directory: data.dat, introtxt.txt and, once composed, the soundtrack.
#pragma once

#include <filesystem>
#include <string>


#include "assets/show_files.h"

// Writes the files into directory (made if missing). Returns "" or what went wrong.
std::string BuildDataFiles(const std::filesystem::path& directory);

// Writes bytes to path whole. Returns "" or what went wrong.
std::string WriteFileBytes(const std::filesystem::path& path, const void* bytes, size_t size);
