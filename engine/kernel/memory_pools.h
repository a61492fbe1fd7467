// The engine's four memory pools: three mark-and-release stacks and one best-fit heap,
// each carving large chunks taken from the general allocator. Owns every chunk; callers
// own nothing they get from here and must not free it any other way.
#pragma once

#include <cstdint>

namespace quorin {

enum PoolNumber : int {
    PoolSources = 1,  // stack: input sources and variable scopes
    PoolRecords = 2,  // stack: text chunks, variables, target nodes, bank records
    PoolHeap = 3,     // heap: series records and work arrays
    PoolCode = 4,     // stack: compiled code, target nodes of the current command
};

inline constexpr std::uint32_t StackChunkHeader = 8;
inline constexpr std::uint32_t HeapChunkHeader = 16;
inline constexpr std::uint32_t HeapBlockHeader = 8;
inline constexpr std::uint32_t LargestHeapRequest = 65000;

void InitMemoryPools();
bool PoolAlloc(int pool, std::uint32_t size, void*& block);
void PoolFree(int pool, void* block);
void* PoolMark(int pool);  // nullptr when the pool is empty
void PoolRelease(int pool, void* mark);
std::uint32_t PoolFreeSpace(int pool);
void ClearPool(int pool);
void ReleasePool(int pool);
bool GetPoolChunk(int pool, void*& chunk);
void FreePoolChunk(int pool, void* chunk);
std::uint32_t PoolChunkSize(int pool);

void RoundUp8(std::uint32_t& size);
void BlockSize(std::uint32_t& size);
bool InsideBlock(const void* address, const void* block, std::uint32_t length);

// Heap (pool 3): one retry after dropping unused pool series, then fatal.
void HeapAlloc(std::uint16_t size, void*& block);
void* HeapAllocPtr(std::uint16_t size);
void HeapFree(void* block);
std::uint32_t HeapFreeSpace();
void ResetHeap();

// Code memory (pool 4): fatal when exhausted; emptied after every command.
void CodeAlloc(std::uint16_t size, void*& block);
bool CodeSpaceFor(std::uint16_t size);
void* CodeMark();
void CodeRelease(void* mark);
void ResetCodeMemory();

}  // namespace quorin
