#include "scenes/scenes.h"

void DisplaceScene() {}
