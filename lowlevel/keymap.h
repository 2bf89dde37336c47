// Physical keys (USB HID usage IDs, which SDL's scancodes are) to PC set-1 make codes.
#pragma once

#include <cstdint>

struct Set1Key {
  uint8_t make_code;  // 0: the PC keyboard has no such key
  bool extended;      // sent after an E0h prefix; lands on the same entry as its keypad twin
};

Set1Key Set1KeyOfUsbUsage(int usage);
