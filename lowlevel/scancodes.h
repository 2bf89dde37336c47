// The PC keyboard's set-1 make codes of the keys the show reads. The release of a key is
// its make code | Release; extended keys come after the Prefix byte and land on their
// keypad twins' codes.
#pragma once

#include <cstdint>

namespace ScanCode {
constexpr uint8_t Escape = 0x01;
constexpr uint8_t Digit1 = 0x02;  // the main-row 1
constexpr uint8_t Digit2 = 0x03;  // the main-row 2
constexpr uint8_t Enter = 0x1C;
constexpr uint8_t Space = 0x39;
constexpr uint8_t Home = 0x47;     // keypad 7
constexpr uint8_t Up = 0x48;       // keypad 8
constexpr uint8_t PageUp = 0x49;   // keypad 9
constexpr uint8_t Left = 0x4B;     // keypad 4
constexpr uint8_t Right = 0x4D;    // keypad 6
constexpr uint8_t Keypad1 = 0x4F;  // also End
constexpr uint8_t End = Keypad1;
constexpr uint8_t Down = 0x50;  // keypad 2
constexpr uint8_t Keypad2 = Down;
constexpr uint8_t PageDown = 0x51;  // keypad 3
constexpr uint8_t Prefix = 0xE0;
constexpr uint8_t Release = 0x80;
}  // namespace ScanCode
