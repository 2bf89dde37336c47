// The font's glyphs as drawn in the source, for the font picture and the title bars.
#pragma once

#include <cstdint>
#include <string_view>

// Whether the glyph of code (upper case, a figure or a sign, 142/153 for the umlauts, 92
// for the slash)
// has ink at column 0..9, row 0..9 of its cell.
bool GlyphInk(uint8_t code, int column, int row);

// Every code that has a glyph drawn, in sheet order.
std::string_view FontCharacters();
