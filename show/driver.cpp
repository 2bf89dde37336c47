// The show's main flow: the menu, the blocks, the soundtrack, the six scenes, the shutdown.
#include <cstring>
#include <new>

#include "lowlevel/lowlevel.h"
#include "lowlevel/platform.h"
#include "lowlevel/state.h"
#include "music/music.h"
#include "scenes/scenes.h"
#include "show/driver_state.h"
#include "show/show.h"

uint8_t* SourcePage = nullptr;
uint8_t* WorkPage = nullptr;
uint8_t* ComposePage = nullptr;
uint8_t* TextBuffer = nullptr;
int16_t LineCount = 0;
int16_t TopLine = 0;
uint8_t MusicChoice = 0;
const char* RunningScene = "menu";
uint8_t* (*BlockAllocatorForTests)(size_t size) = nullptr;

namespace {

constexpr ErrorPlace AllocationPlace{0x0001, 0x0094};
constexpr char ModuleName[] = "lumbo(c).s3m";

// The window's close button and the termination signals: an orderly end from inside
// whatever wait the show is in.
void QuitFromPlatform(int exit_code) {
  ShutDownShow();
  EndShow(exit_code);
}

uint8_t* AllocateBlock(size_t size) {
  uint8_t* block = BlockAllocatorForTests != nullptr
                       ? BlockAllocatorForTests(size)
                       : new (std::align_val_t(16), std::nothrow) uint8_t[size];
  if (block == nullptr) RunError(203, AllocationPlace);
  return block;
}

void FreeBlock(uint8_t*& block) {
  if (block) ::operator delete[](block, std::align_val_t(16));
  block = nullptr;
}

void ShowMenu() {
  EnterTextMode();
  for (int i = 1; i <= 16; ++i) SetPaletteEntry(static_cast<uint8_t>(i), 0, 0, 0);
  WriteConsoleLine("");
  WriteConsoleLine("");
  WriteConsoleLine("Uses midas sound system");
  WriteConsoleLine("");
  WriteConsoleLine("Choose : ");
  WriteConsoleLine("");
  WriteConsoleLine("1 - Musics");
  WriteConsoleLine("2 - No musics ");
  for (int level = 0; level <= 63; ++level) {
    for (int i = 1; i <= 16; ++i) {
      SetPaletteEntry(static_cast<uint8_t>(i), static_cast<uint8_t>(level),
                      static_cast<uint8_t>(level), static_cast<uint8_t>(level));
    }
    WaitRetrace();
  }
  // Both groups held in one pass: the second test wins and the show runs silent.
  for (;;) {
    bool chosen = false;
    if (KeyTable[0x02] || KeyTable[0x4F]) {
      MusicChoice = 0;
      chosen = true;
    }
    if (KeyTable[0x03] || KeyTable[0x50]) {
      MusicChoice = 1;
      chosen = true;
    }
    if (chosen) break;
    IdleWait();
  }
}

void StartSoundtrack() {
  MusicSetDefaults();
  if (MusicChoice == 1) MusicUseSilentDevice();
  MusicInit();
  Driver.kit_initialised = true;
  char name[sizeof ModuleName];
  ToAsciiz(name, ModuleName);
  Driver.module = MusicLoad(name);
  Driver.module_loaded = true;
  MusicPlay(Driver.module, 0);
  Driver.module_playing = true;
}

void RunScene(const char* name, void (*scene)()) {
  RunningScene = name;
  scene();
}

}  // namespace

int ShowMain() {
  SetQuitHandler(QuitFromPlatform);
  try {
    // Floating point is always present on the machines this builds for.
    InstallKeyboard();
    ShowMenu();

    RunningScene = "setup";
    // The driver owns the blocks for the whole process; a second run (tests) reuses them,
    // and one cut short by a failed allocation allocates what it is missing.
    if (SourcePage == nullptr) SourcePage = AllocateBlock(PageSize);
    if (WorkPage == nullptr) WorkPage = AllocateBlock(PageSize);
    if (ComposePage == nullptr) ComposePage = AllocateBlock(PageSize);
    if (TextBuffer == nullptr) TextBuffer = AllocateBlock(TextBufferSize);
    ClearPage(SourcePage);
    ClearPage(WorkPage);
    ClearPage(ComposePage);
    // Whole, although the viewer clears its first 32001 bytes itself: a text with more
    // quote marks than lines draws from the rest.
    std::memset(TextBuffer, 0, TextBufferSize);

    StartSoundtrack();
    EnterGraphicsMode();
    Driver.graphics_mode = true;
    StartFineTimer();
    LineCount = 0;

    RunScene("logo", LogoScene);
    RunScene("mosaic", MosaicScene);
    RunScene("displace", DisplaceScene);
    RunScene("titlebars", TitleBarsScene);
    RunScene("viewer", TextViewerScene);
    RunScene("credits", CreditsScene);

    RunningScene = "end";
    ShutDownShow();
    return 0;
  } catch (const ShowExit& exit) {
    RunningScene = "end";
    return exit.code;
  }
}

void ResetShow() {
  FreeBlock(SourcePage);
  FreeBlock(WorkPage);
  FreeBlock(ComposePage);
  FreeBlock(TextBuffer);
  LineCount = 0;
  TopLine = 0;
  MusicChoice = 0;
  RunningScene = "menu";
  BlockAllocatorForTests = nullptr;
  Driver = DriverState{};
}
