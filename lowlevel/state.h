// Low-level state that the backends, the capture tool and the tests reach beyond the
// show's own procedures.
#pragma once

#include <cstdint>

bool KeyboardInstalled();
// Focus lost: every held key is released, so nothing stays stuck.
void ReleaseAllKeys();

// Back to the state at program start: display, keyboard, timer, generator.
void ResetKeyboard();
void ResetRandom();
void ResetLowLevel();

// Time stamp of a platform time (exposed for the tests of the conversion).
int64_t UnitsOfNs(int64_t ns);
int32_t TimeStampOfNs(int64_t ns);
int64_t NsOfTimeStamp(int64_t units);
