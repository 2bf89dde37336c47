// Linux (5.14 on) makes a mapping's pages ready for writing on request, as writing a byte
// to each would, without touching them (madvise MADV_POPULATE_WRITE).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>
#include <thread>

#include "lowlevel/backend_sdl/sdl.h"

namespace sdl {

// The request only asks the kernel, which fails it (an older kernel, or memory SDL has
// since let go) with an error and never a signal: the thread shares nothing but its flag,
// and nobody waits for it.
std::shared_ptr<const std::atomic<bool>> PreparePages(void* start, size_t bytes) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = (reinterpret_cast<uintptr_t>(start) + page - 1) / page * page;
  const auto end = (reinterpret_cast<uintptr_t>(start) + bytes) / page * page;
  if (start == nullptr || end <= first) return nullptr;
  auto ready = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread([first, end, ready] {
      madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
      ready->store(true, std::memory_order_release);
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;  // the first picture makes the pages, as without the request
  }
  return ready;
}

}  // namespace sdl
