// The X11 and Wayland desktops (Linux, the BSDs; not macOS): the display is named by the
// environment, and the sound comes through a sound server.
#include <SDL.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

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

}  // namespace sdl
