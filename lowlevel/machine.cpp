// The machine as a whole: its power-on state and the heap's 16-byte-aligned blocks.
#include <new>

#include "lowlevel/console.h"
#include "lowlevel/exit.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/private/state.h"
#include "lowlevel/vga.h"

uint8_t* AllocateBlock(size_t size) {
  // Zeroed: a block's bytes are defined before anyone writes them.
  return new (std::align_val_t(16), std::nothrow) uint8_t[size]();
}

void FreeBlock(uint8_t*& block) {
  if (block) ::operator delete[](block, std::align_val_t(16));
  block = nullptr;
}

void ResetLowLevel() {
  ResetConsole();
  ClearRunFailure();
  ResetVga();
  ResetKeyboard();
  ResetRandom();
  platform::Reset();
}
