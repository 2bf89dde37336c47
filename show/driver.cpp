// The show's main flow: the menu, the blocks, the soundtrack, the six scenes, the shutdown.
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "lowlevel/exit.h"
#include "lowlevel/lowlevel.h"
#include "lowlevel/scancodes.h"
#include "music/music.h"
#include "scenes/blocks.h"
#include "scenes/scenes.h"
#include "show/driver_state.h"
#include "show/failure.h"
#include "show/show.h"
#include "show/test_hooks.h"

uint8_t MusicChoice = 0;
const char* RunningScene = "menu";
uint8_t* (*BlockAllocatorForTests)(size_t size) = nullptr;

namespace {

constexpr ErrorPlace AllocationPlace{0x0001, 0x0094};

uint8_t* AllocateOrFail(size_t size) {
  uint8_t* block = BlockAllocatorForTests != nullptr ? BlockAllocatorForTests(size) : AllocateBlock(size);
  if (block == nullptr) RunError(203, AllocationPlace);
  return block;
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
      SetPaletteEntry(static_cast<uint8_t>(i), static_cast<uint8_t>(level), static_cast<uint8_t>(level),
                      static_cast<uint8_t>(level));
    }
    WaitRetrace();
  }
  // Both groups held in one pass: the second test wins and the show runs silent.
  for (;;) {
    bool chosen = false;
    if (KeyTable[ScanCode::Digit1] || KeyTable[ScanCode::Keypad1]) {
      MusicChoice = 0;
      chosen = true;
    }
    if (KeyTable[ScanCode::Digit2] || KeyTable[ScanCode::Keypad2]) {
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
  char name[256];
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
  // Every way out from here on runs the shutdown first; a run tells only its own failure.
  SetShutDownHook(ShutDownShow);
  ClearRunFailure();
  try {
    // Floating point is always present on the machines this builds for.
    InstallKeyboard();
    ShowMenu();

    RunningScene = "setup";
    // The driver owns the blocks for the whole process; a second run (tests) reuses them,
    // and one cut short by a failed allocation allocates what it is missing.
    if (SourcePage == nullptr) SourcePage = AllocateOrFail(PageSize);
    if (WorkPage == nullptr) WorkPage = AllocateOrFail(PageSize);
    if (ComposePage == nullptr) ComposePage = AllocateOrFail(PageSize);
    if (TextBuffer == nullptr) TextBuffer = AllocateOrFail(TextBufferSize);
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
    SetShutDownHook(nullptr);
    return 0;
  } catch (const ShowExit& exit) {
    RunningScene = "end";
    SetShutDownHook(nullptr);
    ReportRunFailure();
    return exit.code;
  } catch (const std::exception& failure) {
    // A failure no layer expected (memory outside the blocks, the file system): the
    // shutdown still runs, and the reason is said once.
    ReportUnexpectedFailure(failure.what());
    return UnexpectedFailureExitCode;
  }
}

void ReportUnexpectedFailure(const char* what) {
  RunShutDownHook();
  RunningScene = "end";
  SetShutDownHook(nullptr);
  ShowFailure failure;
  failure.kind = FailureKind::Unexpected;
  failure.detail = std::string("lumbo: stopped by an unexpected failure: ") + what;
  KeepRunFailure(std::move(failure));
  ReportRunFailure();
}

void ResetShow() {
  MusicReset();
  ResetLowLevel();
  SetShutDownHook(nullptr);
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
