// The keyboard table and its handler. The backend plays the keyboard controller: it hands
// every set-1 byte it would have put on port 60h to KeyboardIsr, whether or not the
// handler is installed, and EscapeDown reads that last byte like the port.
#include "lowlevel/lowlevel.h"
#include "lowlevel/scancodes.h"
#include "lowlevel/private/state.h"

namespace {
uint8_t Table[128];
bool Installed = false;
uint8_t LastByte = 0;  // what port 60h would hold
}  // namespace

const uint8_t (&KeyTable)[128] = Table;

void KeyboardIsr(uint8_t scan_byte) {
  LastByte = scan_byte;
  if (!Installed) return;
  // E0h/E1h prefixes land in entries 60h/61h as releases, like the original handler.
  Table[scan_byte & 0x7F] = (scan_byte & ScanCode::Release) ? 0 : 0x80;
}

void InstallKeyboard() {
  for (auto& entry : Table) entry = 0;
  Installed = true;
}

void RestoreKeyboard() { Installed = false; }

bool EscapeDown() { return LastByte == ScanCode::Escape; }

bool KeyboardInstalled() { return Installed; }

void ReleaseAllKeys() {
  for (int code = 1; code < 128; ++code) {
    if (Table[code]) KeyboardIsr(static_cast<uint8_t>(code | ScanCode::Release));
  }
}

void ResetKeyboard() {
  for (auto& entry : Table) entry = 0;
  Installed = false;
  LastByte = 0;
}
