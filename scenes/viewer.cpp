#include "scenes/scenes.h"

void TextViewerScene() {}
