// The engine's four memory pools: three mark-and-release stacks and one best-fit heap,
// each carving large chunks taken from the general allocator. Owns every chunk; callers
// own nothing they get from here and must not free it any other way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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
inline constexpr std::uint32_t SmallestHeapBlock = 16;  // room for the four free-list links
inline constexpr std::uint32_t HeapSplitMinimum = 24;   // a split must leave more than this
inline constexpr std::uint8_t StackPoolKind = 1;
inline constexpr std::uint8_t HeapPoolKind = 0;

using pool_memory = std::unique_ptr<std::byte[]>;

// One chunk of a pool. Its memory starts with room for the chunk header (so the usable size
// is the chunk size less the header); the header's fields themselves live here. Offsets
// count from the start of the chunk's memory; 0 means none.
struct pool_chunk_type {
    pool_memory memory;
    std::uint32_t top = 0;           // first byte never handed out
    std::uint32_t size_list = 0;     // heap: first free block, ascending size then address
    std::uint32_t address_list = 0;  // heap: first free block, ascending address
};

struct pool_descriptor_type {
    std::uint8_t kind = StackPoolKind;
    std::uint32_t chunk_size = 0;
    std::vector<pool_chunk_type> chunks;  // oldest first: the newest chunk is the back
    pool_memory spare;                    // one chunk obtained ahead of need
    std::vector<pool_memory> loose;       // handed out by GetPoolChunk, not yet linked or freed
    // Chunks given back, taken again in place of new ones: a pool emptied and filled again
    // (every command, or every session of one process) costs the general allocator nothing,
    // and its pages are not handed back to the system to be faulted in afresh. They are never
    // more than the pool once held at a time. Taking one counts as a new chunk against
    // chunks_allowed.
    std::vector<pool_memory> given_back;
};

struct memory_pools_type {
    std::array<pool_descriptor_type, 5> pools;  // numbered 1..4; [0] unused
    // Chunks the general allocator may still give; negative for no limit. Tests lower it to
    // stand in for an exhausted allocator.
    std::int64_t chunks_allowed = -1;
};
extern memory_pools_type MemoryPools;

void InitMemoryPools();
bool PoolAlloc(int pool, std::uint32_t size, void*& block);
void PoolFree(int pool, void* block);
void* PoolMark(int pool);  // nullptr when the pool is empty
void PoolRelease(int pool, void* mark);
std::uint32_t PoolFreeSpace(int pool);
void ClearPool(int pool);
void ReleasePool(int pool);
// A chunk of the pool's chunk size (the spare first) for a caller that fills it itself; it
// stays the pool's until FreePoolChunk, LinkPoolChunk or ReleasePool. False for a pool
// outside 1..4 or when the allocator gives nothing.
bool GetPoolChunk(int pool, void*& chunk);
void FreePoolChunk(int pool, void* chunk);
// Puts a chunk from GetPoolChunk at the head of a stack pool's chunk list with its top at
// the given address (behind what the caller loaded into it). False, and nothing done, for a
// chunk the pool did not hand out or a top outside the chunk's data.
bool LinkPoolChunk(int pool, void* chunk, const void* top);
std::uint32_t PoolChunkSize(int pool);

// Rounds up to a multiple of 8 (saturating at the largest multiple of 8).
void RoundUp8(std::uint32_t& size);
void BlockSize(std::uint32_t& size);
bool InsideBlock(const void* address, const void* block, std::uint32_t length);

// What the heap's user, the series pool a floor above, does for the heap: frees the series
// records no command still uses when the heap runs short, and forgets every record when the
// heap is emptied. Installed at the series pool's start; until then there is nothing to free.
struct heap_user_type {
    void (*free_unused)() = nullptr;
    void (*empty)() = nullptr;
};
void SetHeapUser(heap_user_type user);
// Asks the heap's user to free the records no command still uses.
void FreeUnusedHeapRecords();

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
