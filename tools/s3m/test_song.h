// A small module for tests and fixtures.
#pragma once

#include <cstdint>

#include "tools/s3m/s3m_writer.h"

namespace s3m {

// `orders` patterns of `rows` rows (1 to 64), played once each in order: a looped square
// wave, one note at the top of each pattern, a little higher every order. An order lasts
// rows * speed * 2.5 / tempo seconds.
Module TestSong(int orders, int rows, uint8_t speed, uint8_t tempo);

}  // namespace s3m
