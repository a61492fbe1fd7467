// Memory of large pixel buffers. Touching a fresh frame of megabytes page by page costs
// thousands of page faults; the kernel is asked to back such buffers with huge pages instead.
#pragma once

#include <cstddef>

namespace quorin::gfx {

// Advises the kernel to back the whole huge pages inside [data, data + bytes) with huge pages;
// call it before the buffer is first written. Nothing happens where the system offers no such
// advice or the buffer holds no whole huge page.
void AdviseHugePages(void* data, std::size_t bytes);

}  // namespace quorin::gfx
