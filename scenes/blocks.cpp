/*
 * Defines the scenes' shared state; the pointers stay null until memory is assigned.
 */
#include "scenes/blocks.h"

uint8_t* SourcePage = nullptr;
uint8_t* WorkPage = nullptr;
uint8_t* ComposePage = nullptr;
uint8_t* TextBuffer = nullptr;
int16_t LineCount = 0;
int16_t TopLine = 0;
