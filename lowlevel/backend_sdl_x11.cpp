// What the X server tells of its OpenGL, the error box's name and icon, and the end when
// the X server goes away. Apart from the backend's other files: Xlib's names (Screen,
// Window) would clash with the show's own.
#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xatom.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace sdl {

bool OnlySoftwareGl(SDL_Window* window);
bool LabelErrorBox(SDL_Window* window);
void EndWhenTheDisplayGoes(SDL_Window* window);

// An X server that offers no direct rendering (DRI2, DRI3) nor NVIDIA's own GLX leaves
// OpenGL to Mesa's software rasterizer (Xvfb, a remote display). Xlib is already loaded
// by SDL's X11 driver; asking for it here adds no dependency of our own.
bool OnlySoftwareGl(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* xlib = SDL_LoadObject("libX11.so.6");
  if (!xlib) return false;
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<QueryExtension>(SDL_LoadFunction(xlib, "XQueryExtension"));
  bool software = query != nullptr;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (software && query(info.info.x11.display, extension, &opcode, &event, &error)) software = false;
  }
  SDL_UnloadObject(xlib);
  return software;
}

namespace {

// The Xlib calls the labelling makes, from the Xlib SDL has loaded.
struct Xlib {
  void* library = nullptr;
  Atom (*intern_atom)(Display*, const char*, Bool) = nullptr;
  Status (*query_tree)(Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned int*) = nullptr;
  int (*get_property)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                      unsigned char**) = nullptr;
  int (*change_property)(Display*, ::Window, Atom, Atom, int, int, const unsigned char*, int) = nullptr;
  int (*free)(void*) = nullptr;
  int (*sync)(Display*, Bool) = nullptr;
  XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
  ::Window (*default_root)(Display*) = nullptr;
};

template <typename F>
void Load(void* library, F& function, const char* name) {
  function = reinterpret_cast<F>(SDL_LoadFunction(library, name));
}

// A window that goes away while it is looked at is simply not the box.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The property's bytes (format 8) or longs (format 32), empty when absent.
std::vector<unsigned char> Property(const Xlib& x, Display* display, ::Window window, Atom name, Atom& type,
                                    int& format, unsigned long& items) {
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned char> bytes;
  type = None;
  format = 0;
  items = 0;
  if (x.get_property(display, window, name, 0, 1 << 22, False, AnyPropertyType, &type, &format, &items, &after,
                     &data) == Success &&
      data) {
    size_t size = format == 32 ? items * sizeof(long) : format == 16 ? items * sizeof(short) : items;
    bytes.assign(data, data + size);
    x.free(data);
  }
  return bytes;
}

}  // namespace

// SDL's box is its own X window, made in a process of its own, with no class or icon:
// docks would show it as another program. It is found among the top-level windows (or
// their frames' children) as an unnamed-class dialog titled as the show's window, and
// given that window's class and icon. True once done, or when it cannot be done here.
bool LabelErrorBox(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Xlib x;
  x.library = SDL_LoadObject("libX11.so.6");
  if (!x.library) return true;
  Load(x.library, x.intern_atom, "XInternAtom");
  Load(x.library, x.query_tree, "XQueryTree");
  Load(x.library, x.get_property, "XGetWindowProperty");
  Load(x.library, x.change_property, "XChangeProperty");
  Load(x.library, x.free, "XFree");
  Load(x.library, x.sync, "XSync");
  Load(x.library, x.set_error_handler, "XSetErrorHandler");
  Load(x.library, x.default_root, "XDefaultRootWindow");
  if (!x.intern_atom || !x.query_tree || !x.get_property || !x.change_property || !x.free || !x.sync ||
      !x.set_error_handler || !x.default_root) {
    SDL_UnloadObject(x.library);
    return true;
  }
  Display* display = info.info.x11.display;
  ::Window show = info.info.x11.window;
  XErrorHandler old_handler = x.set_error_handler(IgnoreXError);
  Atom wm_class = XA_WM_CLASS, wm_name = XA_WM_NAME;
  Atom window_type = x.intern_atom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom dialog = x.intern_atom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  Atom icon = x.intern_atom(display, "_NET_WM_ICON", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  std::vector<unsigned char> title = Property(x, display, show, wm_name, type, format, items);
  auto is_box = [&](::Window candidate) {
    if (candidate == show) return false;
    std::vector<unsigned char> kind = Property(x, display, candidate, window_type, type, format, items);
    if (format != 32 || items != 1 || std::memcmp(kind.data(), &dialog, sizeof dialog) != 0) return false;
    if (!Property(x, display, candidate, wm_class, type, format, items).empty()) return false;
    return Property(x, display, candidate, wm_name, type, format, items) == title;
  };
  ::Window box = None;
  auto children_of = [&](::Window parent) {
    ::Window root_return = None, parent_return = None;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> list;
    if (x.query_tree(display, parent, &root_return, &parent_return, &children, &count) && children) {
      list.assign(children, children + count);
      x.free(children);
    }
    return list;
  };
  for (::Window top : children_of(x.default_root(display))) {
    if (is_box(top)) box = top;
    for (::Window inner : box == None ? children_of(top) : std::vector<::Window>{}) {
      if (is_box(inner)) box = inner;
    }
    if (box != None) break;
  }
  // The icon is large (a quarter of a megabyte): read only once the box is there.
  if (box != None) {
    std::vector<unsigned char> show_class = Property(x, display, show, wm_class, type, format, items);
    std::vector<unsigned char> show_icon = Property(x, display, show, icon, type, format, items);
    unsigned long icon_items = items;
    if (!show_class.empty()) {
      x.change_property(display, box, wm_class, XA_STRING, 8, PropModeReplace, show_class.data(),
                        static_cast<int>(show_class.size()));
    }
    if (!show_icon.empty()) {
      x.change_property(display, box, icon, XA_CARDINAL, 32, PropModeReplace, show_icon.data(),
                        static_cast<int>(icon_items));
    }
  }
  x.sync(display, False);
  x.set_error_handler(old_handler);
  SDL_UnloadObject(x.library);
  return box != None;
}

namespace {

// Xlib ends the process with exit(1) when the X server goes away (a logout ends it as it
// asks its clients to quit). That exit's clean-up then has SDL take the window down on the
// dead connection, where SDL can wait for the window's unmap for ever, spinning a core in
// XIfEvent. Nothing is left to put back on a display that is gone: the process ends at
// once, with Xlib's exit code.
int EndAtOnce(Display*) {
  const char* name = std::getenv("DISPLAY");
  std::fprintf(stderr, "lumbo: the X server went away (DISPLAY=%s)\n", name ? name : "");
  _exit(1);
}

}  // namespace

void EndWhenTheDisplayGoes(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* xlib = SDL_LoadObject("libX11.so.6");
  if (!xlib) return;
  using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
  if (auto set = reinterpret_cast<SetHandler>(SDL_LoadFunction(xlib, "XSetIOErrorHandler"))) set(EndAtOnce);
  SDL_UnloadObject(xlib);  // SDL keeps it loaded, and the handler with it
}

}  // namespace sdl
