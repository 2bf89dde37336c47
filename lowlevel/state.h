// Low-level state that the backends, the capture tool and the tests reach beyond the
// show's own procedures.
#pragma once

#include <cstdint>

bool KeyboardInstalled();
// Focus lost: every held key is released, so nothing stays stuck.
void ReleaseAllKeys();

// Back to the state at power-on. ResetLowLevel does every low-level device, the console
// and the platform; the others are its parts.
void ResetLowLevel();
void ResetKeyboard();
void ResetRandom();

// Time stamp of a platform time (exposed for the tests of the conversion).
int64_t UnitsOfNs(int64_t ns);
int32_t TimeStampOfNs(int64_t ns);
int64_t NsOfTimeStamp(int64_t units);
