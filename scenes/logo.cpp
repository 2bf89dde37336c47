#include "scenes/scenes.h"

void LogoScene() {}
