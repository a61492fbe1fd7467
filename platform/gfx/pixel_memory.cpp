/*
 * Shrinks a buffer to the whole 2 MiB blocks inside it and passes just those to madvise, so memory
 * beside the buffer is not advised.
 */
#include "platform/gfx/pixel_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace quorin::gfx {

void AdviseHugePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Rounds the start up and, below, the end down: 6 MiB starting at 3 MiB gives 4 to 8 MiB.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    // Advice only: a refusal leaves the buffer as it was.
    if (data != nullptr && last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace quorin::gfx
