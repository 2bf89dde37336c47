// The closing credits: three lines in the bitmap font over the title bars background,
// held for about 3.2 seconds. The font, its palette and the background are the viewer's.
#include <cstring>
#include <string>

#include "lowlevel/lowlevel.h"
#include "scenes/blocks.h"
#include "scenes/scenes.h"

namespace {

constexpr int LeadingBlanks = 34;
constexpr size_t EntryWidth = 35;
constexpr const char* Entries[] = {"code - zub", "music - tarvik 7", "graphics - quandelor"};
constexpr int CopiedCharacters = 124;  // the blanks padding the last entry never arrive
constexpr int ClearedTo = 150;         // offsets 124..150 end the third line
constexpr int CreditX = 20;
constexpr int CreditY[] = {68, 88, 108};
constexpr int32_t HoldUnits = 15000;  // about 3.2 s; no key shortens it

}  // namespace

void CreditsScene() {
  CopyPage(SourcePage, ComposePage);
  TopLine = 1;

  // Entries are 35 characters while lines are 34 bytes apart, so each credit starts one
  // cell further right than the one above.
  std::string credits(LeadingBlanks, ' ');
  for (const char* entry : Entries) {
    std::string field(entry);
    field.resize(EntryWidth, ' ');
    credits += field;
  }
  std::memcpy(TextBuffer, credits.data(), CopiedCharacters);
  std::memset(TextBuffer + CopiedCharacters, 0, ClearedTo - CopiedCharacters + 1);

  for (int i = 0; i < 3; ++i) DrawTextLine(TopLine + i, CreditX, CreditY[i]);
  CopyPage(ComposePage, Screen);
  WaitUnits(HoldUnits);
}
