// The pictures folder on Windows: the user's Pictures known folder, wherever it was moved.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they build on.
#include <knownfolders.h>
#include <shlobj.h>

#include "lowlevel/screenshot.h"

namespace fs = std::filesystem;

fs::path UserPicturesFolder() {
  PWSTR folder = nullptr;
  fs::path pictures;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_DEFAULT, nullptr, &folder))) pictures = folder;
  CoTaskMemFree(folder);
  return pictures;
}
