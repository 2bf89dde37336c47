// first_picture COMMAND [ARG...]: starts the show and prints the milliseconds from its exec
// to its window's mapping and to the first pixel of it that is not black; then ends it.
// The X server is DISPLAY's; the window is found by its title among the window manager's
// clients, its pixels read every half millisecond, through shared memory where the server
// offers it: a window's worth of pixels sent over the socket each time took the server
// milliseconds of its own, in which it drew nothing of the show's.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

Window FindShow(Display* display) {
  Atom clients = XInternAtom(display, "_NET_CLIENT_LIST", False), type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  Window found = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display), clients, 0, 1024, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    auto* windows = reinterpret_cast<Window*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display, windows[i], &name) && name) {
        if (std::strcmp(name, "the show") == 0 || std::strcmp(name, "Lumbo") == 0) found = windows[i];
        XFree(name);
      }
    }
    XFree(data);
  }
  return found;
}

bool AnyNonBlackIn(XImage* image, int width, int height) {
  for (int y = 0; y < height; y += 2)
    for (int x = 0; x < width; x += 2)
      if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0) return true;
  return false;
}

// The window's pixels in a shared segment, made again when the window's size changes.
struct SharedImage {
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  int width = 0, height = 0;

  void Release(Display* display) {
    if (!image) return;
    XShmDetach(display, &segment);
    XDestroyImage(image);
    shmdt(segment.shmaddr);
    image = nullptr;
  }
  bool Make(Display* display, int w, int h) {
    Release(display);
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    image = XShmCreateImage(display, visual, static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))),
                            ZPixmap, nullptr, &segment, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!image) return false;
    segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(h),
                           IPC_CREAT | 0600);
    if (segment.shmid < 0) {
      XDestroyImage(image);
      image = nullptr;
      return false;
    }
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    bool attached = XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides let go
    if (!attached) {
      XDestroyImage(image);
      shmdt(segment.shmaddr);
      image = nullptr;
      return false;
    }
    width = w;
    height = h;
    return true;
  }
};

bool AnyNonBlack(Display* display, Window window, int width, int height, SharedImage& shared, bool use_shm) {
  if (use_shm && (shared.width != width || shared.height != height || !shared.image)) {
    use_shm = shared.Make(display, width, height);
  }
  if (use_shm && XShmGetImage(display, window, shared.image, 0, 0, AllPlanes)) {
    return AnyNonBlackIn(shared.image, width, height);
  }
  XImage* image =
      XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return false;
  bool hit = AnyNonBlackIn(image, width, height);
  XDestroyImage(image);
  return hit;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_picture COMMAND [ARG...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "first_picture: no X display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  const bool use_shm = XShmQueryExtension(display);
  SharedImage shared;
  Window window = 0;
  double mapped = -1, picture = -1;
  while (MsSince(start) < 5000 && picture < 0) {
    if (!window) window = FindShow(display);
    XWindowAttributes attributes;
    if (window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
      if (mapped < 0) mapped = MsSince(start);
      if (AnyNonBlack(display, window, attributes.width, attributes.height, shared, use_shm)) picture = MsSince(start);
    }
    usleep(500);
  }
  shared.Release(display);
  std::printf("mapped %.1f ms, first picture %.1f ms\n", mapped, picture);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return picture < 0 ? 1 : 0;
}
