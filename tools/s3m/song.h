// The show's soundtrack, "lumbo(c).s3m", composed in source and written as an S3M file.
#pragma once

#include <cstdint>
#include <vector>

#include "lowlevel/result.h"

// The module's bytes, the same on every build; or why the writer refused the song.
Result<std::vector<uint8_t>> BuildSoundtrack();
