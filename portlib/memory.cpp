// Memory blocks and byte services of the runtime. Blocks come from the C heap because
// callers on the far side of the C interface free them with MemFree.

#include "portlib/memory.h"

#include <cstdlib>
#include <cstring>

extern "C" {

void MemAlloc(std::uint8_t allocate, std::uint32_t size, void** address) {
    if (address == nullptr) return;
    *address = allocate == 0 ? nullptr : std::malloc(size == 0 ? 1 : size);
}

void MemFree(void* address) {
    std::free(address);
}

void MemAvail(std::int32_t, std::uint32_t* largest, std::uint32_t* total) {
    if (largest != nullptr) *largest = 65536;
    if (total != nullptr) *total = 16777216;
}

std::uint32_t MemFind(const void* buffer, std::uint32_t length, std::uint8_t byte) {
    if (buffer == nullptr || length == 0) return length;
    const void* hit = std::memchr(buffer, byte, length);
    if (hit == nullptr) return length;
    return static_cast<std::uint32_t>(static_cast<const unsigned char*>(hit) -
                                      static_cast<const unsigned char*>(buffer));
}

void MemXlate(void* buffer, std::uint32_t length, const std::uint8_t* table) {
    if (buffer == nullptr || table == nullptr) return;
    // Indexed by the unsigned byte: bytes 0x80 to 0xFF select the upper half of the table.
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t i = 0; i < length; ++i)
        bytes[i] = table[bytes[i]];
}

}  // extern "C"
