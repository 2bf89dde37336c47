#include "scenes/scenes.h"

void TitleBarsScene() {}
