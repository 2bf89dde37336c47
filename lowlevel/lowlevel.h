// Screen, keyboard and timer services: the show's only layer over the machine.
// Scenes and the driver reach the display, the keyboard and the clock through these
// procedures alone; which platform stands behind them is decided by the backend linked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int PageWidth = 320;
constexpr int PageHeight = 200;
constexpr int PageSize = PageWidth * PageHeight;  // 64000 bytes, one palette index each

// The page the display shows in graphics mode. Every page operation accepts it.
extern uint8_t* const Screen;

// 80h while the key with that set-1 make code is held, 0 otherwise. Only KeyboardIsr
// writes it; everyone else reads.
extern const uint8_t (&KeyTable)[128];

// Pages and rectangles. No clipping: rectangles are the caller's to keep inside.
void ClearPage(uint8_t* page);
void FillPage(uint8_t* page, uint8_t colour);
void CopyPage(const uint8_t* source, uint8_t* destination);
void CopyRect(int16_t sx, int16_t sy, int16_t w, int16_t h, int16_t dx, int16_t dy, const uint8_t* source,
              uint8_t* destination);
void CopyRectWide(int16_t sx, int16_t sy, int16_t w, int16_t h, int16_t dx, int16_t dy, const uint8_t* source,
                  uint8_t* destination);

// Per-pixel passes of the logo scene.
void BlurPage(uint8_t* page);
void FadePage(uint8_t* page, uint8_t step);

// Display. Palette components are 0..63 and take effect from the next refresh.
void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void WaitRetrace();
void EnterGraphicsMode();  // mode 13h: 320x200, 256 colours
void EnterTextMode();      // mode 3: 80x25 colour text
void SetVideoMode(uint8_t mode);

// Keyboard. The backend delivers every set-1 byte (make or break) to KeyboardIsr.
void KeyboardIsr(uint8_t scan_byte);
void InstallKeyboard();
void RestoreKeyboard();
bool EscapeDown();

// Time stamps: 1/256 of the 18.2065 Hz system tick, about 214.55 us a unit.
void StartFineTimer();
int32_t ReadTimeStamp();
void WaitUnits(int32_t n);

// One pass of a polling loop (the menu's key test, the wait for a song position).
// The real backend sleeps until a key event or the next refresh; the headless one
// lets a little virtual time pass. Either way the loop sees the same results.
void IdleWait();

// A zeroed block of `size` bytes on a 16-byte boundary, or nullptr when memory is out.
uint8_t* AllocateBlock(size_t size);
// Frees a block of AllocateBlock and empties the pointer.
void FreeBlock(uint8_t*& block);

// Copies text (at most 255 characters) to destination with a terminating 0.
char* ToAsciiz(char* destination, std::string_view text);

// The text console: one line at the cursor in the normal colour, then a line break.
void WriteConsoleLine(std::string_view text);

// The uniform pseudo-random generator with its fixed starting state: 0 .. n - 1.
uint16_t Random(uint16_t n);

// Back to the state at power-on: every low-level device, the console and the platform
// (tests, the capture tool).
void ResetLowLevel();
