// The show's data directory: data.dat, introtxt.txt and, once composed, the soundtrack.
#pragma once

#include <filesystem>
#include <string>

#include "assets/show_files.h"
#include "lowlevel/result.h"

// Writes the files into directory (made if missing).
Status BuildDataFiles(const std::filesystem::path& directory);

// Writes bytes to path whole.
Status WriteFileBytes(const std::filesystem::path& path, const void* bytes, size_t size);
