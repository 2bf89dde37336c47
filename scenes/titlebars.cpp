// The title bars: the top bar slides down and the bottom bar rises, one step per
// retrace, over the displacement scene's last frame; the result becomes the background
// of the text viewer and the credits.
#include "assets/picture.h"
#include "lowlevel/lowlevel.h"
#include "scenes/blocks.h"
#include "scenes/scenes.h"

namespace {

constexpr int BarRows = 16;
constexpr int BottomBarPictureRow = 18;  // picture rows 18..33; rows 16, 17 never show
constexpr int32_t HoldUnits = 2000;      // about 0.43 s

}  // namespace

void TitleBarsScene() {
  LoadPicture(TitleBarsPictureOffset, WorkPage);

  // Step i shows the bar's lowest i rows at the top: its lower edge leads the way down.
  for (int i = 1; i <= BarRows; ++i) {
    CopyRect(0, static_cast<int16_t>(BarRows - i), PageWidth, static_cast<int16_t>(i), 0, 0, WorkPage, Screen);
    WaitRetrace();
  }

  // Step i places i rows with the top one on Screen row 201 - i. The last of them would
  // land on row 200, past the Screen, so only the first i - 1 are copied; step 1 copies
  // nothing and still waits its retrace.
  for (int i = 1; i <= BarRows + 1; ++i) {
    if (i > 1) {
      CopyRect(0, BottomBarPictureRow, PageWidth, static_cast<int16_t>(i - 1), 0,
               static_cast<int16_t>(PageHeight + 1 - i), WorkPage, Screen);
    }
    WaitRetrace();
  }

  WaitUnits(HoldUnits);
  CopyPage(Screen, SourcePage);
}
