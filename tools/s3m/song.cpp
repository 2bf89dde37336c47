#include "tools/s3m/song.h"

// Not composed yet: the data tool writes no module while this is empty.
std::vector<uint8_t> BuildSoundtrack() { return {}; }
