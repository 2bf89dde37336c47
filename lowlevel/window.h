// What the command line asks of the window. Set once, before the show opens it; without a
// call the window is as it has always been.
#pragma once

#include <filesystem>

#include "lowlevel/present.h"

struct WindowOptions {
  PresentOptions present;   // the look, on either presentation path
  bool fullscreen = false;  // start in desktop full screen
  int width = 0;            // the window's first size; 0: as large as fits comfortably
  int height = 0;
  // Show frames on the display's refresh, without tearing: the latest the show has
  // finished when the display is ready. The show's own clock still runs everything.
  bool vsync = false;
  // F12's folder; empty, or gone: the pictures folder, else the home folder, never the data
  // folder the show reads from.
  std::filesystem::path screenshots;
};

void SetWindowOptions(const WindowOptions& options);
// Returns once every screenshot asked for has been written (they are written off the main
// flow); the end of the program waits for them too.
void WaitForScreenshots();

// One message box with a failure's reason, for a user who sees no terminal (the desktop
// launcher's --error-box, a Windows program without a console). Returns once it is closed.
void ShowErrorBox(const std::string& text);
