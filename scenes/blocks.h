// What the scenes share: the blocks the driver allocates before the first scene and the
// viewer's counters.
#pragma once

#include <cstdint>

#include "assets/show_files.h"

extern uint8_t* SourcePage;
extern uint8_t* WorkPage;
extern uint8_t* ComposePage;
extern uint8_t* TextBuffer;  // TextBufferSize bytes

extern int16_t LineCount;  // lines of the viewer text
extern int16_t TopLine;    // the line drawn at the top of the viewer
