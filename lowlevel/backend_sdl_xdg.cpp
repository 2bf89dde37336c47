// The X11 and Wayland desktops (Linux, the BSDs; not macOS): the display is named by the
// environment, and the sound comes through a sound server.
#include <SDL.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "lowlevel/backend_sdl/sdl.h"

namespace sdl {

// Without a display SDL falls back to its offscreen driver, and the show would run unseen.
void RefuseWithoutDisplay() {
  if (Asked(SDL_HINT_VIDEODRIVER)) return;
  auto is_set = [](const char* variable) {
    const char* value = SDL_getenv(variable);
    return value != nullptr && *value != '\0';
  };
  if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY")) {
    Refuse("lumbo: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  }
}

// The launcher's id as the window's X11 class and Wayland app id, so that docks match the
// window with its launcher; SDL reads them from the environment, where a user's own
// setting wins.
void NameWindowClass() {
  SDL_setenv("SDL_VIDEO_X11_WMCLASS", DesktopAppId, 0);
  SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", DesktopAppId, 0);
}

// Sound servers first, before raw ALSA and its own complaints; SDL_AUDIODRIVER in the
// environment still decides.
void PreferSoundServers() { SDL_SetHint(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio,alsa,sndio,dsp"); }

bool QuietDeviceIsGone() { return true; }

// SIGHUP too: a closed terminal is the common way a show started from one is ended. No
// SA_RESTART, so that a call blocked when the signal comes returns and the show's next look
// at its events ends it.
void CatchStopSignals(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

// One precise sleep: the waits end at the next refresh at the latest, and the show looks
// at the keys only when a wait returns, so an event that woke the sleep sooner would reach
// it no sooner; waking for events first cost a second wake-up each refresh. A signal ends
// it early, and the wait's next look at its events sees it.
void Nap(int64_t ns) {
  timespec span{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  nanosleep(&span, nullptr);
}

namespace {

// The processes this one started: SDL's box runs in one of its own (X11), or is zenity
// (Wayland). Read from each process's stat line, whose fourth field is its parent. With
// `end`, each is ended; returns how many there were.
int ChildProcesses(bool end) {
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  const pid_t self = getpid();
  int count = 0;
  while (dirent* entry = readdir(proc)) {
    char* last = nullptr;
    long pid = std::strtol(entry->d_name, &last, 10);
    if (pid <= 0 || *last != '\0') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* stat = std::fopen(path, "r");
    if (!stat) continue;
    char line[512];
    bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    // "PID (NAME) STATE PPID ...": the name may hold blanks and parentheses, the last ')' ends it.
    const char* after_name = read ? std::strrchr(line, ')') : nullptr;
    char state = 0;
    long parent = 0;
    if (after_name && std::sscanf(after_name + 1, " %c %ld", &state, &parent) == 2 && parent == self) {
      ++count;
      // It shares the show's signal handler, which only notes a signal: only SIGKILL ends it.
      if (end) kill(static_cast<pid_t>(pid), SIGKILL);
    }
  }
  closedir(proc);
  return count;
}

}  // namespace

// SDL waits for its box's process without looking at signals: the box runs on a thread of
// its own while this one watches for a stop signal, which takes the box down, and labels the
// box with the show's class and icon once it is up. The labelling speaks Xlib only once the
// box's process exists: a fork while this thread held one of Xlib's locks would leave the
// box's copy of that lock held for good, and the box stuck.
bool ShowBoxUntilClosed(const char* title, const std::string& text, SDL_Window* show) {
  std::atomic<bool> closed{false};
  bool shown = false;
  std::thread box([&] {
    shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text.c_str(), nullptr) == 0;
    closed.store(true);
  });
  bool labelled = show == nullptr;
  bool stopped = false;
  while (!closed.load()) {
    if (!stopped && TakePendingSignal() != 0) {
      stopped = true;
      ChildProcesses(true);
    }
    if (!labelled && !stopped && ChildProcesses(false) > 0) labelled = LabelErrorBox(show);
    Nap(20'000'000);
  }
  box.join();
  return shown || stopped;
}

}  // namespace sdl
