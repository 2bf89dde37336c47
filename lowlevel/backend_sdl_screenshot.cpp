// F12 where the platform keeps files: the frame on show as the raw indexed picture, and as
// the window shows it with the options in force, into the screenshot folder; one line on
// stderr names the files.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "lowlevel/private/sdl.h"
#include "lowlevel/screenshot.h"

namespace sdl {

bool HasScreenshots() { return true; }

void TakeScreenshot() {
  if (!Shown.valid) return;
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path folder = Win.options.screenshots;
  if (folder.empty()) folder = UserPicturesFolder();
  if (folder.empty() || !fs::is_directory(folder, error)) folder = fs::current_path(error);
  int out_w = 0, out_h = 0;
  OutputSize(out_w, out_h);
  DisplayFrame frame = ShownFrame();
  std::vector<uint32_t> shown(static_cast<size_t>(std::max(out_w, 0)) * static_cast<size_t>(std::max(out_h, 0)));
  if (!shown.empty()) Presenter(Win.options.present).Draw(frame, shown.data(), out_w, out_h, out_w);
  auto now = static_cast<int64_t>(std::time(nullptr));
  for (int attempt = 0; attempt < 100; ++attempt) {
    ScreenshotNames names = ScreenshotNamesAt(now, attempt);
    fs::path raw = folder / names.raw, look = folder / names.shown;
    if (fs::exists(raw, error) || fs::exists(look, error)) continue;
    std::string problem = WritePalettePng(raw, frame.indices, frame.width, frame.height, frame.dac, -1, true);
    if (problem.empty() && !shown.empty()) problem = WriteRgbPng(look, shown.data(), out_w, out_h, out_w, -1, true);
    if (problem.empty()) {
      std::fprintf(stderr, "show: screenshot %s (as shown, %dx%d) and %s (the frame, %dx%d)\n", look.string().c_str(),
                   out_w, out_h, raw.string().c_str(), frame.width, frame.height);
    } else {
      std::fprintf(stderr, "show: no screenshot: %s\n", problem.c_str());
    }
    return;
  }
  std::fprintf(stderr, "show: no screenshot: too many in %s this second\n", folder.string().c_str());
}

}  // namespace sdl
