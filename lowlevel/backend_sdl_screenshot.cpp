// F12 where the platform keeps files: the frame on show as the raw indexed picture, and as
// the window shows it with the options in force, into the screenshot folder; one line on
// stderr names the files. The main flow only copies the frame; a thread of its own builds
// the window-sized picture and writes both, so that the show's refresh goes on.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "lowlevel/backend_sdl/sdl.h"
#include "lowlevel/screenshot.h"

namespace sdl {

namespace {

namespace fs = std::filesystem;

// The screenshots asked for, written one after another. The program's end waits for them,
// unless a stop signal came: then only the one being written is finished.
struct Writer {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<ScreenshotRequest> waiting;
  bool writing = false;
  bool ending = false;
  std::thread thread;

  ~Writer() {
    {
      std::lock_guard lock(mutex);
      ending = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }
};

// Presses waiting beside the one being written; each holds a copy of the frame, and the
// end waits for them: a press past these is refused.
constexpr size_t MostWaiting = 4;

Writer Shots;

// Called with the lock held.
void DropWaitingAfterSignal() {
  if (Shots.waiting.empty() || !StopSignalled()) return;
  const size_t dropped = Shots.waiting.size();
  Shots.waiting.clear();
  std::fprintf(stderr, "lumbo: %zu screenshot%s not written: the show was stopped\n", dropped,
               dropped == 1 ? "" : "s");
}

void WriteWaiting() {
  std::unique_lock lock(Shots.mutex);
  for (;;) {
    Shots.changed.wait(lock, [] { return Shots.ending || !Shots.waiting.empty(); });
    DropWaitingAfterSignal();
    if (Shots.waiting.empty()) {
      if (Shots.ending) return;
      Shots.changed.notify_all();
      continue;
    }
    ScreenshotRequest request = std::move(Shots.waiting.front());
    Shots.waiting.pop_front();
    Shots.writing = true;
    lock.unlock();
    std::string line;
    try {
      line = WriteScreenshot(request);
    } catch (const std::bad_alloc&) {
      line = "lumbo: screenshot: out of memory (the line naming its files could not be made)";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    lock.lock();
    Shots.writing = false;
    Shots.changed.notify_all();
  }
}

// The folder asked for; without one, or when it has gone, the pictures folder, else the home
// folder (as xdg-user-dir answers on an account with no folders set up), but never the data
// folder the show runs in, where an installed show keeps its own files, nor the folder it
// happened to be started in. Empty when none will do.
fs::path ScreenshotFolder() {
  std::error_code error;
  const fs::path chosen = Win.options.screenshots;
  if (!chosen.empty() && fs::is_directory(chosen, error)) return chosen;
  const fs::path data = fs::current_path(error);
  for (const fs::path& folder : {UserPicturesFolder(), XdgPicturesFolder("", nullptr, std::getenv("HOME"))}) {
    if (folder.empty() || !fs::is_directory(folder, error)) continue;
    if (!data.empty() && fs::equivalent(folder, data, error)) continue;
    return folder;
  }
  return {};
}

}  // namespace

bool HasScreenshots() { return true; }

void TakeScreenshot() {
  if (!Shown.valid || StopSignalled()) return;
  {
    std::lock_guard lock(Shots.mutex);
    if (Shots.waiting.size() >= MostWaiting) {
      std::fprintf(stderr, "lumbo: no screenshot: %zu are still waiting to be written; press F12 again in a moment\n",
                   Shots.waiting.size() + (Shots.writing ? 1 : 0));
      return;
    }
  }
  const fs::path folder = ScreenshotFolder();
  if (folder.empty()) {
    if (Win.options.screenshots.empty()) {
      std::fputs("lumbo: no screenshot: neither the pictures folder nor the home folder is there (--screenshots DIR names one)\n", stderr);
    } else {
      std::fprintf(stderr, "lumbo: no screenshot: %s is gone, and neither the pictures folder nor the home folder is there\n",
                   Win.options.screenshots.string().c_str());
    }
    return;
  }
  try {
    ScreenshotRequest request;
    request.folder = folder;
    request.when = static_cast<int64_t>(std::time(nullptr));
    const DisplayFrame frame = ShownFrame();
    request.indices.assign(frame.indices, frame.indices + static_cast<size_t>(frame.width) * frame.height);
    request.width = frame.width;
    request.height = frame.height;
    request.dac.assign(frame.dac, frame.dac + DacSize);
    request.look = Win.options.present;
    OutputSize(request.shown_width, request.shown_height);
    std::lock_guard lock(Shots.mutex);
    if (!Shots.thread.joinable()) Shots.thread = std::thread(WriteWaiting);
    Shots.waiting.push_back(std::move(request));
  } catch (const std::bad_alloc&) {
    std::fputs("lumbo: no screenshot: out of memory\n", stderr);
    return;
  } catch (const std::system_error& failure) {
    std::fprintf(stderr, "lumbo: no screenshot: %s\n", failure.what());
    return;
  }
  Shots.changed.notify_all();
}

}  // namespace sdl

void WaitForScreenshots() {
  std::unique_lock lock(sdl::Shots.mutex);
  sdl::Shots.changed.wait(lock, [] { return sdl::Shots.waiting.empty() && !sdl::Shots.writing; });
}
