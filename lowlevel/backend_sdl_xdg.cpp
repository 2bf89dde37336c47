// The X11 and Wayland desktops (Linux, the BSDs; not macOS): the display is named by the
// environment, and the sound comes through a sound server.
#include <SDL.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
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

// XCOMPOSEFILE names the compose table the input method reads: for a UTF-8 locale half a
// megabyte, 5 to 10 ms of the start-up, of sequences the show has no use for (it takes
// keys by position, never text). The user's own setting is back once SDL is started, for
// the programs the show starts.
int StartVideo() {
  const char* set = std::getenv("XCOMPOSEFILE");
  const std::string users = set != nullptr ? set : "";
  setenv("XCOMPOSEFILE", "/dev/null", 1);
  int result = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  if (set != nullptr) {
    setenv("XCOMPOSEFILE", users.c_str(), 1);
  } else {
    unsetenv("XCOMPOSEFILE");
  }
  return result;
}

// Sound servers first, before raw ALSA and its own complaints; SDL_AUDIODRIVER in the
// environment still decides. PulseAudio's protocol before PipeWire's own, which PipeWire
// desktops serve too (pipewire-pulse): SDL's PipeWire driver calls for sound on
// PipeWire's thread, at the priority of any other, and with every core busy it dropped a
// period (23 ms) in half the runs; its Pulse driver calls from SDL's own audio thread,
// raised to the highest priority SDL may give it.
void PreferSoundServers() { SDL_SetHint(SDL_HINT_AUDIODRIVER, "pulseaudio,pipewire,alsa,sndio,dsp"); }

namespace {

// The socket a sound server's clients connect to, as its client library finds it; empty
// where the server is not on this machine's file system (a network server, another driver).
std::string ServerSocket(const char* driver) {
  auto value = [](const char* variable) {
    const char* text = SDL_getenv(variable);
    return std::string(text != nullptr ? text : "");
  };
  std::string runtime = value("XDG_RUNTIME_DIR");
  if (std::strcmp(driver, "pipewire") == 0) {
    std::string folder = value("PIPEWIRE_RUNTIME_DIR");
    if (folder.empty()) folder = runtime;
    std::string name = value("PIPEWIRE_REMOTE");
    if (name.empty()) name = "pipewire-0";
    if (name[0] == '/') return name;
    return folder.empty() ? "" : folder + "/" + name;
  }
  if (std::strcmp(driver, "pulseaudio") == 0) {
    std::string server = value("PULSE_SERVER");
    if (server.rfind("unix:", 0) == 0) return server.substr(5);
    if (!server.empty()) return server[0] == '/' ? server : "";
    return runtime.empty() ? "" : runtime + "/pulse/native";
  }
  return "";
}

}  // namespace

// A server that has ended refuses its socket (or has removed it); one that is only slow,
// stopped or waking still takes the connection into its queue, so it is never mistaken for
// gone. The connection is closed at once, before a word is said.
namespace {

// ALSA's error handler (snd_lib_error_handler_t); SDL loads the library itself, when it
// tries ALSA, so the show reaches it the same way rather than link it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                  ...);
void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
void* Alsa = nullptr;

}  // namespace

// With no sound card every start printed ALSA's eight lines of its search before the
// show's own "plays silent": while SDL looks for a driver ALSA keeps quiet, and afterwards
// it speaks as it always does, so an error of a device in use still reaches stderr.
void QuietSoundLibraries(bool quiet) {
  if (quiet && Alsa == nullptr) Alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (Alsa == nullptr) return;
  auto set_handler = reinterpret_cast<int (*)(AlsaErrorHandler)>(dlsym(Alsa, "snd_lib_error_set_handler"));
  if (set_handler != nullptr) set_handler(quiet ? DropAlsaMessage : nullptr);
  if (!quiet) {
    dlclose(Alsa);
    Alsa = nullptr;
  }
}

bool SoundServerGone(const char* driver) {
  std::string path = ServerSocket(driver);
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool gone = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
              (errno == ECONNREFUSED || errno == ENOENT);
  close(fd);
  return gone;
}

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

// SDL's renderer or the window's surface draws.
bool DrawsItself() { return false; }
void DrawItself(const DisplayFrame&) {}

}  // namespace sdl
