// The show's soundtrack, "lumbo(c).s3m", composed in source and written as an S3M file.
#pragma once

#include <cstdint>
#include <vector>

// The module's bytes; the same on every build.
std::vector<uint8_t> BuildSoundtrack();
