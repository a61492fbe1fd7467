// Memory blocks and byte services of the runtime (the Mem family): blocks from the C heap
// that cross the library boundary, and searching and translating bytes in caller buffers.
#pragma once

#include <cstdint>

extern "C" {

// Flag 0: *address is null and nothing is allocated. Otherwise a block of `size` bytes,
// null when there is no memory. Free it with MemFree.
void MemAlloc(std::uint8_t allocate, std::uint32_t size, void** address);
void MemFree(void* address);

// Always reports a largest block of 65536 and a total of 16777216.
void MemAvail(std::int32_t ignored, std::uint32_t* largest, std::uint32_t* total);

// Offset of the first `byte` within `length` bytes; `length` when it does not occur.
std::uint32_t MemFind(const void* buffer, std::uint32_t length, std::uint8_t byte);

// Replaces each byte by the entry of the 256-byte table that the byte selects.
void MemXlate(void* buffer, std::uint32_t length, const std::uint8_t* table);

}  // extern "C"
