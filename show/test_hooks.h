// What only the tests reach in the driver.
#pragma once

#include <cstddef>
#include <cstdint>

// Tests: where the driver takes its blocks from, to hand back memory that is not zero or
// to fail with nullptr. nullptr here (always, outside the tests) is the ordinary
// allocation, and ResetShow puts nullptr back. A block must come from aligned (16)
// operator new[], as ResetShow frees it that way.
extern uint8_t* (*BlockAllocatorForTests)(size_t size);
