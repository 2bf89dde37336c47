// The low level's own state that its backends and the tests reach beyond the show's
// procedures.
#pragma once

#include <cstdint>

bool KeyboardInstalled();
// Focus lost: every held key is released, so nothing stays stuck.
void ReleaseAllKeys();

// Parts of ResetLowLevel.
void ResetKeyboard();
void ResetRandom();

// Time stamp of a platform time (exposed for the tests of the conversion).
int64_t UnitsOfNs(int64_t ns);
int32_t TimeStampOfNs(int64_t ns);
int64_t NsOfTimeStamp(int64_t units);
