// Where the system cannot be asked to make pages ready, the first picture makes them.
#include "lowlevel/backend_sdl/sdl.h"

namespace sdl {

std::shared_ptr<const std::atomic<bool>> PreparePages(void*, size_t) { return nullptr; }

}  // namespace sdl
