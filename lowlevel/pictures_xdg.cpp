// The pictures folder on free desktops, as xdg-user-dir finds it.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lowlevel/screenshot.h"

namespace fs = std::filesystem;

fs::path UserPicturesFolder() {
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path dirs;
  // A relative or empty XDG_CONFIG_HOME counts as unset, so the lookup falls back to .config under
  // HOME.
  if (config != nullptr && *config == '/') {
    dirs = fs::path(config) / "user-dirs.dirs";
  } else if (home != nullptr && *home != '\0') {
    dirs = fs::path(home) / ".config" / "user-dirs.dirs";
  }
  std::string text;
  if (!dirs.empty()) {
    std::ifstream file(dirs, std::ios::binary);
    std::stringstream contents;
    // A file that is missing or empty only sets stream fail bits, so text stays empty.
    contents << file.rdbuf();
    text = contents.str();
  }
  // Either pointer is null when its variable is unset.
  return XdgPicturesFolder(text, std::getenv("XDG_PICTURES_DIR"), home);
}
