#include "scenes/scenes.h"

void CreditsScene() {}
