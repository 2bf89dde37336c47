// No window icon: the browser shows the page's own.
#include "lowlevel/window_icon.h"

const int WindowIconSize = 0;
const unsigned char WindowIconRgba[] = {0};
