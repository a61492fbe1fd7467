// The memory pools: chunk bookkeeping, the stack pools' mark and release, and the heap's
// best-fit free lists. A heap free block carries its list links inside its own data bytes as
// 32-bit offsets from the start of its chunk, so the smallest block (16 bytes) holds them.
#include "kernel/memory_pools.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>

#include "kernel/engine_base.h"

namespace quorin {

memory_pools_type MemoryPools;

namespace {

heap_user_type HeapUser;

constexpr std::uint32_t FreeSpaceCap = 2147483647;

bool ValidPool(int pool) {
    return pool >= PoolSources && pool <= PoolCode;
}

pool_descriptor_type& Pool(int pool) {
    return MemoryPools.pools[static_cast<std::size_t>(pool)];
}

std::uint32_t ChunkHeader(const pool_descriptor_type& d) {
    return d.kind == HeapPoolKind ? HeapChunkHeader : StackChunkHeader;
}

std::uint32_t UsableSize(const pool_descriptor_type& d) {
    return d.chunk_size - ChunkHeader(d);
}

// ---- address steps ----

std::uintptr_t Address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

std::byte* Advance(std::byte* base, std::uint32_t offset) {
    return base + offset;
}

// The offset of p in the chunk when first <= offset <= last.
bool OffsetWithin(const std::byte* chunk, const void* p, std::uint32_t first, std::uint32_t last,
                  std::uint32_t& offset) {
    std::uintptr_t base = Address(chunk);
    std::uintptr_t at = Address(p);
    if (at < base || at - base < first || at - base > last) return false;
    offset = static_cast<std::uint32_t>(at - base);
    return true;
}

// ---- chunks from the general allocator ----

pool_memory NewChunkMemory(pool_descriptor_type& d) {
    std::int64_t& allowed = MemoryPools.chunks_allowed;
    if (allowed == 0) return nullptr;
    pool_memory memory;
    if (!d.given_back.empty()) {
        memory = std::move(d.given_back.back());
        d.given_back.pop_back();
    } else {
        memory.reset(new (std::nothrow) std::byte[d.chunk_size]);
    }
    if (memory != nullptr && allowed > 0) --allowed;
    return memory;
}

void GiveBackChunk(pool_descriptor_type& d, pool_memory memory) {
    if (memory != nullptr) d.given_back.push_back(std::move(memory));
}

void DropNewestChunk(pool_descriptor_type& d) {
    GiveBackChunk(d, std::move(d.chunks.back().memory));
    d.chunks.pop_back();
}

pool_memory TakeChunkMemory(pool_descriptor_type& d) {
    if (d.spare != nullptr) return std::move(d.spare);
    return NewChunkMemory(d);
}

// A chunk added as the pool's newest, with its top here; nullptr when the allocator gives
// nothing.
pool_chunk_type* AddChunk(pool_descriptor_type& d, std::uint32_t top) {
    pool_memory memory = TakeChunkMemory(d);
    if (memory == nullptr) return nullptr;
    pool_chunk_type& c = d.chunks.emplace_back();
    c.memory = std::move(memory);
    c.top = top;
    return &c;
}

// The chunk handed out by GetPoolChunk at this address, or the end of the list.
std::vector<pool_memory>::iterator FindLooseChunk(pool_descriptor_type& d, const void* chunk) {
    return std::find_if(d.loose.begin(), d.loose.end(),
                        [chunk](const pool_memory& m) { return m.get() == chunk; });
}

// ---- heap blocks: an 8-byte header whose first word is the data size; a free block's
// first four data words link it into the size list and the address list ----

constexpr std::uint32_t SizeNextAt = 8;
constexpr std::uint32_t SizePrevAt = 12;
constexpr std::uint32_t AddressNextAt = 16;
constexpr std::uint32_t AddressPrevAt = 20;

std::uint32_t Word(const pool_chunk_type& c, std::uint32_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, c.memory.get() + at, sizeof value);
    return value;
}

void SetWord(pool_chunk_type& c, std::uint32_t at, std::uint32_t value) {
    std::memcpy(c.memory.get() + at, &value, sizeof value);
}

std::uint32_t BlockDataSize(const pool_chunk_type& c, std::uint32_t block) {
    return Word(c, block);
}

std::uint32_t BlockEnd(const pool_chunk_type& c, std::uint32_t block) {
    return block + HeapBlockHeader + BlockDataSize(c, block);
}

// A free list threaded through the free blocks: where a block keeps its two links, and the
// chunk field that heads the list.
struct free_list_links {
    std::uint32_t next_at;
    std::uint32_t prev_at;
    std::uint32_t pool_chunk_type::*head;
};
constexpr free_list_links SizeList{SizeNextAt, SizePrevAt, &pool_chunk_type::size_list};
constexpr free_list_links AddressList{AddressNextAt, AddressPrevAt, &pool_chunk_type::address_list};

void Unlink(pool_chunk_type& c, const free_list_links& list, std::uint32_t block) {
    std::uint32_t next = Word(c, block + list.next_at);
    std::uint32_t prev = Word(c, block + list.prev_at);
    if (prev != 0)
        SetWord(c, prev + list.next_at, next);
    else
        c.*list.head = next;
    if (next != 0) SetWord(c, next + list.prev_at, prev);
}

// Links the block in between prev and next (0 for the head or the end of the list).
void LinkBetween(pool_chunk_type& c, const free_list_links& list, std::uint32_t block,
                 std::uint32_t prev, std::uint32_t next) {
    SetWord(c, block + list.prev_at, prev);
    SetWord(c, block + list.next_at, next);
    if (prev != 0)
        SetWord(c, prev + list.next_at, block);
    else
        c.*list.head = block;
    if (next != 0) SetWord(c, next + list.prev_at, block);
}

// Ascending size, ties by ascending address.
void InsertSize(pool_chunk_type& c, std::uint32_t block) {
    std::uint32_t size = BlockDataSize(c, block);
    std::uint32_t prev = 0;
    std::uint32_t next = c.size_list;
    while (next != 0) {
        std::uint32_t next_size = BlockDataSize(c, next);
        if (next_size > size || (next_size == size && next > block)) break;
        prev = next;
        next = Word(c, next + SizeNextAt);
    }
    LinkBetween(c, SizeList, block, prev, next);
}

// Gives a block back to the chunk's free lists, merging it with free neighbours and lowering
// the top under free space. Ignores a block that overlaps a free one (freed twice).
// Lowers the top while the highest free block ends at it.
void LowerTopOverFreeBlocks(pool_chunk_type& c) {
    for (;;) {
        std::uint32_t last = c.address_list;
        if (last == 0) break;
        while (Word(c, last + AddressNextAt) != 0)
            last = Word(c, last + AddressNextAt);
        if (BlockEnd(c, last) != c.top) break;
        c.top = last;
        Unlink(c, SizeList, last);
        Unlink(c, AddressList, last);
    }
}

void FreeHeapBlock(pool_chunk_type& c, std::uint32_t block) {
    std::uint32_t prev = 0;
    std::uint32_t next = c.address_list;
    while (next != 0 && next < block) {
        prev = next;
        next = Word(c, next + AddressNextAt);
    }
    if (next == block || (prev != 0 && BlockEnd(c, prev) > block) ||
        (next != 0 && BlockEnd(c, block) > next))
        return;

    // The block just below the top (a command's record freed as the next is made) goes back
    // to the top at once, with the free block it meets below: linked in and merged, it would
    // be taken off both lists again by the lowering of the top.
    if (next == 0 && BlockEnd(c, block) == c.top) {
        c.top = block;
        if (prev != 0 && BlockEnd(c, prev) == block) {
            Unlink(c, SizeList, prev);
            Unlink(c, AddressList, prev);
            c.top = prev;
        }
        LowerTopOverFreeBlocks(c);
        return;
    }

    std::uint32_t merged = block;
    if (prev != 0 && BlockEnd(c, prev) == block) {
        Unlink(c, SizeList, prev);
        SetWord(c, prev, BlockDataSize(c, prev) + HeapBlockHeader + BlockDataSize(c, block));
        merged = prev;
    } else {
        LinkBetween(c, AddressList, block, prev, next);
    }
    if (next != 0 && BlockEnd(c, merged) == next) {
        Unlink(c, SizeList, next);
        Unlink(c, AddressList, next);
        SetWord(c, merged, BlockDataSize(c, merged) + HeapBlockHeader + BlockDataSize(c, next));
    }
    InsertSize(c, merged);
    LowerTopOverFreeBlocks(c);
}

// A block of the rounded size from the chunk: best fit from the free lists, else from the
// top. 0 when the chunk cannot serve it.
std::uint32_t AllocHeapBlock(pool_chunk_type& c, std::uint32_t chunk_size, std::uint32_t size) {
    for (std::uint32_t block = c.size_list; block != 0; block = Word(c, block + SizeNextAt)) {
        std::uint32_t have = BlockDataSize(c, block);
        if (have < size) continue;
        Unlink(c, SizeList, block);
        Unlink(c, AddressList, block);
        if (have - size > HeapSplitMinimum) {
            SetWord(c, block, size);
            std::uint32_t rest = block + HeapBlockHeader + size;
            SetWord(c, rest, have - size - HeapBlockHeader);
            FreeHeapBlock(c, rest);
        }
        return block;
    }
    if (chunk_size - c.top < HeapBlockHeader + size) return 0;
    std::uint32_t block = c.top;
    SetWord(c, block, size);
    c.top += HeapBlockHeader + size;
    return block;
}

bool HeapPoolAlloc(pool_descriptor_type& d, std::uint32_t size, void*& block) {
    if (size > LargestHeapRequest) return false;
    RoundUp8(size);
    size = std::max(size, SmallestHeapBlock);
    for (auto c = d.chunks.rbegin(); c != d.chunks.rend(); ++c) {
        std::uint32_t at = AllocHeapBlock(*c, d.chunk_size, size);
        if (at != 0) {
            block = Advance(c->memory.get(), at + HeapBlockHeader);
            return true;
        }
    }
    pool_chunk_type* c = AddChunk(d, HeapChunkHeader);
    if (c == nullptr) return false;
    std::uint32_t at = AllocHeapBlock(*c, d.chunk_size, size);
    assert(at != 0);
    block = Advance(c->memory.get(), at + HeapBlockHeader);
    return true;
}

bool StackPoolAlloc(pool_descriptor_type& d, std::uint32_t size, void*& block) {
    if (size > UsableSize(d)) return false;
    RoundUp8(size);
    for (auto c = d.chunks.rbegin(); c != d.chunks.rend(); ++c) {
        if (d.chunk_size - c->top >= size) {
            block = Advance(c->memory.get(), c->top);
            c->top += size;
            return true;
        }
    }
    pool_chunk_type* c = AddChunk(d, StackChunkHeader + size);
    if (c == nullptr) return false;
    block = Advance(c->memory.get(), StackChunkHeader);
    return true;
}

void HeapPoolFree(pool_descriptor_type& d, void* block) {
    for (pool_chunk_type& c : d.chunks) {
        std::uint32_t data = 0;
        if (!OffsetWithin(c.memory.get(), block, HeapChunkHeader + HeapBlockHeader, c.top, data))
            continue;
        std::uint32_t at = data - HeapBlockHeader;
        // Only an address that some allocation handed out can head a block.
        std::uint32_t size = BlockDataSize(c, at);
        if (data == c.top || data % 8 != 0 || size % 8 != 0 || size < SmallestHeapBlock ||
            size > c.top - data)
            return;
        FreeHeapBlock(c, at);
        return;
    }
}

void StackPoolFree(pool_descriptor_type& d, void* block) {
    if (d.chunks.empty()) return;
    pool_chunk_type& newest = d.chunks.back();
    std::uint32_t at = 0;
    // A block outside the newest chunk's used part is left alone: moving the newest chunk's
    // top to it would hand out memory that is not the chunk's.
    if (!OffsetWithin(newest.memory.get(), block, StackChunkHeader, newest.top, at)) return;
    if (at == StackChunkHeader)
        DropNewestChunk(d);
    else
        newest.top = at;
}

std::uint32_t LargestRoomLeft(const pool_descriptor_type& d) {
    std::uint32_t largest = 0;
    for (const pool_chunk_type& c : d.chunks) {
        largest = std::max(largest, d.chunk_size - c.top);
        if (d.kind == HeapPoolKind) {
            for (std::uint32_t b = c.size_list; b != 0; b = Word(c, b + SizeNextAt))
                largest = std::max(largest, BlockDataSize(c, b));
        }
    }
    return std::min(largest, FreeSpaceCap);
}

}  // namespace

void InitMemoryPools() {
    static constexpr std::array<std::uint32_t, 5> sizes = {0, 4096, 16896, 65024, 65024};
    for (int pool = PoolSources; pool <= PoolCode; ++pool) {
        ReleasePool(pool);
        pool_descriptor_type& d = Pool(pool);
        // The chunks given back stay for the session that starts, while they have its size.
        const std::uint32_t chunk_size = sizes[static_cast<std::size_t>(pool)];
        if (d.chunk_size != chunk_size) d.given_back.clear();
        d.kind = pool == PoolHeap ? HeapPoolKind : StackPoolKind;
        d.chunk_size = chunk_size;
    }
    MemoryPools.chunks_allowed = -1;
}

bool PoolAlloc(int pool, std::uint32_t size, void*& block) {
    if (!ValidPool(pool)) return false;
    pool_descriptor_type& d = Pool(pool);
    if (d.chunk_size == 0) return false;
    return d.kind == HeapPoolKind ? HeapPoolAlloc(d, size, block) : StackPoolAlloc(d, size, block);
}

void PoolFree(int pool, void* block) {
    if (!ValidPool(pool) || block == nullptr) return;
    pool_descriptor_type& d = Pool(pool);
    if (d.kind == HeapPoolKind)
        HeapPoolFree(d, block);
    else
        StackPoolFree(d, block);
}

void* PoolMark(int pool) {
    if (!ValidPool(pool)) return nullptr;
    pool_descriptor_type& d = Pool(pool);
    if (d.kind != StackPoolKind || d.chunks.empty()) return nullptr;
    pool_chunk_type& newest = d.chunks.back();
    return Advance(newest.memory.get(), newest.top);
}

void PoolRelease(int pool, void* mark) {
    if (!ValidPool(pool)) return;
    pool_descriptor_type& d = Pool(pool);
    if (d.kind != StackPoolKind) return;
    while (!d.chunks.empty()) {
        pool_chunk_type& newest = d.chunks.back();
        std::uint32_t at = 0;
        if (mark != nullptr &&
            OffsetWithin(newest.memory.get(), mark, StackChunkHeader, newest.top, at)) {
            newest.top = at;
            return;
        }
        DropNewestChunk(d);
    }
}

std::uint32_t PoolFreeSpace(int pool) {
    if (!ValidPool(pool)) return 0;
    pool_descriptor_type& d = Pool(pool);
    if (d.chunk_size == 0) return 0;
    if (d.spare == nullptr) d.spare = NewChunkMemory(d);
    if (d.spare != nullptr) return UsableSize(d);
    return LargestRoomLeft(d);
}

// Forgetting chunks without freeing them would leak them; every caller releases first, so
// clearing is releasing.
void ClearPool(int pool) {
    ReleasePool(pool);
}

void ReleasePool(int pool) {
    if (!ValidPool(pool)) return;
    pool_descriptor_type& d = Pool(pool);
    if (d.spare != nullptr) GiveBackChunk(d, std::move(d.spare));
    for (pool_chunk_type& c : d.chunks)
        GiveBackChunk(d, std::move(c.memory));
    d.chunks.clear();
    d.spare.reset();
    d.loose.clear();
}

bool GetPoolChunk(int pool, void*& chunk) {
    if (!ValidPool(pool)) return false;
    pool_descriptor_type& d = Pool(pool);
    if (d.chunk_size == 0) return false;
    pool_memory memory = TakeChunkMemory(d);
    if (memory == nullptr) return false;
    chunk = memory.get();
    d.loose.push_back(std::move(memory));
    return true;
}

void FreePoolChunk(int pool, void* chunk) {
    if (!ValidPool(pool)) return;
    pool_descriptor_type& d = Pool(pool);
    auto it = FindLooseChunk(d, chunk);
    if (it != d.loose.end()) d.loose.erase(it);
}

bool LinkPoolChunk(int pool, void* chunk, const void* top) {
    if (!ValidPool(pool)) return false;
    pool_descriptor_type& d = Pool(pool);
    if (d.kind != StackPoolKind) return false;
    auto it = FindLooseChunk(d, chunk);
    if (it == d.loose.end()) return false;
    std::uint32_t at = 0;
    if (!OffsetWithin(it->get(), top, StackChunkHeader, d.chunk_size, at)) return false;
    pool_chunk_type& linked = d.chunks.emplace_back();
    linked.memory = std::move(*it);
    linked.top = at;
    d.loose.erase(it);
    return true;
}

std::uint32_t PoolChunkSize(int pool) {
    return ValidPool(pool) ? Pool(pool).chunk_size : 0;
}

void RoundUp8(std::uint32_t& size) {
    constexpr std::uint32_t largest = std::numeric_limits<std::uint32_t>::max() & ~7u;
    size = size > largest ? largest : (size + 7) & ~7u;
}

void BlockSize(std::uint32_t& size) {
    RoundUp8(size);
    constexpr std::uint32_t largest = std::numeric_limits<std::uint32_t>::max() & ~7u;
    size = size > largest - HeapBlockHeader ? largest : size + HeapBlockHeader;
}

bool InsideBlock(const void* address, const void* block, std::uint32_t length) {
    std::uintptr_t at = Address(address);
    std::uintptr_t start = Address(block);
    return at >= start && at - start <= length;
}

void HeapAlloc(std::uint16_t size, void*& block) {
    if (PoolAlloc(PoolHeap, size, block)) return;
    FreeUnusedHeapRecords();
    if (PoolAlloc(PoolHeap, size, block)) return;
    FatalError(" ** Heap memory exhausted");
}

void* HeapAllocPtr(std::uint16_t size) {
    void* block = nullptr;
    HeapAlloc(size, block);
    return block;
}

void HeapFree(void* block) {
    PoolFree(PoolHeap, block);
}

std::uint32_t HeapFreeSpace() {
    return PoolFreeSpace(PoolHeap);
}

void SetHeapUser(heap_user_type user) {
    HeapUser = user;
}

void FreeUnusedHeapRecords() {
    if (HeapUser.free_unused != nullptr) HeapUser.free_unused();
}

void ResetHeap() {
    if (HeapUser.empty != nullptr) HeapUser.empty();
    ReleasePool(PoolHeap);
    ClearPool(PoolHeap);
}

void CodeAlloc(std::uint16_t size, void*& block) {
    if (!PoolAlloc(PoolCode, size, block)) FatalError(" ** code memory exhausted");
}

bool CodeSpaceFor(std::uint16_t size) {
    return PoolFreeSpace(PoolCode) >= size;
}

void* CodeMark() {
    return PoolMark(PoolCode);
}

void CodeRelease(void* mark) {
    PoolRelease(PoolCode, mark);
}

void ResetCodeMemory() {
    ReleasePool(PoolCode);
    ClearPool(PoolCode);
}

}  // namespace quorin
