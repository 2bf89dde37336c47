// What the X server tells of its OpenGL. Apart from the backend's other files: Xlib's
// names (Screen, Window) would clash with the show's own.
#include <SDL.h>
#include <SDL_syswm.h>

#include <initializer_list>

namespace sdl {

bool OnlySoftwareGl(SDL_Window* window);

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

}  // namespace sdl
