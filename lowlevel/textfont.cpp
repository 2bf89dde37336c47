/*
 * Holds the glyph rows RenderTextScreen looks up by character code.
 */
#include "lowlevel/vga.h"

const uint8_t TextFont[256][16] = {};
