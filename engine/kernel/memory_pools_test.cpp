/*
 * These tests drive the pools through their public functions, then read the global MemoryPools and
 * the raw chunk bytes to see what each call left behind. Blocks are checked by their offset in a
 * chunk, so the expected numbers follow from the chunk sizes, the headers and the rounding to 8.
 * The fixture puts the shared pools back to their starting state around each of its tests. Heap
 * tests lean on one walker that follows both free lists and checks them against each other. The
 * fatal paths run in child processes, which start the pools themselves.
 */
#include "kernel/memory_pools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace quorin {
namespace {

// The pools are one global, so tests would otherwise see each other's blocks and limits.
class MemoryPoolsTest : public ::testing::Test {
  protected:
    // Releases what the last user left and lifts the chunk limit. Chunks given back are kept while
    // the size is unchanged, so a test cannot count on fresh or zeroed memory.
    void SetUp() override { InitMemoryPools(); }
    // Runs again afterwards because a test may end with chunks_allowed at 0, which would starve
    // whatever uses the pools next.
    void TearDown() override { InitMemoryPools(); }

    static pool_descriptor_type& Pool(int pool) {
        return MemoryPools.pools[static_cast<std::size_t>(pool)];
    }
    // Needs a pool with at least one chunk, since back() on an empty vector is undefined. The
    // reference dies when the chunk list grows, so fetch it again after an allocation that may add
    // a chunk.
    static pool_chunk_type& Newest(int pool) { return Pool(pool).chunks.back(); }

    // Does not check that p lies in the chunk; the result means something only for a pointer into
    // this chunk or just past its end.
    static std::uint32_t OffsetOf(const pool_chunk_type& c, const void* p) {
        return static_cast<std::uint32_t>(static_cast<const std::byte*>(p) - c.memory.get());
    }
    // Reads by memcpy because the chunk is plain bytes. The offset counts from the start of the
    // chunk, as the list links do.
    static std::uint32_t Word(const pool_chunk_type& c, std::uint32_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, c.memory.get() + at, sizeof v);
        return v;
    }
    // Data size recorded in a heap block's header.
    static std::uint32_t HeapBlockSize(const void* block) {
        // The header sits 8 bytes in front of the data, and its first word is the rounded size: a
        // request of 100 reads back as 104.
        std::uint32_t v = 0;
        std::memcpy(&v, static_cast<const std::byte*>(block) - HeapBlockHeader, sizeof v);
        return v;
    }

    // The offset is that of the block's header, 8 less than the address a caller holds. Equality
    // is defaulted so that whole lists can be compared.
    struct FreeBlock {
        std::uint32_t at, size;
        bool operator==(const FreeBlock&) const = default;
    };
    // The free blocks along the size list; checks the invariants of both lists on the way.
    static std::vector<FreeBlock> FreeBlocks(const pool_chunk_type& c) {
        std::vector<FreeBlock> by_address;
        std::uint32_t prev = 0;
        // A free block keeps its address links 16 and 20 bytes from its header, next then
        // previous. The back link must name the block just visited, or 0 at the head.
        for (std::uint32_t b = c.address_list; b != 0; b = Word(c, b + 16)) {
            EXPECT_EQ(Word(c, b + 20), prev);
            if (prev != 0) {
                // Strictly less, since equality means two free blocks touch and should have become
                // one. A block at 16 with 40 data bytes ends at 64, so the next free one must
                // start beyond 64.
                EXPECT_LT(prev + HeapBlockHeader + Word(c, prev), b) << "unmerged neighbours";
            }
            by_address.push_back({b, Word(c, b)});
            prev = b;
            // A damaged list may run in a circle and never reach 0. A heap chunk has room for at
            // most 2708 blocks of the smallest kind (65008 / 24), so a sound list ends long before
            // this.
            if (by_address.size() > 10000) break;
        }
        if (!by_address.empty()) {
            const FreeBlock& last = by_address.back();
            // Free space that reaches the top is taken back by lowering the top, so the last free
            // block must stop short of it.
            EXPECT_LT(last.at + HeapBlockHeader + last.size, c.top) << "free block ends at top";
        }
        std::vector<FreeBlock> by_size;
        prev = 0;
        // The same walk over the size links, 8 and 12 bytes from the header. Equal sizes must come
        // in ascending address, which makes the choice among them predictable.
        for (std::uint32_t b = c.size_list; b != 0; b = Word(c, b + 8)) {
            EXPECT_EQ(Word(c, b + 12), prev);
            if (prev != 0) {
                bool ordered =
                    Word(c, prev) < Word(c, b) || (Word(c, prev) == Word(c, b) && prev < b);
                EXPECT_TRUE(ordered) << "size list out of order";
            }
            by_size.push_back({b, Word(c, b)});
            prev = b;
            if (by_size.size() > 10000) break;
        }
        // The lists run in different orders, so only the sets of offsets are compared. A block
        // unlinked from one list but not the other shows up here.
        std::set<std::uint32_t> a, s;
        for (const FreeBlock& f : by_address)
            a.insert(f.at);
        for (const FreeBlock& f : by_size)
            s.insert(f.at);
        EXPECT_EQ(a, s) << "the two free lists hold different blocks";
        return by_size;
    }

    // A refused request marks the test as failed but does not stop it; the caller then gets
    // nullptr.
    static void* Alloc(int pool, std::uint32_t size) {
        void* block = nullptr;
        EXPECT_TRUE(PoolAlloc(pool, size, block)) << "pool " << pool << " size " << size;
        return block;
    }
};

TEST_F(MemoryPoolsTest, PoolsStartEmptyWithTheirKindsAndChunkSizes) {
    struct Case {
        int pool;
        std::uint8_t kind;
        std::uint32_t chunk_size, usable;
    };
    // The usable size is the chunk size less the chunk header: 8 bytes for a stack, 16 for the
    // heap, hence 65016 and 65008 from the same 65024.
    for (const Case& c : {Case{PoolSources, StackPoolKind, 4096, 4088},
                          Case{PoolRecords, StackPoolKind, 16896, 16888},
                          Case{PoolHeap, HeapPoolKind, 65024, 65008},
                          Case{PoolCode, StackPoolKind, 65024, 65016}}) {
        EXPECT_EQ(Pool(c.pool).kind, c.kind) << c.pool;
        EXPECT_EQ(PoolChunkSize(c.pool), c.chunk_size) << c.pool;
        EXPECT_TRUE(Pool(c.pool).chunks.empty());
        EXPECT_EQ(PoolMark(c.pool), nullptr);
        // Asked last because it changes the pool: it takes a spare chunk. The spare is not in the
        // chunk list.
        EXPECT_EQ(PoolFreeSpace(c.pool), c.usable) << c.pool;
    }
}

TEST_F(MemoryPoolsTest, PoolNumbersOutsideOneToFourAreRefused) {
    // 0 is a real slot of the array but not a pool; 5 and -1 would index outside it.
    for (int pool : {0, 5, -1}) {
        void* block = nullptr;
        EXPECT_FALSE(PoolAlloc(pool, 8, block));
        EXPECT_FALSE(GetPoolChunk(pool, block));
        EXPECT_EQ(PoolFreeSpace(pool), 0u);
        EXPECT_EQ(PoolChunkSize(pool), 0u);
        EXPECT_EQ(PoolMark(pool), nullptr);
        // These calls return nothing, so the test is that they come back without touching a pool.
        PoolFree(pool, &block);
        PoolRelease(pool, nullptr);
        ReleasePool(pool);
    }
}

TEST_F(MemoryPoolsTest, SizeHelpersRoundToEightAndAddTheBlockHeader) {
    struct Case {
        std::uint32_t in, rounded, block;
    };
    // The last case saturates: adding 7 to 0xFFFFFFFF would wrap to a tiny size, so it stops at
    // the largest multiple of 8, and the header is not added on top.
    for (const Case& c : {Case{0, 0, 8}, Case{1, 8, 16}, Case{8, 8, 16}, Case{9, 16, 24},
                          Case{65000, 65000, 65008}, Case{0xFFFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFF8u}}) {
        std::uint32_t r = c.in, b = c.in;
        RoundUp8(r);
        BlockSize(b);
        EXPECT_EQ(r, c.rounded) << c.in;
        EXPECT_EQ(b, c.block) << c.in;
    }
}

TEST_F(MemoryPoolsTest, InsideBlockIncludesBothEnds) {
    char area[16] = {};
    EXPECT_TRUE(InsideBlock(area, area, 10));
    // The end is inclusive: with length 10 the address just past the last byte still counts.
    EXPECT_TRUE(InsideBlock(area + 10, area, 10));
    EXPECT_FALSE(InsideBlock(area + 11, area, 10));
    EXPECT_FALSE(InsideBlock(area, area + 1, 10));
}

// ---- stack pools ----

TEST_F(MemoryPoolsTest, StackBlocksAreRoundedAndPackedWithoutHeaders) {
    // The sizes become 8, 8 and 16, so the blocks start at 8, 16 and 24 and the top ends at 40.
    void* a = Alloc(PoolSources, 5);
    void* b = Alloc(PoolSources, 1);
    void* c = Alloc(PoolSources, 16);
    const pool_chunk_type& chunk = Newest(PoolSources);
    EXPECT_EQ(OffsetOf(chunk, a), StackChunkHeader);
    EXPECT_EQ(OffsetOf(chunk, b), StackChunkHeader + 8);
    EXPECT_EQ(OffsetOf(chunk, c), StackChunkHeader + 16);
    EXPECT_EQ(chunk.top, StackChunkHeader + 32);
    EXPECT_EQ(PoolMark(PoolSources), static_cast<std::byte*>(c) + 16);
}

TEST_F(MemoryPoolsTest, StackRequestsLargerThanAFreshChunkFail) {
    struct Case {
        int pool;
        std::uint32_t largest;
    };
    for (const Case& c :
         {Case{PoolSources, 4088}, Case{PoolRecords, 16888}, Case{PoolCode, 65016}}) {
        void* block = nullptr;
        // One byte over is refused before the size is rounded and before a chunk is taken.
        EXPECT_FALSE(PoolAlloc(c.pool, c.largest + 1, block)) << c.pool;
        EXPECT_FALSE(PoolAlloc(c.pool, 0xFFFFFFFFu, block)) << c.pool;
        EXPECT_TRUE(Pool(c.pool).chunks.empty()) << "a chunk was taken for nothing";
        // The largest request fills the chunk exactly: 8 + 4088 = 4096.
        EXPECT_TRUE(PoolAlloc(c.pool, c.largest, block)) << c.pool;
        EXPECT_EQ(Newest(c.pool).top, PoolChunkSize(c.pool));
    }
}

TEST_F(MemoryPoolsTest, AStackRequestThatDoesNotFitTakesANewChunk) {
    // Leaves 4096 - 4008 = 88 bytes, too few for the next request, which rounds to 104.
    Alloc(PoolSources, 4000);
    void* b = Alloc(PoolSources, 100);
    ASSERT_EQ(Pool(PoolSources).chunks.size(), 2u);
    EXPECT_EQ(OffsetOf(Newest(PoolSources), b), StackChunkHeader);
    // Room left in an older chunk still serves a small request.
    Alloc(PoolSources, 3980);
    // The newest chunk is now full (8 + 104 + 3984 = 4096), so the search goes on to the older
    // one, whose 88 free bytes can hold 80.
    void* d = Alloc(PoolSources, 80);
    EXPECT_EQ(OffsetOf(Pool(PoolSources).chunks.front(), d), StackChunkHeader + 4000);
}

TEST_F(MemoryPoolsTest, StackFreeOfTheFirstBlockOfTheNewestChunkReturnsTheChunk) {
    Alloc(PoolSources, 4000);
    void* first = Alloc(PoolSources, 200);
    void* second = Alloc(PoolSources, 300);
    ASSERT_EQ(Pool(PoolSources).chunks.size(), 2u);
    // A stack free moves the top down to the block, so anything allocated after that block goes
    // with it.
    PoolFree(PoolSources, second);
    EXPECT_EQ(Newest(PoolSources).top, StackChunkHeader + 200);
    // This block starts right behind the chunk header, so nothing is left in the chunk and it
    // leaves the list. The older chunk keeps its own top.
    PoolFree(PoolSources, first);
    EXPECT_EQ(Pool(PoolSources).chunks.size(), 1u);
    EXPECT_EQ(Newest(PoolSources).top, StackChunkHeader + 4000);
}

TEST_F(MemoryPoolsTest, StackFreeOfABlockOutsideTheNewestChunkChangesNothing) {
    void* old_block = Alloc(PoolSources, 4000);
    Alloc(PoolSources, 200);
    char elsewhere = 0;
    // The address is a true block, but of the older chunk; only the newest chunk is looked at.
    PoolFree(PoolSources, old_block);
    PoolFree(PoolSources, &elsewhere);
    ASSERT_EQ(Pool(PoolSources).chunks.size(), 2u);
    EXPECT_EQ(Newest(PoolSources).top, StackChunkHeader + 200);
    EXPECT_EQ(Pool(PoolSources).chunks.front().top, StackChunkHeader + 4000);
}

TEST_F(MemoryPoolsTest, ReleaseToAMarkInAnOlderChunkReturnsEveryNewerChunk) {
    Alloc(PoolSources, 1000);
    void* mark = PoolMark(PoolSources);
    // Still fits in the first chunk (1008 + 3000 = 4008), so the release must also drop it by
    // lowering that chunk's top. The next two requests take a chunk each.
    Alloc(PoolSources, 3000);
    Alloc(PoolSources, 4000);
    Alloc(PoolSources, 4000);
    ASSERT_EQ(Pool(PoolSources).chunks.size(), 3u);
    PoolRelease(PoolSources, mark);
    ASSERT_EQ(Pool(PoolSources).chunks.size(), 1u);
    EXPECT_EQ(Newest(PoolSources).top, StackChunkHeader + 1000);
    EXPECT_EQ(PoolMark(PoolSources), mark);
}

TEST_F(MemoryPoolsTest, AMarkAtTheEndOfAFullChunkReleasesOnlyNewerChunks) {
    Alloc(PoolSources, 4088);
    // The mark is offset 4096, one past the memory, and matches because the range includes its
    // end. Should a newer chunk begin at that very address, the mark would be offset 0 there,
    // below the first accepted offset of 8, so it cannot be taken for a mark in that chunk.
    void* mark = PoolMark(PoolSources);
    Alloc(PoolSources, 8);
    PoolRelease(PoolSources, mark);
    ASSERT_EQ(Pool(PoolSources).chunks.size(), 1u);
    EXPECT_EQ(Newest(PoolSources).top, 4096u);
}

TEST_F(MemoryPoolsTest, AMarkTakenWhileThePoolWasEmptyReleasesEverything) {
    void* mark = CodeMark();
    EXPECT_EQ(mark, nullptr);
    void* block = nullptr;
    CodeAlloc(60000, block);
    // After the first request only 5016 bytes remain, so this one needs a second chunk.
    CodeAlloc(60000, block);
    ASSERT_EQ(Pool(PoolCode).chunks.size(), 2u);
    // A null mark matches no chunk, so the release drops them one by one until the list is empty.
    CodeRelease(mark);
    EXPECT_TRUE(Pool(PoolCode).chunks.empty());

    Alloc(PoolRecords, 100);
    PoolRelease(PoolRecords, nullptr);
    EXPECT_TRUE(Pool(PoolRecords).chunks.empty());
}

TEST_F(MemoryPoolsTest, FreeSpaceHoldsASpareThatTheNextChunkRequestUses) {
    EXPECT_EQ(PoolFreeSpace(PoolCode), 65016u);
    const std::byte* spare = Pool(PoolCode).spare.get();
    ASSERT_NE(spare, nullptr);
    EXPECT_TRUE(CodeSpaceFor(65016));
    EXPECT_FALSE(CodeSpaceFor(65017));
    void* block = nullptr;
    CodeAlloc(10, block);
    // The spare is used before a given-back or new chunk, so the space just reported is the space
    // handed out.
    EXPECT_EQ(Newest(PoolCode).memory.get(), spare);
    EXPECT_EQ(Pool(PoolCode).spare, nullptr);
    // Once a new spare is held the answer is a whole fresh chunk, not the 65000 bytes left in the
    // current one.
    EXPECT_EQ(PoolFreeSpace(PoolCode), 65016u);  // a new spare
    EXPECT_NE(Pool(PoolCode).spare, nullptr);
}

TEST_F(MemoryPoolsTest, FreeSpaceWithoutASpareIsTheLargestRoomLeft) {
    Alloc(PoolSources, 1000);
    Alloc(PoolSources, 4000);
    // After these three requests the heap chunk has 984 bytes above its top, so the freed 30000 is
    // the larger room.
    void* a = Alloc(PoolHeap, 30000);
    Alloc(PoolHeap, 30000);
    Alloc(PoolHeap, 4000);
    PoolFree(PoolHeap, a);
    // With no spare to be had, the answer must come from the chunks already held.
    MemoryPools.chunks_allowed = 0;
    EXPECT_EQ(PoolFreeSpace(PoolSources), 4096u - StackChunkHeader - 1000);
    EXPECT_EQ(PoolFreeSpace(PoolHeap), 30000u);  // the free block beats the room at the top
    EXPECT_EQ(PoolFreeSpace(PoolCode), 0u);
    EXPECT_FALSE(CodeSpaceFor(1));
    EXPECT_TRUE(CodeSpaceFor(0));
    void* block = nullptr;
    // Rounds to 3104, more than the 3088 left in the older chunk, and no new chunk can be had. The
    // next request fits exactly.
    EXPECT_FALSE(PoolAlloc(PoolSources, 3100, block));
    EXPECT_TRUE(PoolAlloc(PoolSources, 3088, block));
}

TEST_F(MemoryPoolsTest, ResetCodeMemoryAndResetHeapEmptyTheirPools) {
    void* block = nullptr;
    CodeAlloc(100, block);
    HeapAlloc(100, block);
    // Called to give the heap a spare, so that the reset has one to let go.
    PoolFreeSpace(PoolHeap);
    ResetCodeMemory();
    ResetHeap();
    EXPECT_TRUE(Pool(PoolCode).chunks.empty());
    EXPECT_TRUE(Pool(PoolHeap).chunks.empty());
    EXPECT_EQ(Pool(PoolHeap).spare, nullptr);
    EXPECT_EQ(Pool(PoolHeap).kind, HeapPoolKind);  // the descriptor itself stays
    EXPECT_EQ(PoolChunkSize(PoolHeap), 65024u);
}

// ---- chunks handed to callers ----

// A pool emptied and filled again (the code pool, every command) takes back the chunk it
// gave up instead of a new one; taking it still counts against the allocator's limit, so an
// exhausted allocator fails the same requests as before.
TEST_F(MemoryPoolsTest, AChunkGivenBackIsTakenAgainAndCountsAsANewOne) {
    void* block = nullptr;
    CodeAlloc(100, block);
    // Kept only to compare addresses; the reset below takes the chunk out of use.
    void* const chunk = Newest(PoolCode).memory.get();
    ResetCodeMemory();
    EXPECT_TRUE(Pool(PoolCode).chunks.empty());
    CodeAlloc(100, block);
    EXPECT_EQ(Newest(PoolCode).memory.get(), chunk);

    void* const mark = CodeMark();
    // The mark is at 112, leaving 64912 bytes, so 65000 does not fit in the first chunk.
    ASSERT_TRUE(PoolAlloc(PoolCode, 65000, block));  // a second chunk
    CodeRelease(mark);
    EXPECT_EQ(Pool(PoolCode).chunks.size(), 1u);
    MemoryPools.chunks_allowed = 1;
    ASSERT_TRUE(PoolAlloc(PoolCode, 65000, block));
    // Reuse lowers the limit just as a new chunk does.
    EXPECT_EQ(MemoryPools.chunks_allowed, 0);
    CodeRelease(mark);
    // Giving a chunk back does not raise the limit, and the limit is checked first, so the request
    // fails although a chunk lies ready.
    EXPECT_FALSE(PoolAlloc(PoolCode, 65000, block));
    EXPECT_EQ(PoolFreeSpace(PoolCode), 65016u - 104u);
    MemoryPools.chunks_allowed = -1;
}

// Every chunk of a pool emptied at once is kept, also over the start of the next session of
// the process: its refill takes them all again, whose pages are already the process's, rather
// than new memory the system must fault in afresh.
TEST_F(MemoryPoolsTest, EveryChunkGivenBackIsTakenAgainAfterAResetOrANewStart) {
    const auto fill = [] {
        std::set<const std::byte*> chunks;
        void* block = nullptr;
        // A chunk holds 65008 bytes, so each request of 60000 needs its own.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(PoolAlloc(PoolHeap, 60000, block));
        for (const pool_chunk_type& c : Pool(PoolHeap).chunks)
            chunks.insert(c.memory.get());
        // A set, because chunks given back are taken again last first and so return in another
        // order.
        return chunks;
    };
    const std::set<const std::byte*> first = fill();
    ASSERT_EQ(first.size(), 3u);
    ResetHeap();
    EXPECT_EQ(fill(), first);
    InitMemoryPools();
    EXPECT_EQ(fill(), first);
}

TEST_F(MemoryPoolsTest, GetPoolChunkHandsOutTheSpareFirst) {
    PoolFreeSpace(PoolCode);
    const std::byte* spare = Pool(PoolCode).spare.get();
    void* chunk = nullptr;
    ASSERT_TRUE(GetPoolChunk(PoolCode, chunk));
    EXPECT_EQ(chunk, spare);
    EXPECT_EQ(Pool(PoolCode).spare, nullptr);
    void* other = nullptr;
    ASSERT_TRUE(GetPoolChunk(PoolCode, other));
    EXPECT_NE(other, chunk);
    // A loose chunk freed this way goes to the general allocator, not to the given-back list. The
    // second call only compares the address.
    FreePoolChunk(PoolCode, other);
    FreePoolChunk(PoolCode, other);  // no longer the pool's: ignored
    EXPECT_EQ(Pool(PoolCode).loose.size(), 1u);
    // The chunk still held is returned by ReleasePool (the leak checker would see it).
}

TEST_F(MemoryPoolsTest, ALinkedChunkServesFromBehindItsLoadedContents) {
    void* chunk = nullptr;
    ASSERT_TRUE(GetPoolChunk(PoolCode, chunk));
    std::byte* loaded_end = static_cast<std::byte*>(chunk) + StackChunkHeader + 1000;
    char elsewhere = 0;
    // A refused link leaves the chunk loose, which is why the good call further down can still
    // succeed.
    EXPECT_FALSE(LinkPoolChunk(PoolCode, chunk, &elsewhere));
    EXPECT_FALSE(LinkPoolChunk(PoolCode, chunk, chunk));  // top inside the chunk header
    // Only stack pools link chunks, so the heap refuses before it looks the chunk up.
    EXPECT_FALSE(LinkPoolChunk(PoolHeap, chunk, loaded_end));
    ASSERT_TRUE(LinkPoolChunk(PoolCode, chunk, loaded_end));
    EXPECT_TRUE(Pool(PoolCode).loose.empty());
    void* block = nullptr;
    CodeAlloc(8, block);
    EXPECT_EQ(block, loaded_end);
    EXPECT_FALSE(LinkPoolChunk(PoolCode, chunk, loaded_end));  // already linked
}

// ---- the heap ----

TEST_F(MemoryPoolsTest, SmallHeapRequestsStillHoldTheFreeListLinks) {
    for (std::uint32_t size : {0u, 1u, 15u, 16u}) {
        void* block = Alloc(PoolHeap, size);
        EXPECT_EQ(HeapBlockSize(block), 16u) << size;
    }
    // Four blocks of 16 data bytes and 8 header bytes: 16 + 96 = 112.
    EXPECT_EQ(Newest(PoolHeap).top, HeapChunkHeader + 4 * 24);
    EXPECT_EQ(HeapBlockSize(Alloc(PoolHeap, 17)), 24u);
}

TEST_F(MemoryPoolsTest, FreeingTwoBlocksInEitherOrderLowersTheTopToTheStart) {
    for (bool first_then_second : {true, false}) {
        void* a = Alloc(PoolHeap, 100);
        void* b = Alloc(PoolHeap, 100);
        EXPECT_EQ(HeapBlockSize(a), 104u);
        // Freed first, the lower block goes on the lists and is taken off again when the upper one
        // lowers the top over it. In the other order each free lowers the top directly.
        PoolFree(PoolHeap, first_then_second ? a : b);
        PoolFree(PoolHeap, first_then_second ? b : a);
        const pool_chunk_type& c = Newest(PoolHeap);
        EXPECT_EQ(c.top, HeapChunkHeader);
        EXPECT_EQ(c.size_list, 0u);
        EXPECT_EQ(c.address_list, 0u);
    }
    // Unlike a stack, the heap keeps a chunk that has become empty.
    EXPECT_EQ(Pool(PoolHeap).chunks.size(), 1u);
}

TEST_F(MemoryPoolsTest, ABlockFreedBetweenTwoFreeNeighboursMergesWithBoth) {
    void* a = Alloc(PoolHeap, 40);
    void* b = Alloc(PoolHeap, 64);
    void* c = Alloc(PoolHeap, 24);
    Alloc(PoolHeap, 8);  // keeps the top away
    PoolFree(PoolHeap, a);
    PoolFree(PoolHeap, c);
    ASSERT_EQ(FreeBlocks(Newest(PoolHeap)).size(), 2u);
    // Joins the block below first (40 + 8 + 64 = 112), then the one above (112 + 8 + 24 = 144).
    // Each merge gains the 8 bytes of a header no longer needed.
    PoolFree(PoolHeap, b);
    const pool_chunk_type& chunk = Newest(PoolHeap);
    std::vector<FreeBlock> free = FreeBlocks(chunk);
    ASSERT_EQ(free.size(), 1u);
    EXPECT_EQ(free[0], (FreeBlock{HeapChunkHeader, 40 + 8 + 64 + 8 + 24}));
}

// The block just below the top goes back to the top, and the free block it meets below with
// it; a free block further down stays on both lists as it was.
TEST_F(MemoryPoolsTest, TheTopBlockFreedLowersTheTopOverTheFreeBlockItMeets) {
    struct Case {
        const char* name;
        bool free_below;  // the block right under the top one is free
    };
    // The blocks start at 16, 64, 88 and 160. Freeing the last puts the top at 160 when the block
    // under it is in use, at 88 when it is free.
    for (const Case& k : {Case{"alone", false}, Case{"over a free block", true}}) {
        void* low = Alloc(PoolHeap, 40);
        Alloc(PoolHeap, 8);  // keeps the low block apart
        void* below = Alloc(PoolHeap, 64);
        void* top_block = Alloc(PoolHeap, 24);
        PoolFree(PoolHeap, low);
        if (k.free_below) PoolFree(PoolHeap, below);
        PoolFree(PoolHeap, top_block);
        const pool_chunk_type& c = Newest(PoolHeap);
        const void* new_top = k.free_below ? below : top_block;
        EXPECT_EQ(c.top, OffsetOf(c, new_top) - HeapBlockHeader) << k.name;
        EXPECT_EQ(FreeBlocks(c), (std::vector<FreeBlock>{{HeapChunkHeader, 40}})) << k.name;
        // Too big for the free block below: handed out from the top, where the freed room starts.
        EXPECT_EQ(Alloc(PoolHeap, 48), new_top) << k.name;
        ResetHeap();
    }
}

TEST_F(MemoryPoolsTest, HeapTakesTheSmallestFreeBlockThatFitsAndTheLowestAmongEquals) {
    std::vector<void*> gaps;
    for (std::uint32_t size : {64u, 32u, 48u, 32u}) {
        gaps.push_back(Alloc(PoolHeap, size));
        // A small live block after each gap keeps the gaps from merging and the last one from the
        // top.
        Alloc(PoolHeap, 8);
    }
    for (void* g : gaps)
        PoolFree(PoolHeap, g);
    // Best fit passes both 32s and takes 48 whole, since the 8 left over are too few to split off.
    EXPECT_EQ(Alloc(PoolHeap, 40), gaps[2]);  // 48 fits best
    EXPECT_EQ(Alloc(PoolHeap, 32), gaps[1]);  // two 32s: the lower address
    EXPECT_EQ(Alloc(PoolHeap, 30), gaps[3]);
    EXPECT_EQ(Alloc(PoolHeap, 1), gaps[0]);  // 64 - 16 leaves more than 24: split
    std::vector<FreeBlock> free = FreeBlocks(Newest(PoolHeap));
    ASSERT_EQ(free.size(), 1u);
    EXPECT_EQ(free[0].size, 64u - 16 - 8);
}

TEST_F(MemoryPoolsTest, AFreeBlockIsSplitOnlyWhenMoreThan24BytesWouldRemain) {
    struct Case {
        std::uint32_t request, handed_out;
    };
    // A free block of 64: 64 - 40 = 24 remains (kept whole); 64 - 32 = 32 remains (split).
    for (const Case& c : {Case{40, 64}, Case{32, 32}}) {
        void* gap = Alloc(PoolHeap, 64);
        Alloc(PoolHeap, 8);
        PoolFree(PoolHeap, gap);
        void* block = Alloc(PoolHeap, c.request);
        EXPECT_EQ(block, gap);
        // A block kept whole still records 64, so freeing it later returns all of it and its end
        // still meets the next header.
        EXPECT_EQ(HeapBlockSize(block), c.handed_out) << c.request;
        ResetHeap();
    }
}

TEST_F(MemoryPoolsTest, HeapRequestsAbove65000BytesFail) {
    void* block = nullptr;
    EXPECT_FALSE(PoolAlloc(PoolHeap, 65001, block));
    EXPECT_FALSE(PoolAlloc(PoolHeap, 0xFFFFFFFFu, block));
    EXPECT_TRUE(Pool(PoolHeap).chunks.empty());
    // The largest request fills a chunk to the last byte: 16 + 8 + 65000 = 65024.
    EXPECT_TRUE(PoolAlloc(PoolHeap, 65000, block));
    EXPECT_EQ(Newest(PoolHeap).top, 65024u);
}

TEST_F(MemoryPoolsTest, HeapFreeIgnoresAddressesItDidNotHandOut) {
    void* a = Alloc(PoolHeap, 100);
    void* b = Alloc(PoolHeap, 100);
    Alloc(PoolHeap, 100);
    PoolFree(PoolHeap, a);
    std::vector<FreeBlock> before = FreeBlocks(Newest(PoolHeap));
    std::uint32_t top = Newest(PoolHeap).top;
    char elsewhere[32] = {};
    PoolFree(PoolHeap, elsewhere + 8);
    // The header still looks valid (104), so it is the walk of the address list that finds the
    // block already free.
    PoolFree(PoolHeap, a);                                        // twice
    // Refused because its offset is not a multiple of 8.
    PoolFree(PoolHeap, static_cast<std::byte*>(b) + 4);           // inside a block
    PoolFree(PoolHeap, Newest(PoolHeap).memory.get() + top + 8);  // above the top
    PoolFree(PoolHeap, nullptr);
    EXPECT_EQ(FreeBlocks(Newest(PoolHeap)), before);
    EXPECT_EQ(Newest(PoolHeap).top, top);
}

TEST_F(MemoryPoolsTest, HeapServesFromTheNewestChunkThatHasRoom) {
    void* a = Alloc(PoolHeap, 60000);
    void* b = Alloc(PoolHeap, 60000);
    ASSERT_EQ(Pool(PoolHeap).chunks.size(), 2u);
    // The only block of its chunk, so the top falls back to 16.
    PoolFree(PoolHeap, a);  // the older chunk is empty again, but stays
    EXPECT_EQ(Pool(PoolHeap).chunks.front().top, HeapChunkHeader);
    // The newest chunk has 5000 bytes left and this needs 4008, so it is served there although the
    // older chunk is empty. The 10000 below no longer fits and goes to the older one.
    void* c = Alloc(PoolHeap, 4000);
    EXPECT_EQ(OffsetOf(Newest(PoolHeap), c), OffsetOf(Newest(PoolHeap), b) + 60008);
    void* d = Alloc(PoolHeap, 10000);
    EXPECT_EQ(OffsetOf(Pool(PoolHeap).chunks.front(), d), HeapChunkHeader + HeapBlockHeader);
}

// Many blocks allocated and freed at random never overlap, keep their contents, and leave
// the heap empty at the end.
TEST_F(MemoryPoolsTest, RandomAllocationAndFreeKeepBlocksApartAndTheListsSound) {
    // A fixed seed makes a failure repeatable.
    std::mt19937 rng(12345);
    // Ordered by address, so a new block need only be checked against its two neighbours.
    std::map<std::byte*, std::uint32_t> live;  // block -> requested size
    // Writes into each byte the low byte of its own address, so a header or list link written into
    // live data shows. Overlapping blocks would write the same values; the neighbour checks find
    // those.
    auto fill = [](std::byte* p, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i)
            p[i] = static_cast<std::byte>((reinterpret_cast<std::uintptr_t>(p) + i) & 0xFF);
    };
    auto intact = [](const std::byte* p, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i)
            if (p[i] != static_cast<std::byte>((reinterpret_cast<std::uintptr_t>(p) + i) & 0xFF))
                return false;
        return true;
    };
    for (int step = 0; step < 4000; ++step) {
        // With nothing live there is nothing to free. Slightly more allocations than frees let the
        // heap grow and fragment.
        bool allocate = live.empty() || rng() % 100 < 55;
        if (allocate) {
            // Sizes stay below 9000, so the cast to 16 bits loses nothing. Zero can occur and
            // still gets an address of its own.
            std::uint32_t size = rng() % 4 == 0 ? rng() % 9000 : rng() % 200;
            void* block = nullptr;
            HeapAlloc(static_cast<std::uint16_t>(size), block);
            auto* p = static_cast<std::byte*>(block);
            ASSERT_GE(HeapBlockSize(p), size);
            auto next = live.lower_bound(p);
            if (next != live.end()) {
                ASSERT_LE(p + size, next->first);
            }
            if (next != live.begin()) {
                auto prev = std::prev(next);
                ASSERT_LE(prev->first + prev->second, p);
            }
            fill(p, size);
            live[p] = size;
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            // Checked before the free, which may write list links into the data.
            ASSERT_TRUE(intact(it->first, it->second));
            HeapFree(it->first);
            live.erase(it);
        }
        if (step % 100 == 0) {
            for (const pool_chunk_type& c : Pool(PoolHeap).chunks)
                FreeBlocks(c);
        }
    }
    for (auto& [p, n] : live) {
        ASSERT_TRUE(intact(p, n));
        HeapFree(p);
    }
    // With all blocks freed, merging and lowering must bring each chunk's top back to its header,
    // whatever the order of the frees.
    for (const pool_chunk_type& c : Pool(PoolHeap).chunks) {
        EXPECT_EQ(c.top, HeapChunkHeader);
        EXPECT_EQ(c.address_list, 0u);
        EXPECT_EQ(c.size_list, 0u);
    }
}

// ---- fatal ends ----

TEST(MemoryPoolsDeathTest, HeapExhaustionIsFatalAfterTheRetry) {
    // The body runs in a child process, so its pool state does not reach the other tests. Only
    // stderr is matched, so stdout is pointed at it first. 65001 fits in 16 bits but exceeds the
    // largest request, so the retry fails too.
    EXPECT_EXIT(
        {
            InitMemoryPools();
            dup2(STDERR_FILENO, STDOUT_FILENO);
            HeapAllocPtr(65001);
        },
        testing::ExitedWithCode(EXIT_FAILURE), " \\*\\* Heap memory exhausted");
    // Here the size is fine but no chunk may be taken, which reaches the same end through an empty
    // allocator.
    EXPECT_EXIT(
        {
            InitMemoryPools();
            MemoryPools.chunks_allowed = 0;
            dup2(STDERR_FILENO, STDOUT_FILENO);
            HeapAllocPtr(8);
        },
        testing::ExitedWithCode(EXIT_FAILURE), " \\*\\* Heap memory exhausted");
}

TEST(MemoryPoolsDeathTest, CodeMemoryExhaustionIsFatal) {
    // One byte more than a fresh code chunk can hold. Code memory has no retry, so the first
    // refusal is fatal.
    EXPECT_EXIT(
        {
            InitMemoryPools();
            dup2(STDERR_FILENO, STDOUT_FILENO);
            void* block = nullptr;
            CodeAlloc(65017, block);
        },
        testing::ExitedWithCode(EXIT_FAILURE), " \\*\\* code memory exhausted");
}

}  // namespace
}  // namespace quorin
