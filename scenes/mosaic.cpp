#include "scenes/scenes.h"

void MosaicScene() {}
