// Placeholder definitions; replaced as the unit is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "kernel/memory_pools.h"

namespace quorin {

void InitMemoryPools() {}
bool PoolAlloc(int pool, std::uint32_t size, void*& block) {
    return {};
}
void PoolFree(int pool, void* block) {}
void* PoolMark(int pool) {
    return {};
}
void PoolRelease(int pool, void* mark) {}
std::uint32_t PoolFreeSpace(int pool) {
    return {};
}
void ClearPool(int pool) {}
void ReleasePool(int pool) {}
bool GetPoolChunk(int pool, void*& chunk) {
    return {};
}
void FreePoolChunk(int pool, void* chunk) {}
std::uint32_t PoolChunkSize(int pool) {
    return {};
}
void RoundUp8(std::uint32_t& size) {}
void BlockSize(std::uint32_t& size) {}
bool InsideBlock(const void* address, const void* block, std::uint32_t length) {
    return {};
}
void HeapAlloc(std::uint16_t size, void*& block) {}
void* HeapAllocPtr(std::uint16_t size) {
    return {};
}
void HeapFree(void* block) {}
std::uint32_t HeapFreeSpace() {
    return {};
}
void ResetHeap() {}
void CodeAlloc(std::uint16_t size, void*& block) {}
bool CodeSpaceFor(std::uint16_t size) {
    return {};
}
void* CodeMark() {
    return {};
}
void CodeRelease(void* mark) {}
void ResetCodeMemory() {}

}  // namespace quorin
