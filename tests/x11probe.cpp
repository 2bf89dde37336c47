// A test helper for the real window under Xvfb: looks at a window's pixels and asks it to
// close the way a window manager's close button does.
//   x11probe colours WINDOW   prints "dark=N grey=N colour=N" for the window's pixels
//   x11probe close WINDOW     sends WM_DELETE_WINDOW
//   x11probe shot WINDOW FILE writes the window's pixels as a binary PPM
//   x11probe extent WINDOW    prints "size=WxH lit=X0,Y0,X1,Y1": the window's size and the
//                             bounding box of its pixels that are not dark (inclusive)
//   x11probe maximize WINDOW  asks the window manager to maximize the window
//   x11probe restore WINDOW   and to take the maximized state back
//   x11probe compare A B      prints "size=WxH max=N" for two PPM shots of one size: the
//                             largest difference of one channel of one pixel
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool ReadPpm(const char* path, int& width, int& height, std::vector<unsigned char>& pixels) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  int max = 0;
  bool ok = std::fscanf(file, "P6 %d %d %d", &width, &height, &max) == 3 && max == 255 && std::fgetc(file) != EOF;
  if (ok) {
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    ok = std::fread(pixels.data(), 1, pixels.size(), file) == pixels.size();
  }
  std::fclose(file);
  return ok;
}

int Compare(const char* a_path, const char* b_path) {
  int aw = 0, ah = 0, bw = 0, bh = 0;
  std::vector<unsigned char> a, b;
  if (!ReadPpm(a_path, aw, ah, a) || !ReadPpm(b_path, bw, bh, b)) {
    std::fprintf(stderr, "x11probe: cannot read the shots\n");
    return 2;
  }
  if (aw != bw || ah != bh) {
    std::printf("size=%dx%d other=%dx%d\n", aw, ah, bw, bh);
    return 1;
  }
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  std::printf("size=%dx%d max=%d\n", aw, ah, worst);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return Compare(argv[2], argv[3]);
  if (argc != 3 && !(argc == 4 && std::strcmp(argv[1], "shot") == 0)) {
    std::fprintf(stderr, "usage: x11probe colours|close|extent|maximize|restore WINDOW, x11probe shot WINDOW FILE\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11probe: no display\n");
    return 2;
  }
  Window window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
  if (std::strcmp(argv[1], "close") == 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
  }
  bool maximize = std::strcmp(argv[1], "maximize") == 0;
  if (maximize || std::strcmp(argv[1], "restore") == 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = maximize ? 1 : 0;  // add or remove
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1;  // a normal application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    return 0;
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 2;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return 2;
  std::FILE* shot = argc == 4 ? std::fopen(argv[3], "wb") : nullptr;
  if (shot) std::fprintf(shot, "P6\n%d %d\n255\n", attributes.width, attributes.height);
  long dark = 0, grey = 0, colour = 0;
  int lit_x0 = attributes.width, lit_y0 = attributes.height, lit_x1 = -1, lit_y1 = -1;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      int r = static_cast<int>((pixel >> 16) & 0xFF), g = static_cast<int>((pixel >> 8) & 0xFF),
          b = static_cast<int>(pixel & 0xFF);
      if (shot) {
        std::fputc(r, shot);
        std::fputc(g, shot);
        std::fputc(b, shot);
      }
      int hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
      int lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
      if (hi >= 24) {
        if (x < lit_x0) lit_x0 = x;
        if (y < lit_y0) lit_y0 = y;
        if (x > lit_x1) lit_x1 = x;
        if (y > lit_y1) lit_y1 = y;
      }
      if (hi < 24) {
        ++dark;
      } else if (hi - lo < 24) {
        ++grey;
      } else {
        ++colour;
      }
    }
  }
  if (shot) std::fclose(shot);
  if (std::strcmp(argv[1], "extent") == 0) {
    std::printf("size=%dx%d lit=%d,%d,%d,%d\n", attributes.width, attributes.height, lit_x0, lit_y0, lit_x1, lit_y1);
  } else {
    std::printf("dark=%ld grey=%ld colour=%ld\n", dark, grey, colour);
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
