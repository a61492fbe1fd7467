// Block and record I/O of native banks. Every count, length and link read from a bank is
// checked against its block, its chain or the bank's block count before it is used.
#include "banks/record_io.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>

#include "banks/bank_journal.h"
#include "banks/index.h"
#include "banks/key_order.h"
#include "banks/missed_descent.h"
#include "banks/open_banks.h"
#include "banks/targets.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/series_pool.h"

namespace quorin {

record_io_type BankIo;
missed_descent LastMissedDescent;
inserted_descent LastInsertedDescent;
found_version LastFoundVersion;
std::uint64_t IndexChanges = 0;
std::uint64_t IndexReshapes = 0;

namespace {

// Read buffer of the record being read; the same object as the writer's.
data_block& Buffer() {
    return BankIo.buffer;
}

std::int64_t BlockOffset(std::int32_t block) {
    return static_cast<std::int64_t>(block - 1) * BankBlockSize;
}

void ReportBankNameLine(int slot) {
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr || IsBlankName(bank->bank_name)) return;
    ReportErrorLine({" ** ", TrimName(bank->bank_name)});
}

// Gives the report of a failed block operation and clears the command status.
void FailRead(int slot, bool report) {
    if (report) {
        ReportDamagedBank(slot);
    } else {
        CommandStatus = 0;
    }
}

void FailWrite(int slot, bool report) {
    if (report) {
        ReportWriteError(slot);
    } else {
        CommandStatus = 0;
    }
}

// Blocks up to the lock limit of a MULTIPLE bank may be read by other sessions at any moment:
// they are never written. The refusal names itself whether or not the caller reports.
bool LockedBlock(const bank_type& bank, std::int32_t block) {
    if (!bank.multiple || block > bank.lock_limit) return false;
    ReportErrorLine({" ** MULTIPLE record locked"});
    return true;
}

// Whether a block write of a journaled bank goes to the file now rather than being held: see
// NoteJournalFresh.
bool WrittenInPlace(const bank_type& bank, std::int32_t block) {
    return !JournalActive(bank.journal) || JournalWritesInPlace(bank.journal, block);
}

// Puts whole blocks from first on into the bank: into the file, or for a journaled bank held
// until its checkpoint where they may not go there yet. False when a write failed.
bool PutBlocks(bank_type& bank, std::int32_t first, std::span<const std::uint8_t> bytes) {
    // Whatever a bank file is written with, no descent kept from before it is used.
    ++IndexChanges;
    const std::int32_t count = static_cast<std::int32_t>(bytes.size() / BankBlockSize);
    ForgetInsertedDescentOver(first, count);
    bool in_place = true;
    for (std::int32_t k = 0; k < count && in_place; ++k)
        in_place = WrittenInPlace(bank, first + k);
    if (in_place) {
        // A journaled bank's blocks in place are new ones that the index on the file cannot
        // reach before the command's entry: they wait for its end, to go out together.
        const std::int64_t offset = static_cast<std::int64_t>(first - 1) * BankBlockSize;
        const bool journaled = JournalActive(bank.journal);
        // A small command's new blocks travel in its entry, its one write. The room they take
        // at the checkpoint is set aside first: a full disk fails this write as it would in place.
        if (journaled &&
            bank.journal.carried + static_cast<std::size_t>(count) <= JournalCarriedBound &&
            bank.handle.ReserveUpTo(offset + static_cast<std::int64_t>(bytes.size()))) {
            for (std::int32_t k = 0; k < count; ++k)
                CarryJournalBlock(bank.journal, first + k,
                                  bytes.subspan(static_cast<std::size_t>(k) * BankBlockSize)
                                      .first<BankBlockSize>());
            return true;
        }
        if (!(journaled ? bank.handle.StageAt(offset, bytes) : bank.handle.WriteAt(offset, bytes)))
            return false;
        if (journaled) NoteJournalRecords(bank.journal, first, bytes);
        return true;
    }
    for (std::int32_t k = 0; k < count; ++k) {
        const auto block =
            bytes.subspan(static_cast<std::size_t>(k) * BankBlockSize).first<BankBlockSize>();
        if (WrittenInPlace(bank, first + k)) {
            if (!PutBlocks(bank, first + k, block)) return false;
            continue;
        }
        HoldJournalBlock(bank.journal, first + k, block);
    }
    return true;
}

// Blocks one run read ahead takes at most (64 KiB).
constexpr std::int32_t ReadRunBlocks = 256;
// Held-back blocks of a record that go out together at most.
constexpr std::size_t PendingBlockLimit = 512;
// Blocks the cache holds before it starts again empty.
constexpr std::size_t CachedBlockLimit = 16384;
// Chains up to this length are searched for a loop without a set of their blocks.
constexpr std::size_t ChainScanBlocks = 32;
// Blocks read with a block that starts no run (a record's first block, as a rule).
constexpr std::int32_t AheadBlocks = 8;
// How far a read may move on from the one before and still go on with its streak: the
// records of a bank are interleaved with the index nodes of its time.
constexpr std::int32_t NearBlocks = 16;
// How far the moves of a streak are summed up to tell which way it goes.
constexpr std::int32_t MaxDrift = 1024;

// Blocks a run takes after a streak of reads near one another: more the longer the streak.
std::int32_t RunLength(std::int32_t streak) {
    return std::clamp(4 * streak, AheadBlocks, ReadRunBlocks);
}

// Whether block lies a few blocks on from last, and in which direction.
bool NearBlock(std::int32_t last, std::int32_t block, bool& rising) {
    if (last <= 0 || block == last || block > last + NearBlocks || block < last - NearBlocks)
        return false;
    rising = block > last;
    return true;
}

void ForgetIndexAhead() {
    BankIo.index_ahead_slot = 0;
    BankIo.index_ahead_first = 0;
    BankIo.index_ahead_last = -1;
    BankIo.last_index_slot = 0;
    BankIo.last_index_block = 0;
    BankIo.index_streak = 0;
}

void ForgetBlocksAhead() {
    BankIo.ahead_slot = 0;
    BankIo.ahead_first = 0;
    BankIo.ahead_last = -1;
}

// The blocks themselves; where the reads stood (the streak, the run read ahead) stays.
void ForgetKeptBlocks() {
    for (auto& blocks : BankIo.cached_blocks)
        blocks.clear();
    BankIo.cached_store.clear();
    BankIo.cached_free.clear();
}

void ForgetCachedBlocks() {
    ForgetKeptBlocks();
    BankIo.last_read_slot = 0;
    BankIo.last_read_block = 0;
    BankIo.read_streak = 0;
    BankIo.read_drift = 0;
    ForgetBlocksAhead();
    ForgetIndexAhead();
}

// Forgets the blocks kept of one bank. Once no bank keeps any, the store starts again from
// its first place: its pages are already touched, where places further on would each cost
// the system a page fault the first time.
void ClearKeptBlocks(block_places& blocks) {
    blocks.clear();
    for (const auto& kept : BankIo.cached_blocks)
        if (!kept.empty()) return;
    BankIo.cached_store.clear();
    BankIo.cached_free.clear();
}

// A bank this session holds writable keeps every other writer out (bank_locks.h), and every
// block this session writes drops its copy first: what was read from it stays true
// from one command to the next. A bank held read only may be written by a MULTIPLE writer.
bool KeepsBlocksBetweenCommands(int slot) {
    const bank_type* bank = BankAt(slot);
    return bank != nullptr && !bank->external && bank->handle.Writable();
}

// Between commands: the blocks of every bank that another session may write are forgotten.
void ForgetSharedBlocks() {
    for (std::size_t slot = 0; slot < BankIo.cached_blocks.size(); ++slot) {
        auto& blocks = BankIo.cached_blocks[slot];
        if (!blocks.empty() && !KeepsBlocksBetweenCommands(static_cast<int>(slot)))
            ClearKeptBlocks(blocks);
    }
    if (BankIo.ahead_slot != 0 && !KeepsBlocksBetweenCommands(BankIo.ahead_slot))
        ForgetBlocksAhead();
    if (BankIo.index_ahead_slot != 0 && !KeepsBlocksBetweenCommands(BankIo.index_ahead_slot))
        ForgetIndexAhead();
    if (BankIo.last_read_slot != 0 && !KeepsBlocksBetweenCommands(BankIo.last_read_slot)) {
        BankIo.last_read_slot = 0;
        BankIo.last_read_block = 0;
        BankIo.read_streak = 0;
        BankIo.read_drift = 0;
    }
}

// Commands are told apart by the series pool's stamp, which also advances for the commands
// that the command reader runs itself (ASSIGN), where no command end is seen.
block_places* CachedBlocksOf(int slot, bool make) {
    if (BankIo.cache_stamp != SeriesPool.use_stamp) {
        ForgetSharedBlocks();
        BankIo.cache_stamp = SeriesPool.use_stamp;
    }
    const std::size_t index = static_cast<std::size_t>(slot);
    if (index >= BankIo.cached_blocks.size()) {
        if (!make) return nullptr;
        BankIo.cached_blocks.resize(index + 1);
    }
    return &BankIo.cached_blocks[index];
}

void ForgetCachedBlocksOf(int slot) {
    if (auto* blocks = CachedBlocksOf(slot, false)) ClearKeptBlocks(*blocks);
    if (BankIo.ahead_slot == slot) ForgetBlocksAhead();
}

// Forgets the runs read ahead that hold block, which is being written.
void ForgetRunsHolding(int slot, std::int32_t block) {
    if (BankIo.ahead_slot == slot && block >= BankIo.ahead_first && block <= BankIo.ahead_last)
        ForgetBlocksAhead();
    if (BankIo.index_ahead_slot == slot && block >= BankIo.index_ahead_first &&
        block <= BankIo.index_ahead_last)
        ForgetIndexAhead();
}

void ForgetCachedBlock(int slot, std::int32_t block) {
    if (auto* blocks = CachedBlocksOf(slot, false)) {
        if (const std::uint32_t* place = blocks->find(block)) {
            BankIo.cached_free.push_back(*place);
            blocks->erase(block);
        }
    }
    ForgetRunsHolding(slot, block);
}

// Block 1, the header, is never kept: it is written apart from the records.
void CacheBlock(int slot, std::int32_t block, const data_block& content) {
    if (block < 2) return;
    if (BankIo.cached_store.size() >= CachedBlockLimit) ForgetKeptBlocks();
    // Taken whole at once: a store grown step by step touches every page twice or more.
    if (BankIo.cached_store.capacity() < CachedBlockLimit)
        BankIo.cached_store.reserve(CachedBlockLimit);
    auto* blocks = CachedBlocksOf(slot, true);
    bool added = false;
    std::uint32_t& place = blocks->emplace(block, added);
    if (added && !BankIo.cached_free.empty()) {
        place = BankIo.cached_free.back();
        BankIo.cached_free.pop_back();
        BankIo.cached_store[place] = content;
    } else if (added) {
        place = static_cast<std::uint32_t>(BankIo.cached_store.size());
        BankIo.cached_store.push_back(content);
    } else {
        BankIo.cached_store[place] = content;
    }
}

const data_block* FindCachedBlock(int slot, std::int32_t block) {
    auto* blocks = CachedBlocksOf(slot, false);
    if (blocks == nullptr) return nullptr;
    const std::uint32_t* place = blocks->find(block);
    return place == nullptr ? nullptr : &BankIo.cached_store[*place];
}

// The bytes of block in a run kept as read, which starts at block first.
const std::uint8_t* BlockInRun(const std::vector<std::uint8_t>& bytes, std::int32_t first,
                               std::int32_t block) {
    return bytes.data() + static_cast<std::ptrdiff_t>(block - first) * BankBlockSize;
}

// A block of the run read ahead, decoded and kept.
bool TakeBlockAhead(int slot, std::int32_t block, data_block& out) {
    if (BankIo.ahead_slot != slot || block < BankIo.ahead_first || block > BankIo.ahead_last)
        return false;
    const std::uint8_t* from = BlockInRun(BankIo.ahead_bytes, BankIo.ahead_first, block);
    BlockBytes one{};
    std::copy(from, from + BankBlockSize, one.begin());
    out = DecodeDataBlock(one);
    CacheBlock(slot, block, out);
    return true;
}

// Reads block, and with it the blocks next to it: after a streak of reads near one another
// a run around it that grows with the streak and lies mostly on the side the reads moved
// to (records written one after another lie close together, though not always in chain
// order), or else a few blocks after it. The run is kept as read; false when block could
// not be read.
bool ReadBlockRun(bank_type& bank, int slot, std::int32_t block, data_block& out) {
    std::int32_t first = block;
    std::int32_t last = block;
    bool rising = true;
    if (block < 2) {
        // The header is read on its own.
    } else if (BankIo.last_read_slot != slot || !NearBlock(BankIo.last_read_block, block, rising)) {
        last = std::min(bank.block_count, block + AheadBlocks - 1);
    } else {
        const std::int32_t run = RunLength(BankIo.read_streak + 1);
        const std::int32_t behind = run / 4;
        if (BankIo.read_drift + (block - BankIo.last_read_block) >= 0) {
            first = std::max(2, block - behind);
            last = std::min(bank.block_count, first + run - 1);
        } else {
            last = std::min(bank.block_count, block + behind);
            first = std::max(2, last - run + 1);
        }
    }
    if (first != last) {
        std::vector<std::uint8_t>& bytes = BankIo.ahead_bytes;
        bytes.resize(static_cast<std::size_t>(last - first + 1) * BankBlockSize);
        if (bank.handle.ReadAt(BlockOffset(first), bytes)) {
            BankIo.ahead_slot = static_cast<std::uint8_t>(slot);
            BankIo.ahead_first = first;
            BankIo.ahead_last = last;
            return TakeBlockAhead(slot, block, out);
        }
        // A run that cannot be read whole (the file is shorter than its blocks say) is
        // given up for the one block asked for.
        ForgetBlocksAhead();
    }
    BlockBytes one{};
    if (!bank.handle.ReadAt(BlockOffset(block), one)) return false;
    out = DecodeDataBlock(one);
    CacheBlock(slot, block, out);
    return true;
}

// Reads the bytes of an index node missing from the cache: from the run of nodes read
// ahead, or from the file, with a run of the nodes after it while the misses go on in a row.
bool ReadIndexBytes(bank_type& bank, int slot, std::int32_t block, BlockBytes& out) {
    ++BankIo.index_node_reads;
    bool rising = true;
    const bool near = BankIo.last_index_slot == slot &&
                      NearBlock(BankIo.last_index_block, block, rising) && rising;
    BankIo.index_streak = near ? BankIo.index_streak + 1 : 0;
    BankIo.last_index_slot = static_cast<std::uint8_t>(slot);
    BankIo.last_index_block = block;
    if (BankIo.index_ahead_slot != slot || block < BankIo.index_ahead_first ||
        block > BankIo.index_ahead_last) {
        const std::int32_t last =
            near ? std::min(bank.block_count, block + RunLength(BankIo.index_streak) - 1) : block;
        if (last > block) {
            std::vector<std::uint8_t>& bytes = BankIo.index_ahead_bytes;
            bytes.resize(static_cast<std::size_t>(last - block + 1) * BankBlockSize);
            const bool read = bank.handle.ReadAt(BlockOffset(block), bytes);
            // A run that cannot be read whole leaves no run kept.
            BankIo.index_ahead_slot = read ? static_cast<std::uint8_t>(slot) : 0;
            BankIo.index_ahead_first = read ? block : 0;
            BankIo.index_ahead_last = read ? last : -1;
        }
    }
    if (BankIo.index_ahead_slot == slot && block >= BankIo.index_ahead_first &&
        block <= BankIo.index_ahead_last) {
        const std::uint8_t* from =
            BlockInRun(BankIo.index_ahead_bytes, BankIo.index_ahead_first, block);
        std::copy(from, from + BankBlockSize, out.begin());
        return true;
    }
    return bank.handle.ReadAt(BlockOffset(block), out);
}

// The checks of a chain block write; with report any refusal gives the write-error report.
bank_type* BankForBlockWrite(int slot, std::int32_t block, const data_block& buffer, bool report) {
    if (CommandStatus == 0) return nullptr;
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->external || bank->is_protected || block < 1 ||
        block > bank->block_count || buffer.link < 0 || buffer.link > bank->block_count ||
        LockedBlock(*bank, block)) {
        FailWrite(slot, report);
        return nullptr;
    }
    if (block != 1 && !bank->open_marked && !MarkBankOpen(slot)) return nullptr;
    return bank;
}

// Holds a block of the record being written back, to go out with its neighbours. Its kept
// copy is left for WritePendingBlocks to replace or drop: every read writes the held blocks
// first, so none can see that copy in between.
void HoldChainBlock(int slot, std::int32_t block, const data_block& buffer, bool& error) {
    error = true;
    if (BankIo.pending_slot != slot || BankIo.pending_blocks.size() >= PendingBlockLimit)
        WritePendingBlocks();
    if (BankForBlockWrite(slot, block, buffer, true) == nullptr) return;
    BankIo.pending_slot = static_cast<std::uint8_t>(slot);
    BankIo.pending_blocks.emplace_back(block, buffer);
    error = false;
}

// A node is bad when its frame is wrong, a link leaves the bank, a type byte is unknown or
// its live keys are out of order. Bad links are zeroed as they are found; a type byte 255
// (a dead version key) reads as TypeAny. In a bank found not closed, a record link past the
// end of the file is the key of a store cut short: that entry alone is dropped.
bool CheckIndexNode(index_node& node, std::int32_t block_count, bool unclosed = false) {
    if (node.lead[0] != 0 || node.lead[1] != 0) return false;
    if (node.count < 1 || node.count > IndexNodeKeys) return false;
    const int count = node.count;
    bool good = true;
    for (int i = 0; i <= count; ++i) {
        if (node.child[i] < 0 || node.child[i] > block_count) {
            node.child[i] = 0;
            good = false;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (unclosed && node.data[i] > block_count) {
            node.data[i] = 0;
        } else if (node.data[i] < 0 || node.data[i] > block_count) {
            node.data[i] = 0;
            good = false;
        }
        std::uint8_t& type = node.keys[i][BankKeySize - 1];
        if (type == DeadVersionKeyByte) {
            type = TypeAny;
        } else if (type > TypeAny) {
            node.data[i] = 0;
            good = false;
        }
    }
    const BankKey* previous = nullptr;
    for (int i = 0; i < count; ++i) {
        if (node.data[i] <= 0) continue;
        if (previous != nullptr && !KeyBefore(*previous, node.keys[i])) good = false;
        previous = &node.keys[i];
    }
    return good;
}

// What the read's check would make of a node this engine just wrote, whose frame and links
// the write has already checked (IndexNodeWriteRefused) and whose live keys it keeps in order:
// only the type bytes are looked at, read as the check reads them. False for a type byte the
// read would take as damage, so the node is left for the read to report.
bool TakeWrittenTypes(index_node& node) {
    for (int i = 0; i < node.count; ++i) {
        std::uint8_t& type = node.keys[i][BankKeySize - 1];
        if (type == DeadVersionKeyByte) {
            type = TypeAny;
        } else if (type > TypeAny) {
            return false;
        }
    }
    return true;
}

bool NodeLinksInside(const index_node& node, std::int32_t block_count) {
    // Taken unsigned, a negative link is above every block count: one test a link, and the
    // links are looked at whole rather than stopping at the first bad one.
    const auto limit = static_cast<std::uint32_t>(block_count);
    bool outside = false;
    for (int i = 0; i <= node.count; ++i)
        outside |= static_cast<std::uint32_t>(node.child[i]) > limit;
    for (int i = 0; i < node.count; ++i)
        outside |= static_cast<std::uint32_t>(node.data[i]) > limit;
    return !outside;
}

}  // namespace

void dropped_entries::insert(int at) {
    const std::size_t word = static_cast<std::size_t>(at) / 64;
    if (word >= words_.size()) words_.resize(word + 1, 0);
    const std::uint64_t bit = std::uint64_t{1} << (static_cast<unsigned>(at) % 64);
    if ((words_[word] & bit) == 0) ++count_;
    words_[word] |= bit;
}

void dropped_entries::erase(int at) {
    if (count(at) == 0) return;
    words_[static_cast<std::size_t>(at) / 64] &=
        ~(std::uint64_t{1} << (static_cast<unsigned>(at) % 64));
    --count_;
}

std::size_t dropped_entries::count(int at) const {
    const std::size_t word = static_cast<std::size_t>(at) / 64;
    if (at < 0 || word >= words_.size()) return 0;
    return (words_[word] >> (static_cast<unsigned>(at) % 64)) & 1U;
}

int dropped_entries::lowest() const {
    for (std::size_t word = 0; word < words_.size(); ++word)
        if (words_[word] != 0) return static_cast<int>(word * 64) + std::countr_zero(words_[word]);
    return -1;
}

void dropped_entries::clear() {
    std::fill(words_.begin(), words_.end(), 0);
    count_ = 0;
}

namespace {

std::uint64_t CacheKey(int slot, std::int32_t block) {
    return (static_cast<std::uint64_t>(static_cast<std::uint8_t>(slot)) << 32) |
           static_cast<std::uint32_t>(block);
}

std::int32_t& CacheHits(int at) {
    return BankIo.cache_hits[static_cast<std::size_t>(at)];
}

// An entry for a node not in the cache: a new one while there is room, else a dropped one,
// else the next entry from the clock hand on that has been hit at most once since the hand
// last passed it. Every entry the hand passes keeps half its hits: a node hit often stays
// for as many rounds of the hand as its hits take halvings, one no longer used soon goes,
// and each halving is paid for by the hits before it, so a choice costs a few steps.
int TakeCacheEntry() {
    if (BankIo.cache_used < IndexCacheSize) {
        if (BankIo.cache.capacity() < static_cast<std::size_t>(IndexCacheSize)) {
            BankIo.cache.reserve(IndexCacheSize);
            BankIo.cache_hits.reserve(IndexCacheSize);
        }
        BankIo.cache.emplace_back();
        BankIo.cache_hits.push_back(0);
        return BankIo.cache_used++;
    }
    if (!BankIo.cache_dropped.empty()) {
        const int at = BankIo.cache_dropped.lowest();
        BankIo.cache_dropped.erase(at);
        return at;
    }
    std::int32_t* hits = BankIo.cache_hits.data();
    int chosen = BankIo.cache_hand;
    while (hits[chosen] > 1) {
        hits[chosen] /= 2;
        chosen = chosen + 1 == IndexCacheSize ? 0 : chosen + 1;
    }
    BankIo.cache_hand = chosen + 1 == IndexCacheSize ? 0 : chosen + 1;
    const index_cache_entry& old = BankIo.cache[static_cast<std::size_t>(chosen)];
    BankIo.cache_where.erase(CacheKey(old.slot, old.block));
    return chosen;
}

// Takes node into an entry of the cache, which comes back.
int StoreInCache(int slot, std::int32_t block, const index_node& node) {
    const int at = TakeCacheEntry();
    index_cache_entry& entry = BankIo.cache[static_cast<std::size_t>(at)];
    CacheHits(at) = 1;
    entry.node = node;
    entry.block = block;
    entry.slot = static_cast<std::uint8_t>(slot);
    bool added = false;
    BankIo.cache_where.emplace(CacheKey(slot, block), added) = at;
    return at;
}

index_cache_entry* FindInCache(int slot, std::int32_t block) {
    const std::int32_t* found = BankIo.cache_where.find(CacheKey(slot, block));
    if (found == nullptr) return nullptr;
    return &BankIo.cache[static_cast<std::size_t>(*found)];
}

// The bank kept out of the cache is the system's text bank, opened read only at start-up. Its
// nodes are held apart only while this session cannot write it, no other session can (it is
// not shared with a MULTIPLE writer of this session's making) and it is a native bank: the
// same terms on which its message texts are kept for the session.
bool HoldsIndexNodesApart(int slot) {
    if (slot != BankTable.cache_excluded || slot == 0) return false;
    const bank_type* bank = BankAt(slot);
    return bank != nullptr && bank->is_protected && !bank->file_writable && !bank->multiple &&
           !bank->external && !bank->handle.Writable();
}

void DropNodesApart() {
    BankIo.apart_nodes.clear();
    BankIo.apart_slot = 0;
}

const index_node* FindNodeApart(int slot, std::int32_t block) {
    if (BankIo.apart_slot != slot) return nullptr;
    if (!HoldsIndexNodesApart(slot)) {
        DropNodesApart();
        return nullptr;
    }
    const auto found = BankIo.apart_nodes.find(block);
    return found == BankIo.apart_nodes.end() ? nullptr : &found->second;
}

void HoldNodeApart(int slot, std::int32_t block, const index_node& node) {
    if (!HoldsIndexNodesApart(slot)) return;
    if (BankIo.apart_slot != slot) {
        DropNodesApart();
        BankIo.apart_slot = static_cast<std::uint8_t>(slot);
    }
    if (BankIo.apart_nodes.size() < static_cast<std::size_t>(SupportNodeLimit))
        BankIo.apart_nodes.emplace(block, node);
}

// A node just written is kept as a read of the file would give it back, so that the next
// read of it (the next insert's descent passes the same leaf) costs no system call; it keeps
// the hits it had, in the entry it had (entry -1: none), so that rewriting a cached node
// neither grows the cache nor leaves a dropped entry behind. A node that had no entry takes
// one as a node read does (in a full cache the clock hand gives one up): a node just written
// is what the next inserts read (the new node hung under a full one, the edge of a subtree
// written again), and a read that misses costs a system call. A node that would read back
// as bad is left for the read to report. A node is encoded field for field, so the node as
// written is what the read would decode.
void CacheWrittenNode(int slot, std::int32_t block, const index_node& node, int entry,
                      std::int32_t hits) {
    if (slot == BankTable.cache_excluded) return;
    const bool had_entry = entry >= 0 && BankIo.cache_dropped.count(entry) != 0;
    index_node written = node;
    if (!TakeWrittenTypes(written)) return;
    if (!had_entry) {
        entry = StoreInCache(slot, block, written);
    } else {
        BankIo.cache_dropped.erase(entry);
        index_cache_entry& kept = BankIo.cache[static_cast<std::size_t>(entry)];
        kept.node = written;
        kept.block = block;
        kept.slot = static_cast<std::uint8_t>(slot);
        bool added = false;
        BankIo.cache_where.emplace(CacheKey(slot, block), added) = entry;
    }
    CacheHits(entry) = std::max(hits, 1);
}

void ForgetChain() {
    BankIo.chain.clear();
    // Clearing a set wipes all its buckets, as many as its longest chain ever needed: paid on
    // every record opened after one long one unless skipped when there is nothing to clear.
    if (!BankIo.chain_seen.empty()) BankIo.chain_seen.clear();
}

// Whether the chain read so far holds block. Most records take a few blocks, which are
// looked through; the set of the chain's blocks is built only once it grows longer.
bool ChainHolds(std::int32_t block) {
    const std::vector<std::int32_t>& chain = BankIo.chain;
    if (chain.size() <= ChainScanBlocks)
        return std::find(chain.begin(), chain.end(), block) != chain.end();
    if (BankIo.chain_seen.empty()) BankIo.chain_seen.insert(chain.begin(), chain.end());
    return BankIo.chain_seen.count(block) != 0;
}

// Adds a block that the chain links to; a chain that loops or grows past the limit is
// damaged.
bool AppendChainLink(std::int32_t link) {
    if (link <= 0) return true;
    if (BankIo.chain.size() >= static_cast<std::size_t>(MaxChainBlocks) || ChainHolds(link)) {
        ReportDamagedBank(BankIo.read_slot);
        return false;
    }
    BankIo.chain.push_back(link);
    if (!BankIo.chain_seen.empty()) BankIo.chain_seen.insert(link);
    return true;
}

// Moves the reader on when the next item of width bytes does not fit in this block.
bool ReadyToRead(int width) {
    if (CommandStatus == 0) return false;
    if (!ItemFits(BankIo.position, width)) ReadNextBlock();
    return CommandStatus != 0;
}

std::span<const std::uint8_t> ReadSpan() {
    return Buffer().data;
}

// Characters the rest of the chain could hold at most: the limit on chain length bounds
// every stored length before anything is allocated for it.
std::int64_t ChainRoomLeft() {
    std::int64_t room = BlockDataSize - BankIo.position;
    if (BankIo.next_block > 0) {
        // The chain list already holds the next block, so the blocks still possible after
        // the current one are the limit less the listed ones, plus that one.
        std::int64_t after = MaxChainBlocks - static_cast<std::int64_t>(BankIo.chain.size()) + 1;
        room += std::max<std::int64_t>(after, 0) * BlockDataSize;
    }
    return room;
}

// Reads a stored text length and checks it against limit and the chain; 0 on damage.
bool ReadTextLength(std::int64_t limit, std::int32_t& length) {
    length = ReadRecordInt32();
    if (CommandStatus == 0) return false;
    if (length < 0 || length > limit || length > ChainRoomLeft()) {
        length = 0;
        ReportDamagedBank(BankIo.read_slot);
        return false;
    }
    return true;
}

void SkipRecordBytes(std::int64_t count) {
    while (count > 0 && CommandStatus != 0) {
        if (BankIo.position >= BlockDataSize) {
            ReadNextBlock();
            continue;
        }
        std::int64_t step = std::min<std::int64_t>(count, BlockDataSize - BankIo.position);
        BankIo.position += static_cast<int>(step);
        count -= step;
    }
}

bool ReadyToWrite(int width) {
    if (CommandStatus == 0) return false;
    if (!ItemFits(BankIo.position, width)) FlushRecordBlock(true);
    return CommandStatus != 0;
}

std::span<std::uint8_t> WriteSpan() {
    return Buffer().data;
}

Name16 KeyName(const BankKey& key) {
    Name16 name = MakeName16("");
    std::copy(key.begin(), key.end() - 1, name.begin());
    return name;
}

}  // namespace

void InitRecordIo() {
    BankIo = record_io_type{};
    LastMissedDescent = missed_descent{};
    LastInsertedDescent = inserted_descent{};
    LastFoundVersion = found_version{};
}

void AbandonObjectWrite() {
    pending_rewrite abandoned = std::move(BankIo.rewrite);
    BankIo.rewrite = pending_rewrite{};
    if (!abandoned.created || BankAt(abandoned.slot) == nullptr) return;
    // Taken back even after a failure: only an index node that is there is written over.
    const std::uint8_t status = CommandStatus;
    const std::uint8_t write_slot = BankIo.write_slot;
    CommandStatus = 1;
    SetIndexLinkOf(abandoned.slot, abandoned.version, abandoned.key, 0);
    if (status == 0) CommandStatus = 0;
    BankIo.write_slot = write_slot;
}

// ---- Reports -----------------------------------------------------------------------------

void ReportBankError(int slot, std::string_view message) {
    ReportErrorLine({" ** ", message});
    ReportBankNameLine(slot);
    CommandStatus = 0;
    BankIo.last_report = BankReport::BankError;
}

void ReportWriteError(int slot) {
    const bank_type* bank = BankAt(slot);
    if (bank != nullptr && bank->external) {
        ReportExternalBank(slot);
        return;
    }
    ReportErrorLine({" ** Write error - Check data bank"});
    ReportBankNameLine(slot);
    CommandStatus = 0;
    BankIo.last_report = BankReport::WriteError;
    if (BankIo.rewrite.slot == slot) AbandonObjectWrite();
}

void ReportDamagedBank(int slot) {
    const bank_type* bank = BankAt(slot);
    if (bank != nullptr && bank->external) {
        ReportExternalBank(slot);
        return;
    }
    ReportErrorLine({" -- GetError df=", std::to_string(slot)});
    ReportErrorLine({" ** BACKUP damaged data bank"});
    ReportBankNameLine(slot);
    CommandStatus = 0;
    BankIo.last_report = BankReport::Damaged;
}

void ReportExternalBank(int slot) {
    ReportErrorLine({" ** External Bank DB Error df=", std::to_string(slot)});
    ReportErrorLine({" ** Attempt to perform Quorin Native Bank I/O "});
    ReportBankNameLine(slot);
    CommandStatus = 0;
    BankIo.last_report = BankReport::ExternalBank;
}

// ---- Block level -------------------------------------------------------------------------

namespace {

// A block read: the streak of reads near one another goes on or starts again.
void NoteBlockRead(int slot, std::int32_t block) {
    bool rising = true;
    const bool near =
        BankIo.last_read_slot == slot && NearBlock(BankIo.last_read_block, block, rising);
    BankIo.read_streak = near ? BankIo.read_streak + 1 : 0;
    BankIo.read_drift =
        near ? std::clamp(BankIo.read_drift + (block - BankIo.last_read_block), -MaxDrift, MaxDrift)
             : 0;
    BankIo.last_read_slot = static_cast<std::uint8_t>(slot);
    BankIo.last_read_block = block;
}

}  // namespace

namespace {

// The bank that a read of block goes to, once the pending writes are out; nullptr when the
// command has failed, or when the block is none of the bank's (then reported as a failed read).
bank_type* BankToReadBlock(int slot, std::int32_t block, bool report) {
    if (CommandStatus == 0) return nullptr;
    WritePendingBlocks();
    if (CommandStatus == 0) return nullptr;
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->external || block < 1 || block > bank->block_count) {
        FailRead(slot, report);
        return nullptr;
    }
    return bank;
}

// Notes the read of block; false (reported as a failed read) when its link leads outside the
// bank.
bool AcceptBlockRead(int slot, std::int32_t block, const bank_type& bank, std::int32_t link,
                     bool report) {
    NoteBlockRead(slot, block);
    if (link >= 0 && link <= bank.block_count) return true;
    FailRead(slot, report);
    return false;
}

}  // namespace

void ReadDataBlock(int slot, std::int32_t block, data_block& buffer, bool report, bool& error) {
    error = true;
    // The block goes straight into buffer, which is cleared only when the read fails: a
    // block is read several times a command, and each clear and copy is 256 bytes.
    bank_type* bank = BankToReadBlock(slot, block, report);
    if (bank == nullptr) {
        buffer = data_block{};
        return;
    }
    if (const BlockBytes* held = HeldJournalBlock(bank->journal, block)) {
        // Decoded in place, as DecodeDataBlock does.
        buffer.stamp = LoadInt32(*held, 0);
        buffer.link = LoadInt32(*held, 4);
        std::copy(held->begin() + BlockHeadSize, held->end(), buffer.data.begin());
    } else if (const data_block* cached = FindCachedBlock(slot, block)) {
        buffer = *cached;
    } else if (!TakeBlockAhead(slot, block, buffer) && !ReadBlockRun(*bank, slot, block, buffer)) {
        buffer = data_block{};
        FailRead(slot, report);
        return;
    }
    if (!AcceptBlockRead(slot, block, *bank, buffer.link, report)) {
        buffer = data_block{};
        return;
    }
    error = false;
}

void ReadBlockLink(int slot, std::int32_t block, std::int32_t& stamp, std::int32_t& link,
                   bool report, bool& error) {
    error = true;
    stamp = 0;
    link = 0;
    bank_type* bank = BankToReadBlock(slot, block, report);
    if (bank == nullptr) return;
    if (const BlockBytes* held = HeldJournalBlock(bank->journal, block)) {
        stamp = LoadInt32(*held, 0);
        link = LoadInt32(*held, 4);
    } else if (const data_block* cached = FindCachedBlock(slot, block)) {
        stamp = cached->stamp;
        link = cached->link;
    } else {
        // Read from the file (and kept): the whole block.
        data_block buffer;
        ReadDataBlock(slot, block, buffer, report, error);
        stamp = buffer.stamp;
        link = buffer.link;
        return;
    }
    if (!AcceptBlockRead(slot, block, *bank, link, report)) {
        stamp = 0;
        link = 0;
        return;
    }
    error = false;
}

namespace {

// Puts the links of finished rewrites into a node just read: a link moved twice in the
// command is followed to its last record.
void ShowFinishedLinks(int slot, index_node& node) {
    MapFinishedLinks();
    for (int i = 0; i < node.count; ++i) {
        for (std::size_t hops = 0; hops < BankIo.finished_links.size(); ++hops) {
            const auto found = BankIo.finished_links.find(FinishedLinkKey(slot, node.data[i]));
            if (found == BankIo.finished_links.end() || found->second.key != node.keys[i]) break;
            node.data[i] = found->second.new_first;
        }
    }
}

// A node about to be written that leads to the new record of a finished rewrite must not
// reach the file before that record is synced: the bank's finished links move first. False
// when they could not.
bool MoveLinksBefore(int slot, const index_node& node) {
    if (BankIo.finished_rewrites.empty() || BankIo.moving_links) return true;
    MapFinishedLinks();
    for (int i = 0; i < node.count; ++i) {
        if (BankIo.finished_targets.find(FinishedLinkKey(slot, node.data[i])) != nullptr) {
            MoveFinishedLinks(slot);
            return CommandStatus != 0;
        }
    }
    return true;
}

}  // namespace

void ReadIndexBlock(int slot, std::int32_t block, index_node& node, bool report, bool& error) {
    error = true;
    if (CommandStatus == 0) {
        node = EmptyIndexNode();
        return;
    }
    bank_type* bank = BankAt(slot);
    bool cached = false;
    bool good = bank != nullptr && !bank->external && block >= 2 && block <= bank->block_count;
    if (good) {
        index_cache_entry* entry =
            slot == BankTable.cache_excluded ? nullptr : FindInCache(slot, block);
        const index_node* apart = entry == nullptr ? FindNodeApart(slot, block) : nullptr;
        if (entry != nullptr) {
            std::int32_t& hits = CacheHits(static_cast<int>(entry - BankIo.cache.data()));
            if (hits < MaxBlockNumber) ++hits;
            node = entry->node;
            cached = true;
        } else if (apart != nullptr) {
            node = *apart;
            cached = true;
        } else if (const BlockBytes* held = HeldJournalBlock(bank->journal, block)) {
            node = DecodeIndexNode(*held);
        } else {
            WritePendingBlocks();
            BlockBytes bytes{};
            good = CommandStatus != 0 && ReadIndexBytes(*bank, slot, block, bytes);
            if (good) node = DecodeIndexNode(bytes);
        }
    }
    // A cached node passed the check when it was stored, and the check leaves a good node as
    // it is; the bank's block count only grows until the file closes, which empties the cache.
    if (good && !cached) good = CheckIndexNode(node, bank->block_count, bank->found_unclosed);
    if (!good) {
        node = EmptyIndexNode();
        // Nothing is taken again from a bank whose index reads damaged.
        if (bank != nullptr) ForgetSpareBlocks(*bank);
        ClearIndexCache();
        FailRead(slot, report);
        return;
    }
    if (!cached && slot != BankTable.cache_excluded) StoreInCache(slot, block, node);
    if (!cached && slot == BankTable.cache_excluded) HoldNodeApart(slot, block, node);
    // The index is read as the rewrites finished so far leave it.
    if (!BankIo.finished_rewrites.empty()) ShowFinishedLinks(slot, node);
    error = false;
}

void ReadIndexNode(std::int32_t block, int slot, index_node& node) {
    bool error = false;
    ReadIndexBlock(slot, block, node, true, error);
}

const index_node* LookAtIndexNode(std::int32_t block, int slot, index_node& scratch) {
    // The cached paths of ReadIndexBlock, without the copy.
    const bank_type* bank = BankAt(slot);
    if (CommandStatus != 0 && BankIo.finished_rewrites.empty() && bank != nullptr &&
        !bank->external && block >= 2 && block <= bank->block_count) {
        if (slot != BankTable.cache_excluded) {
            if (index_cache_entry* entry = FindInCache(slot, block)) {
                std::int32_t& hits = CacheHits(static_cast<int>(entry - BankIo.cache.data()));
                if (hits < MaxBlockNumber) ++hits;
                return &entry->node;
            }
        } else if (const index_node* apart = FindNodeApart(slot, block)) {
            return apart;
        }
    }
    ReadIndexNode(block, slot, scratch);
    return &scratch;
}

const index_node* CachedIndexNode(std::int32_t block, int slot) {
    if (CommandStatus == 0 || !BankIo.finished_rewrites.empty() || slot == BankTable.cache_excluded)
        return nullptr;
    index_cache_entry* entry = FindInCache(slot, block);
    if (entry == nullptr) return nullptr;
    std::int32_t& hits = CacheHits(static_cast<int>(entry - BankIo.cache.data()));
    if (hits < MaxBlockNumber) ++hits;
    return &entry->node;
}

void WriteDataBlock(int slot, std::int32_t block, const data_block& buffer, bool report,
                    bool& error) {
    error = true;
    if (CommandStatus == 0) return;
    WritePendingBlocks();
    bank_type* bank = BankForBlockWrite(slot, block, buffer, report);
    if (bank == nullptr) return;
    BlockBytes bytes{};
    EncodeDataBlock(buffer, bytes);
    ForgetCachedBlock(slot, block);
    ++BankIo.data_writes;
    if (!PutBlocks(*bank, block, bytes)) {
        FailWrite(slot, report);
        return;
    }
    CacheBlock(slot, block, buffer);
    error = false;
}

void WriteHeaderBlock(int slot, const data_block& buffer, bool report, bool& error) {
    error = true;
    if (CommandStatus == 0) return;
    WritePendingBlocks();
    if (CommandStatus == 0) return;
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->external || bank->is_protected || bank->block_count < 1 ||
        buffer.link != 0) {
        FailWrite(slot, report);
        return;
    }
    BlockBytes bytes{};
    EncodeDataBlock(buffer, bytes);
    ForgetCachedBlock(slot, 1);
    if (!PutBlocks(*bank, 1, bytes)) {
        FailWrite(slot, report);
        return;
    }
    error = false;
}

namespace {

// The checks every index node write passes before anything is written.
bool IndexNodeWriteRefused(const bank_type* bank, std::int32_t block, const index_node& node) {
    return bank == nullptr || bank->external || bank->is_protected || block < 2 ||
           block > bank->block_count || node.count < 1 || node.count > IndexNodeKeys ||
           !NodeLinksInside(node, bank->block_count) || LockedBlock(*bank, block);
}

// Where a node about to be written sat in the node cache (entry -1: nowhere) and its hits.
struct cached_node_place {
    int entry = -1;
    std::int32_t hits = 0;
};

// DropCachedIndexNode, telling where the node sat in the cache and its hits, found by the one
// look-up that drops it.
cached_node_place DropCachedNode(int slot, std::int32_t block) {
    ++IndexChanges;
    ForgetInsertedDescentOver(block, 1);
    ++IndexReshapes;
    if (BankIo.apart_slot == slot) BankIo.apart_nodes.erase(block);
    cached_node_place place;
    const std::uint64_t key = CacheKey(slot, block);
    const std::int32_t* found = BankIo.cache_where.find(key);
    if (found == nullptr) return place;
    place.entry = *found;
    place.hits = CacheHits(place.entry);
    BankIo.cache_where.erase(key);
    BankIo.cache[static_cast<std::size_t>(place.entry)] = index_cache_entry{};
    BankIo.cache_hits[static_cast<std::size_t>(place.entry)] = 0;
    BankIo.cache_dropped.insert(place.entry);
    return place;
}

// Drops every copy of a block about to be written, before the write, so that a failed write
// cannot leave a stale copy behind; tells where its node sat in the cache.
cached_node_place DropNodeCopies(int slot, std::int32_t block) {
    const cached_node_place place = DropCachedNode(slot, block);
    ForgetCachedBlock(slot, block);
    return place;
}

// Whether two copies of a node route a search alike: the same keys, count and children (their
// data links may differ).
bool SameNodeShape(const index_node& a, const index_node& b) {
    // Only the keys and children in use route; they are compared as bytes (plain arrays).
    if (a.count != b.count || a.count < 1 || a.count > IndexNodeKeys) return false;
    const auto keys = static_cast<std::size_t>(a.count);
    return std::memcmp(a.keys.data(), b.keys.data(), keys * sizeof(BankKey)) == 0 &&
           std::memcmp(a.child.data(), b.child.data(), (keys + 1) * sizeof(std::int32_t)) == 0;
}

// A single node write keeps the node's cache entry where it is and puts the written node into
// it afterwards, as a drop and re-add would leave it: the entry, its hits and the cache's
// other entries end as they would, for less work on every rewrite's link. Nothing reads the
// cache while the node is written, and a failed write drops the entry, so no stale copy stays.
void RefreshWrittenNode(int slot, std::int32_t block, const index_node& node) {
    const std::int32_t* found = BankIo.cache_where.find(CacheKey(slot, block));
    if (found == nullptr || slot == BankTable.cache_excluded) {
        DropCachedIndexNode(slot, block);
        CacheWrittenNode(slot, block, node, -1, 0);
        return;
    }
    const int at = *found;
    index_cache_entry& kept = BankIo.cache[static_cast<std::size_t>(at)];
    if (!SameNodeShape(kept.node, node)) ++IndexReshapes;
    kept.node = node;
    if (!TakeWrittenTypes(kept.node)) {
        DropCachedIndexNode(slot, block);
        return;
    }
    ++IndexChanges;  // as the drop it stands for would count
    CacheHits(at) = std::max(CacheHits(at), 1);
}

}  // namespace

void WriteIndexBlock(int slot, std::int32_t block, index_node& node, bool report, bool& error) {
    error = true;
    if (CommandStatus == 0) return;
    WritePendingBlocks();
    if (CommandStatus == 0) return;
    bank_type* bank = BankAt(slot);
    if (IndexNodeWriteRefused(bank, block, node)) {
        FailWrite(slot, report);
        return;
    }
    if (!MoveLinksBefore(slot, node)) return;
    if (!bank->open_marked && !MarkBankOpen(slot)) return;
    node.lead[0] = 0;
    node.lead[1] = 0;
    // Left unset: the encoding fills every byte.
    BlockBytes bytes;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    EncodeIndexNode(node, bytes);
    if (BankIo.apart_slot == slot) BankIo.apart_nodes.erase(block);
    ForgetCachedBlock(slot, block);
    if (!PutBlocks(*bank, block, bytes)) {
        DropCachedIndexNode(slot, block);
        FailWrite(slot, report);
        return;
    }
    RefreshWrittenNode(slot, block, node);
    error = false;
}

void WriteIndexNode(std::int32_t block, index_node& node) {
    bool error = false;
    WriteIndexBlock(BankIo.write_slot, block, node, true, error);
}

void WriteIndexNodes(std::vector<std::pair<std::int32_t, index_node>>& nodes) {
    const int slot = BankIo.write_slot;
    // Sorted by block through a list of places, so that each node moves once rather than at
    // every step of the sort; both lists keep their room from call to call. Nodes in new
    // blocks mostly come in block order already, and then stay where they are.
    const auto by_block = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(nodes.begin(), nodes.end(), by_block)) {
        static std::vector<std::uint32_t> order;
        static std::vector<std::pair<std::int32_t, index_node>> sorted;
        order.resize(nodes.size());
        std::iota(order.begin(), order.end(), 0U);
        std::stable_sort(order.begin(), order.end(), [&nodes](std::uint32_t a, std::uint32_t b) {
            return nodes[a].first < nodes[b].first;
        });
        sorted.clear();
        sorted.reserve(nodes.size());
        for (const std::uint32_t at : order)
            sorted.push_back(nodes[at]);
        nodes.swap(sorted);
    }
    KeepLastOfEachBlock(nodes);
    if (CommandStatus != 0) WritePendingBlocks();
    bank_type* bank = CommandStatus != 0 ? BankAt(slot) : nullptr;
    if (CommandStatus == 0 || nodes.empty()) {
        nodes.clear();
        return;
    }
    // Every node passes the checks of a single write before any of them is written.
    bool refused = false;
    for (std::size_t i = 0; i < nodes.size() && !refused; ++i)
        refused = IndexNodeWriteRefused(bank, nodes[i].first, nodes[i].second);
    if (refused) {
        nodes.clear();
        FailWrite(slot, true);
        return;
    }
    for (std::size_t i = 0; i < nodes.size() && CommandStatus != 0; ++i)
        MoveLinksBefore(slot, nodes[i].second);
    if (CommandStatus == 0) {
        nodes.clear();
        return;
    }
    if (!bank->open_marked && !MarkBankOpen(slot)) {
        nodes.clear();
        return;
    }
    std::vector<cached_node_place> entries(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        entries[i] = DropNodeCopies(slot, nodes[i].first);
    std::vector<std::uint8_t>& bytes = BankIo.run_bytes;
    BlockBytes one{};
    bool written = true;
    for (std::size_t i = 0; i < nodes.size() && written;) {
        std::size_t end = i + 1;
        while (end < nodes.size() && nodes[end].first == nodes[end - 1].first + 1)
            ++end;
        const std::size_t size = (end - i) * BankBlockSize;
        // Only ever grown, as in WriteHeldBlocks.
        if (bytes.size() < size) bytes.resize(size);
        const std::span<std::uint8_t> run = std::span(bytes).first(size);
        for (std::size_t k = i; k < end; ++k) {
            index_node& node = nodes[k].second;
            node.lead[0] = 0;
            node.lead[1] = 0;
            EncodeIndexNode(node, one);
            std::copy(one.begin(), one.end(),
                      run.begin() + static_cast<std::ptrdiff_t>(k - i) * BankBlockSize);
        }
        written = PutBlocks(*bank, nodes[i].first, run);
        if (written) {
            for (std::size_t k = i; k < end; ++k)
                CacheWrittenNode(slot, nodes[k].first, nodes[k].second, entries[k].entry,
                                 entries[k].hits);
        }
        i = end;
    }
    nodes.clear();
    if (!written) FailWrite(slot, true);
}

namespace {

// A block for the bank: the top of its free-block stack, else a block set aside, else a new
// block at the end.
std::int32_t TakeBlock(int slot, bank_type& bank) {
    if (bank.free_top > 0) {
        const std::int32_t block = bank.free_stack[--bank.free_top];
        if (LockedBlock(bank, block)) {
            ReportWriteError(slot);
            return 0;
        }
        return block;
    }
    if (bank.spare_blocks.empty() && !bank.spare_unsynced.empty() && bank.handle.SyncData())
        SpareBlocksSynced(bank);
    while (!bank.spare_blocks.empty()) {
        const std::int32_t block = bank.spare_blocks.back();
        bank.spare_blocks.pop_back();
        if (block >= 2 && block <= bank.block_count && !LockedBlock(bank, block)) return block;
    }
    if (bank.block_count >= MaxBlockNumber) {
        ReportErrorLine({" ** Bank is too big"});
        ReportWriteError(slot);
        return 0;
    }
    bank.changed = true;
    return ++bank.block_count;
}

}  // namespace

std::int32_t AllocateBlock() {
    if (CommandStatus == 0) return 0;
    const int slot = BankIo.write_slot;
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->external || bank->is_protected) {
        ReportWriteError(slot);
        return 0;
    }
    const std::int32_t block = TakeBlock(slot, *bank);
    if (block > 0 && JournalActive(bank->journal)) NoteJournalFresh(bank->journal, block);
    return block;
}

void FreeBlock(std::int32_t block) {
    if (CommandStatus == 0) return;
    bank_type* bank = BankAt(BankIo.write_slot);
    if (bank == nullptr || block < 2 || block > bank->block_count) return;
    if (bank->multiple && block <= bank->lock_limit) return;
    // A journaled bank takes every freed block back at its checkpoint, beyond the stack too.
    if (JournalActive(bank->journal)) {
        NoteJournalFree(bank->journal, block);
        return;
    }
    if (bank->free_top >= FreeStackSize) return;
    auto used = bank->free_stack.begin() + bank->free_top;
    if (std::find(bank->free_stack.begin(), used, block) != used) return;
    bank->free_stack[bank->free_top++] = block;
}

void SpareIndexBlock(std::int32_t block) {
    if (CommandStatus == 0) return;
    bank_type* bank = BankAt(BankIo.write_slot);
    if (bank == nullptr || block < 2 || block > bank->block_count || LockedBlock(*bank, block))
        return;
    if (JournalActive(bank->journal)) {
        NoteJournalFree(bank->journal, block);
        return;
    }
    bank->spare_unsynced.push_back(block);
}

void SpareBlocksSynced(bank_type& bank) {
    bank.spare_blocks.insert(bank.spare_blocks.end(), bank.spare_unsynced.begin(),
                             bank.spare_unsynced.end());
    bank.spare_unsynced.clear();
}

void ForgetSpareBlocks(bank_type& bank) {
    bank.spare_blocks.clear();
    bank.spare_unsynced.clear();
}

void ClearIndexCache() {
    // Called when a bank file opens or closes: what is held back goes first (moving links
    // reads index nodes, which must not outlive the file in the cache). The blocks a bank
    // set aside stay with it: only its own file's opening or closing forgets them.
    WritePendingBlocks();
    MoveFinishedLinks();
    ++IndexChanges;
    LastInsertedDescent.slot = 0;
    LastFoundVersion.slot = 0;
    ++IndexReshapes;
    BankIo.cache.clear();
    BankIo.cache_hits.clear();
    BankIo.cache_used = 0;
    BankIo.cache_hand = 0;
    BankIo.cache_where.clear();
    BankIo.cache_dropped.clear();
    DropNodesApart();
    ForgetCachedBlocks();
}

void DropCachedIndexNode(int slot, std::int32_t block) {
    DropCachedNode(slot, block);
}

void ForgetBlocksKeptOf(int slot) {
    WritePendingBlocks();
    ForgetCachedBlocksOf(slot);
}

void DropChainList() {
    ForgetChain();
    BankIo.chain_slot = 0;
}

namespace {

void WriteHeldBlocks() {
    std::vector<std::pair<std::int32_t, data_block>>& blocks = BankIo.pending_blocks;
    const int slot = BankIo.pending_slot;
    // In block order. A chain's blocks mostly come rising or falling; should one be held twice,
    // its later copy is the one written.
    const auto in_order = [&](auto out_of_order) {
        return std::adjacent_find(blocks.begin(), blocks.end(), out_of_order) == blocks.end();
    };
    if (in_order([](const auto& a, const auto& b) { return a.first >= b.first; })) {
        // Rising already.
    } else if (in_order([](const auto& a, const auto& b) { return a.first <= b.first; })) {
        std::reverse(blocks.begin(), blocks.end());
    } else {
        std::stable_sort(blocks.begin(), blocks.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::size_t kept = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (kept > 0 && blocks[kept - 1].first == blocks[i].first) {
                blocks[kept - 1] = blocks[i];
            } else {
                blocks[kept++] = blocks[i];
            }
        }
        blocks.resize(kept);
    }
    bank_type* bank = BankAt(slot);
    bool written = bank != nullptr;
    std::vector<std::uint8_t>& bytes = BankIo.run_bytes;
    std::size_t done = 0;  // blocks written
    while (done < blocks.size() && written) {
        std::size_t end = done + 1;
        while (end < blocks.size() && blocks[end].first == blocks[end - 1].first + 1)
            ++end;
        const std::size_t size = (end - done) * BankBlockSize;
        // Only ever grown: every byte of the run is written below, and growing it again
        // after a shorter run would clear the room first.
        if (bytes.size() < size) bytes.resize(size);
        const std::span<std::uint8_t> run = std::span(bytes).first(size);
        // Encoded in place, as EncodeDataBlock lays a block out.
        for (std::size_t k = done; k < end; ++k) {
            const std::span<std::uint8_t> into =
                run.subspan((k - done) * BankBlockSize, BankBlockSize);
            StoreInt32(into, 0, blocks[k].second.stamp);
            StoreInt32(into, 4, blocks[k].second.link);
            std::copy(blocks[k].second.data.begin(), blocks[k].second.data.end(),
                      into.begin() + BlockHeadSize);
        }
        ++BankIo.data_writes;
        written = PutBlocks(*bank, blocks[done].first, run);
        // Kept as a read of the file would give them back, in place of the copy kept before:
        // the next command reads the record it replaces, and that read then costs no system
        // call. A block the journal holds is read from its image, which a checkpoint writes
        // in place before letting it go: only the old copy is dropped.
        for (std::size_t k = done; k < end && written; ++k) {
            if (HeldJournalBlock(bank->journal, blocks[k].first) != nullptr) {
                ForgetCachedBlock(slot, blocks[k].first);
                continue;
            }
            CacheBlock(slot, blocks[k].first, blocks[k].second);
            ForgetRunsHolding(slot, blocks[k].first);
        }
        if (written) done = end;
    }
    // What a failed write leaves of a block on the file is not known: no copy of it is kept.
    for (std::size_t k = done; k < blocks.size(); ++k)
        ForgetCachedBlock(slot, blocks[k].first);
    // Emptied before any report, which may itself write.
    blocks.clear();
    BankIo.pending_slot = 0;
    if (!written && CommandStatus != 0) ReportWriteError(slot);
}

}  // namespace

// Called before every block read and write, mostly with nothing held: that case stays a test.
void WritePendingBlocks() {
    if (!BankIo.pending_blocks.empty()) WriteHeldBlocks();
}

void BeginCommandBlocks() {
    BankIo.command_open = true;
}

void EndCommandBlocks() {
    WritePendingBlocks();
    MoveFinishedLinks();
    BankIo.command_open = false;
    ForgetSharedBlocks();
    CommitBankJournals();
}

namespace {

// A journal failure is reported whatever the command's status; the status stays failed.
void ReportJournalFailure(int slot) {
    // Blocks kept as written may not be what the file holds after a failed write.
    ForgetCachedBlocksOf(slot);
    const std::uint8_t status = CommandStatus;
    CommandStatus = 1;
    ReportWriteError(slot);
    if (status == 0) CommandStatus = 0;
}

}  // namespace

void GiveBackBlocks(bank_type& bank, std::vector<std::int32_t>& blocks) {
    // Every free block the bank holds, old and given back, is ordered so that TakeBlock hands
    // out the lowest first: live records gather towards the start of the file, and the blocks
    // freed at its end can be cut off when the bank closes (CutFreeTail). Held falling: the
    // spare blocks, then the stack from its bottom, which the last call left so; only what
    // came since (blocks freed while the journal was paused) makes a whole sort needed.
    std::vector<std::int32_t> all(bank.spare_blocks.begin(), bank.spare_blocks.end());
    all.insert(all.end(), bank.free_stack.begin(), bank.free_stack.begin() + bank.free_top);
    if (!std::is_sorted(all.begin(), all.end(), std::greater<>()))
        std::sort(all.begin(), all.end(), std::greater<>());
    const auto held_end = static_cast<std::ptrdiff_t>(all.size());
    std::sort(blocks.begin(), blocks.end(), std::greater<>());
    all.insert(all.end(), blocks.begin(), blocks.end());
    std::inplace_merge(all.begin(), all.begin() + held_end, all.end(), std::greater<>());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::erase_if(all, [&](std::int32_t block) {
        return block < 2 || block > bank.block_count || (bank.multiple && block <= bank.lock_limit);
    });
    // Falling: the stack's top and the spare blocks' back are the lowest of each, and every
    // stacked block lies below every spare one, which are taken after the stack.
    const std::size_t stacked = std::min(all.size(), static_cast<std::size_t>(FreeStackSize));
    const auto stack_from = all.end() - static_cast<std::ptrdiff_t>(stacked);
    std::copy(stack_from, all.end(), bank.free_stack.begin());
    bank.free_top = static_cast<std::int32_t>(stacked);
    bank.spare_blocks.assign(all.begin(), stack_from);
}

namespace {

// Gives back the few blocks a command freed that were handed out since the last checkpoint, in
// the taking order GiveBackBlocks keeps, merged with the free-block stack rather than sorting
// every free block again; GiveBackBlocks itself where a block goes among the spare blocks or
// the stack is out of order (blocks freed while the journal was paused).
void GiveBackFreshBlocks(bank_type& bank, std::vector<std::int32_t>& blocks) {
    std::erase_if(blocks, [&](std::int32_t block) {
        return block < 2 || block > bank.block_count || (bank.multiple && block <= bank.lock_limit);
    });
    if (blocks.empty()) return;
    const auto stack_end = bank.free_stack.begin() + bank.free_top;
    // One block below every free one, as a rewrite gives back the block the command before it
    // took: it goes on top of the stack where the merge below would put it, without moving the
    // stack, which may hold hundreds.
    if (const std::int32_t block = blocks.front();
        blocks.size() == 1 && bank.free_top < FreeStackSize &&
        (bank.spare_blocks.empty() || block < bank.spare_blocks.back()) &&
        (bank.free_top == 0 || block < *(stack_end - 1)) &&
        std::adjacent_find(bank.free_stack.begin(), stack_end, std::less_equal<>()) == stack_end) {
        bank.free_stack[static_cast<std::size_t>(bank.free_top++)] = block;
        return;
    }
    std::sort(blocks.begin(), blocks.end(), std::greater<>());
    if ((!bank.spare_blocks.empty() && blocks.front() >= bank.spare_blocks.back()) ||
        !std::is_sorted(bank.free_stack.begin(), stack_end, std::greater<>())) {
        GiveBackBlocks(bank, blocks);
        return;
    }
    // Room kept from call to call: this runs at the end of every command that frees blocks.
    static std::vector<std::int32_t> merged;
    merged.clear();
    std::merge(bank.free_stack.begin(), stack_end, blocks.begin(), blocks.end(),
               std::back_inserter(merged), std::greater<>());
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    // Past the stack's room, its highest blocks go below every spare block, as they stand.
    const std::size_t over =
        merged.size() - std::min(merged.size(), static_cast<std::size_t>(FreeStackSize));
    const auto stack_from = merged.begin() + static_cast<std::ptrdiff_t>(over);
    bank.spare_blocks.insert(bank.spare_blocks.end(), merged.begin(), stack_from);
    std::copy(stack_from, merged.end(), bank.free_stack.begin());
    bank.free_top = static_cast<std::int32_t>(merged.size() - over);
}

// The blocks the journal's entries freed that the bank may hand out again now.
void GiveBackReusable(bank_type& bank) {
    if (bank.journal.reusable.empty()) return;
    GiveBackFreshBlocks(bank, bank.journal.reusable);
    bank.journal.reusable.clear();
}

}  // namespace

bool CutFreeTail(bank_type& bank) {
    if (bank.multiple || bank.is_protected || bank.external || !bank.handle.Writable())
        return false;
    std::vector<std::int32_t> free(bank.free_stack.begin(),
                                   bank.free_stack.begin() + bank.free_top);
    free.insert(free.end(), bank.spare_blocks.begin(), bank.spare_blocks.end());
    std::sort(free.begin(), free.end());
    // The file's last blocks, as long as each is free.
    std::int32_t keep = bank.block_count;
    for (auto it = free.rbegin(); it != free.rend() && *it == keep && keep > 1; ++it)
        --keep;
    // A file shorter than its count (writes that failed) is never lengthened here.
    const std::int64_t cut_at = static_cast<std::int64_t>(keep) * BankBlockSize;
    if (keep == bank.block_count || cut_at >= bank.handle.Size()) return false;
    if (!bank.handle.Resize(cut_at)) return false;
    bank.block_count = keep;
    bank.changed = true;
    const auto past_end = [keep](std::int32_t block) { return block > keep; };
    bank.free_top = static_cast<std::int32_t>(
        std::remove_if(bank.free_stack.begin(), bank.free_stack.begin() + bank.free_top, past_end) -
        bank.free_stack.begin());
    std::erase_if(bank.spare_blocks, past_end);
    return true;
}

void CommitBankJournals() {
    WritePendingBlocks();
    if (!BankIo.command_open) MoveFinishedLinks();
    for (int slot = 1; slot <= MaxOpenBanks; ++slot) {
        bank_type* bank = BankAt(slot);
        if (bank == nullptr || !JournalActive(bank->journal)) continue;
        // The command's records are in the file before the entry that names them.
        if (!bank->handle.Flush() || !CommitJournalEntry(bank->journal)) ReportJournalFailure(slot);
        GiveBackReusable(*bank);
        if (JournalCheckpointDue(bank->journal)) CheckpointBank(slot);
    }
}

bool CheckpointBank(int slot) {
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || !bank->journal.file.IsOpen() || JournalEmpty(bank->journal)) {
        if (bank != nullptr) bank->journal.checkpointed = std::chrono::steady_clock::now();
        return true;
    }
    WritePendingBlocks();
    std::vector<std::int32_t> released;
    const bool done = CheckpointJournal(bank->journal, bank->handle, released);
    GiveBackBlocks(*bank, released);
    GiveBackReusable(*bank);
    // Copies read from the file while blocks were held are older than the blocks now there.
    ForgetCachedBlocksOf(slot);
    if (BankIo.index_ahead_slot == slot) ForgetIndexAhead();
    if (!done) ReportJournalFailure(slot);
    return done;
}

void CheckpointAllBanks() {
    for (int slot = 1; slot <= MaxOpenBanks; ++slot) {
        const bank_type* bank = BankAt(slot);
        if (bank != nullptr && JournalActive(bank->journal)) CheckpointBank(slot);
    }
}

bool EndBankJournal(int slot) {
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || !bank->journal.file.IsOpen()) return true;
    WritePendingBlocks();
    std::vector<std::int32_t> released;
    // The blocks the last entry freed come back with the checkpoint's (released); should it
    // fail, the journal stays for the next opening and they stay out.
    const bool done = CloseJournal(bank->journal, bank->handle, true, released);
    GiveBackBlocks(*bank, released);
    if (!done) ReportJournalFailure(slot);
    return done;
}

JournalPause::JournalPause(int slot) : slot_(slot) {
    bank_ = BankAt(slot);
    if (bank_ == nullptr) return;
    CheckpointBank(slot);
    ++bank_->journal.paused;
}

JournalPause::~JournalPause() {
    if (bank_ != nullptr && BankAt(slot_) == bank_ && bank_->journal.paused > 0)
        --bank_->journal.paused;
}

bool TakeReadChain(int slot, std::int32_t first, std::vector<std::int32_t>& blocks) {
    if (CommandStatus == 0 || BankIo.chain_stamp != SeriesPool.use_stamp ||
        BankIo.chain_slot != slot || BankIo.read_slot != slot || BankIo.chain.empty() ||
        BankIo.chain.front() != first || BankIo.next_block != 0 ||
        BankIo.current_block != BankIo.chain.back())
        return false;
    blocks = BankIo.chain;
    return true;
}

// ---- Record reading ----------------------------------------------------------------------

void StartReadChain(std::int32_t first_block, int slot) {
    if (CommandStatus == 0) return;
    // A bank this session does not write may be written by another one at any time: only the
    // blocks of one record read are kept from it.
    if (const bank_type* bank = BankAt(slot); bank != nullptr && !bank->handle.Writable())
        ForgetCachedBlocksOf(slot);
    BankIo.chain_stamp = SeriesPool.use_stamp;
    BankIo.read_slot = static_cast<std::uint8_t>(slot);
    BankIo.chain_slot = static_cast<std::uint8_t>(slot);
    BankIo.position = 0;
    BankIo.current_block = first_block;
    BankIo.next_block = 0;
    ForgetChain();
    bool error = false;
    ReadDataBlock(slot, first_block, Buffer(), true, error);
    if (error) return;
    if (Buffer().stamp <= 0) {
        ReportDamagedBank(slot);
        return;
    }
    BankIo.expected_stamp = Buffer().stamp;
    BankIo.chain.push_back(first_block);
    if (!AppendChainLink(Buffer().link)) return;
    BankIo.next_block = Buffer().link;
}

void ReadNextBlock() {
    if (CommandStatus == 0) return;
    BankIo.position = 0;
    BankIo.current_block = BankIo.next_block;
    BankIo.next_block = 0;
    bool error = false;
    ReadDataBlock(BankIo.read_slot, BankIo.current_block, Buffer(), true, error);
    if (error) return;
    if (Buffer().stamp != BankIo.expected_stamp) {
        ReportDamagedBank(BankIo.read_slot);
        return;
    }
    if (!AppendChainLink(Buffer().link)) return;
    BankIo.next_block = Buffer().link;
}

std::uint8_t ReadRecordByte() {
    if (!ReadyToRead(1)) return 0;
    return Buffer().data[static_cast<std::size_t>(BankIo.position++)];
}

void ReadRecordBytes(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        if (!ReadyToRead(1)) {
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), 0);
            return;
        }
        std::size_t step =
            std::min<std::size_t>(out.size() - done, BlockDataSize - BankIo.position);
        auto from = Buffer().data.begin() + BankIo.position;
        std::copy(from, from + static_cast<std::ptrdiff_t>(step),
                  out.begin() + static_cast<std::ptrdiff_t>(done));
        BankIo.position += static_cast<int>(step);
        done += step;
    }
}

bool ReadRecordBoolean() {
    return ReadRecordByte() != 0;
}

std::int32_t ReadRecordInt(int width) {
    switch (width) {
        case 1:
            return ReadRecordByte();
        case 2:
            return ReadRecordShort();
        case 4:
            return ReadRecordInt32();
        default:
            if (CommandStatus != 0) ReportDamagedBank(BankIo.read_slot);
            return 0;
    }
}

std::int16_t ReadRecordShort() {
    if (!ReadyToRead(2)) return 0;
    std::int16_t value = LoadInt16(ReadSpan(), static_cast<std::size_t>(BankIo.position));
    BankIo.position += 2;
    return value;
}

std::int32_t ReadRecordInt32() {
    if (!ReadyToRead(4)) return 0;
    std::int32_t value = LoadInt32(ReadSpan(), static_cast<std::size_t>(BankIo.position));
    BankIo.position += 4;
    return value;
}

std::uint32_t ReadRecordWord32() {
    return static_cast<std::uint32_t>(ReadRecordInt32());
}

double ReadRecordReal() {
    if (!ReadyToRead(8)) return 0.0;
    double value = LoadReal(ReadSpan(), static_cast<std::size_t>(BankIo.position));
    BankIo.position += 8;
    return value;
}

std::size_t ReadRecordReals(std::span<double> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        if (!ReadyToRead(8)) {
            out[done] = 0.0;
            return done + 1;
        }
        const std::size_t fit = std::min<std::size_t>(
            out.size() - done, static_cast<std::size_t>(BlockDataSize - BankIo.position) / 8);
        const std::span<const std::uint8_t> bytes = ReadSpan();
        const auto at = static_cast<std::size_t>(BankIo.position);
        // The stored reals are little-endian doubles: on such a machine the run of them in the
        // block is copied as it lies rather than assembled value by value, byte by byte.
        if (std::endian::native == std::endian::little && at + 8 * fit <= bytes.size()) {
            if (fit > 0) std::memcpy(out.data() + done, bytes.data() + at, 8 * fit);
        } else {
            for (std::size_t k = 0; k < fit; ++k)
                out[done + k] = LoadReal(bytes, at + 8 * k);
        }
        BankIo.position += static_cast<int>(8 * fit);
        done += fit;
    }
    return done;
}

namespace {

template <std::size_t N>
std::array<std::uint8_t, N> ReadFixedItem() {
    std::array<std::uint8_t, N> bytes{};
    if (!ReadyToRead(static_cast<int>(N))) return bytes;
    auto from = Buffer().data.begin() + BankIo.position;
    std::copy(from, from + static_cast<std::ptrdiff_t>(N), bytes.begin());
    BankIo.position += static_cast<int>(N);
    return bytes;
}

template <std::size_t N>
std::array<char, N> AsChars(const std::array<std::uint8_t, N>& bytes) {
    std::array<char, N> chars{};
    std::transform(bytes.begin(), bytes.end(), chars.begin(),
                   [](std::uint8_t b) { return static_cast<char>(b); });
    return chars;
}

}  // namespace

Key8 ReadRecordKey() {
    if (CommandStatus == 0) return MakeKey8("");
    return AsChars(ReadFixedItem<8>());
}

Name16 ReadRecordName() {
    if (CommandStatus == 0) return MakeName16("");
    return AsChars(ReadFixedItem<16>());
}

BankKey ReadRecordBankKey() {
    return ReadFixedItem<BankKeySize>();
}

void SkipRecordItems(int width, std::int32_t count) {
    if (CommandStatus == 0) return;
    if (width < 1 || width > BlockDataSize || count < 0) {
        ReportDamagedBank(BankIo.read_slot);
        return;
    }
    while (count > 0 && CommandStatus != 0) {
        std::int32_t fit = (BlockDataSize - BankIo.position) / width;
        if (fit < count) {
            count -= fit;
            ReadNextBlock();
        } else {
            BankIo.position += width * count;
            count = 0;
        }
    }
}

std::string ReadRecordString() {
    std::int32_t length = 0;
    if (!ReadTextLength(MaxChainBlocks * static_cast<std::int64_t>(BlockDataSize), length))
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    ReadRecordBytes(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    if (CommandStatus == 0) return {};
    return text;
}

text_type ReadRecordText() {
    std::int32_t length = 0;
    if (!ReadTextLength(MaxTextLength, length)) return nullptr;
    std::string text(static_cast<std::size_t>(length), '\0');
    ReadRecordBytes(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    if (CommandStatus == 0) return nullptr;
    return StringToText(text);
}

void ReadRecordTextInto(text_cursor& cursor) {
    std::int32_t length = 0;
    if (!ReadTextLength(MaxTextLength, length)) return;
    std::string text(static_cast<std::size_t>(length), '\0');
    ReadRecordBytes(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    if (CommandStatus == 0) return;
    PutTextString(cursor, text);
}

void SkipRecordText() {
    std::int32_t length = 0;
    if (!ReadTextLength(MaxChainBlocks * static_cast<std::int64_t>(BlockDataSize), length)) return;
    SkipRecordBytes(length);
}

std::int32_t ReadRecordShortText(std::array<char, 80>& text) {
    text.fill(' ');
    std::int32_t length = 0;
    if (!ReadTextLength(MaxChainBlocks * static_cast<std::int64_t>(BlockDataSize), length))
        return 1;
    std::int32_t keep = std::min<std::int32_t>(length, static_cast<std::int32_t>(text.size()));
    std::array<std::uint8_t, 80> kept{};
    ReadRecordBytes(std::span(kept.data(), static_cast<std::size_t>(keep)));
    SkipRecordBytes(length - keep);
    if (CommandStatus == 0) return 1;
    std::transform(kept.begin(), kept.begin() + keep, text.begin(),
                   [](std::uint8_t b) { return static_cast<char>(b); });
    return keep == 0 ? 1 : keep;
}

std::string ReadRecordCountedText(int keep) {
    std::int16_t length = ReadRecordShort();
    if (CommandStatus == 0) return {};
    if (length < 0 || length > ChainRoomLeft()) {
        ReportDamagedBank(BankIo.read_slot);
        return {};
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    ReadRecordBytes(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    if (CommandStatus == 0) return {};
    if (keep >= 0 && text.size() > static_cast<std::size_t>(keep))
        text.resize(static_cast<std::size_t>(keep));
    return text;
}

int ReadRecordVersion() {
    std::uint8_t version = ReadRecordByte();
    std::int32_t block = BankIo.current_block;
    std::uint8_t mark = ReadRecordByte();
    if (CommandStatus == 0) return 0;
    if (mark == FormatMarkByte) return version;
    // No mark: both bytes belong to the next item and are read again.
    if (BankIo.current_block != block || BankIo.position < 2) {
        ReportDamagedBank(BankIo.read_slot);
        return 0;
    }
    BankIo.position -= 2;
    return 0;
}

std::uint8_t ReadRecordUByte() {
    return ReadRecordByte();
}

std::uint8_t ReadRecordUByte2() {
    return ReadRecordByte();
}

series_range ReadSeriesRange() {
    series_range range;
    range.frequency = ReadRecordInt32();
    range.first = ReadRecordInt32();
    range.last = ReadRecordInt32();
    range.width = ReadRecordByte();
    return range;
}

void ReadObjectFormatVersion() {
    BankIo.current_format_version = ReadRecordVersion();
}

void OpenObjectStream(object_header& header, const BankKey& key, std::int32_t first_block,
                      bool keep_label, int slot) {
    header = object_header{};
    header.slot = static_cast<std::uint8_t>(slot);
    header.first_block = first_block;
    header.key = key;
    header.type = KeyTypeByte(key);
    header.format_version = static_cast<std::uint8_t>(CurrentFormatVersion(header.type));
    StartReadChain(first_block, slot);
    int version = ReadRecordVersion();
    if (CommandStatus != 0) {
        header.format_version = static_cast<std::uint8_t>(version);
        BankIo.current_format_version = version;
        if (version > CurrentFormatVersion(header.type)) {
            ReportErrorLine({" ** ", TrimRightName(KeyName(key))});
            ReportErrorLine({" ** Incompatible with this Quorin"});
            ReportBankNameLine(slot);
            CommandStatus = 0;
            BankIo.last_report = BankReport::Incompatible;
        }
    }
    BankKey stored = ReadRecordBankKey();
    if (CommandStatus != 0 && stored != key) ReportDamagedBank(slot);
    if (keep_label) {
        header.label = ReadRecordString();
    } else {
        SkipRecordText();
    }
    header.date = ReadRecordInt32();
    header.error = CommandStatus == 0;
    // Most callers open into the read header itself.
    if (&header != &BankIo.read_header) BankIo.read_header = header;
}

void OpenObjectWithLabel(const target_node& target, std::string& label, std::int32_t& date) {
    OpenObjectStream(BankIo.read_header, target.key, target.record, true, target.bank_slot);
    label = BankIo.read_header.label;
    date = BankIo.read_header.date;
}

void OpenObjectNoLabel(const target_node& target) {
    OpenObjectStream(BankIo.read_header, target.key, target.record, false, target.bank_slot);
}

void OpenObjectLabel(const target_node& target, std::string& label) {
    OpenObjectStream(BankIo.read_header, target.key, target.record, true, target.bank_slot);
    label = BankIo.read_header.label;
}

void OpenObjectAt(const BankKey& key, std::int32_t first_block, int slot) {
    OpenObjectStream(BankIo.read_header, key, first_block, false, slot);
}

void OpenObjectAtWithLabel(const BankKey& key, std::int32_t first_block, int slot,
                           std::string& label) {
    OpenObjectStream(BankIo.read_header, key, first_block, true, slot);
    label = BankIo.read_header.label;
}

// ---- Record writing ----------------------------------------------------------------------

void StartWriteChain(std::int32_t first_block) {
    if (CommandStatus == 0) return;
    WritePendingBlocks();
    if (CommandStatus == 0) return;
    const int slot = BankIo.write_slot;
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->external || bank->is_protected) {
        ReportWriteError(slot);
        return;
    }
    if (first_block != 0) {
        if (first_block < 1 || first_block > bank->block_count) {
            ReportWriteError(slot);
            return;
        }
        ForgetChain();
        BankIo.chain_slot = static_cast<std::uint8_t>(slot);
        BankIo.current_block = first_block;
    } else {
        // Reuse is only sound over a chain just read from this very bank.
        if (BankIo.chain.empty() || BankIo.chain_slot != slot || BankIo.chain.front() < 2) {
            ReportWriteError(slot);
            return;
        }
        BankIo.current_block = BankIo.chain.front();
    }
    BankIo.chain_position = 1;
    BankIo.next_block = 0;
    BankIo.chain_first = BankIo.current_block;
    // An object write whose record was never finished is given up: a rewritten object keeps
    // its old record, a new one is no object.
    if (BankIo.rewrite.slot != 0 &&
        (BankIo.rewrite.slot != slot || BankIo.rewrite.new_first != BankIo.chain_first))
        AbandonObjectWrite();
    bank->write_stamp = NextOwnerStamp(bank->write_stamp);
    bank->changed = true;
    Buffer() = data_block{};
    Buffer().stamp = bank->write_stamp;
    BankIo.position = 0;
}

void FlushRecordBlock(bool more) {
    if (CommandStatus == 0) return;
    const int slot = BankIo.write_slot;
    std::int32_t next = 0;
    if (more) {
        // A longer chain could never be read back.
        if (BankIo.chain_position >= MaxChainBlocks) {
            ReportWriteError(slot);
            return;
        }
        if (static_cast<std::size_t>(BankIo.chain_position) < BankIo.chain.size()) {
            next = BankIo.chain[static_cast<std::size_t>(BankIo.chain_position)];
        } else {
            next = AllocateBlock();
            if (CommandStatus == 0) return;
        }
    }
    Buffer().link = next;
    bool error = false;
    // The new record of a rewrite is reached by nothing until it is complete, so all of it may
    // wait. Any other record may be reached from its first block at once (a new object's index
    // entry is there before its record): that block goes to disk before the rest, unless the
    // record is written whole in one go, when it goes with the rest in block order.
    const bool unreached = BankIo.rewrite.slot == slot && !BankIo.rewrite.created &&
                           BankIo.rewrite.new_first == BankIo.chain_first;
    if (unreached || BankIo.chain_position > 1 || BankIo.whole_record) {
        HoldChainBlock(slot, BankIo.current_block, Buffer(), error);
    } else {
        WriteDataBlock(slot, BankIo.current_block, Buffer(), true, error);
    }
    if (error) return;
    // The whole record is on disk before its leftover blocks are given up or the index is
    // moved to it.
    if (!more) WritePendingBlocks();
    if (CommandStatus == 0) return;
    if (more) {
        BankIo.current_block = next;
        ++BankIo.chain_position;
    } else {
        for (std::size_t i = static_cast<std::size_t>(BankIo.chain_position);
             i < BankIo.chain.size(); ++i)
            FreeBlock(BankIo.chain[i]);
        ForgetChain();
    }
    Buffer().data.fill(0);
    Buffer().link = 0;
    BankIo.position = 0;
    if (!more && BankIo.rewrite.slot == slot && BankIo.rewrite.new_first == BankIo.chain_first)
        FinishRewrite();
}

WholeRecordWrite::WholeRecordWrite() : was_(BankIo.whole_record) {
    BankIo.whole_record = true;
}

WholeRecordWrite::~WholeRecordWrite() {
    BankIo.whole_record = was_;
}

void WriteRecordByte(std::uint8_t value) {
    if (!ReadyToWrite(1)) return;
    Buffer().data[static_cast<std::size_t>(BankIo.position++)] = value;
}

void WriteRecordBytes(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (!ReadyToWrite(1)) return;
        std::size_t step =
            std::min<std::size_t>(bytes.size() - done, BlockDataSize - BankIo.position);
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(done),
                  bytes.begin() + static_cast<std::ptrdiff_t>(done + step),
                  Buffer().data.begin() + BankIo.position);
        BankIo.position += static_cast<int>(step);
        done += step;
    }
}

void WriteRecordFlag(bool value) {
    WriteRecordByte(value ? 1 : 0);
}

void WriteRecordInt(std::int32_t value, int width) {
    switch (width) {
        case 1:
            WriteRecordByte(static_cast<std::uint8_t>(value));
            break;
        case 2:
            WriteRecordShort(static_cast<std::int16_t>(value));
            break;
        case 4:
            WriteRecordInt32(value);
            break;
        default:
            if (CommandStatus != 0) ReportWriteError(BankIo.write_slot);
    }
}

void WriteRecordShort(std::int16_t value) {
    if (!ReadyToWrite(2)) return;
    StoreInt16(WriteSpan(), static_cast<std::size_t>(BankIo.position), value);
    BankIo.position += 2;
}

void WriteRecordInt32(std::int32_t value) {
    if (!ReadyToWrite(4)) return;
    StoreInt32(WriteSpan(), static_cast<std::size_t>(BankIo.position), value);
    BankIo.position += 4;
}

void WriteRecordWord32(std::uint32_t value) {
    WriteRecordInt32(static_cast<std::int32_t>(value));
}

void WriteRecordReal(double value) {
    if (!ReadyToWrite(8)) return;
    StoreReal(WriteSpan(), static_cast<std::size_t>(BankIo.position), value);
    BankIo.position += 8;
}

void WriteRecordReals(std::span<const double> values) {
    std::size_t done = 0;
    while (done < values.size()) {
        if (!ReadyToWrite(8)) return;
        const std::size_t fit = std::min<std::size_t>(
            values.size() - done, static_cast<std::size_t>(BlockDataSize - BankIo.position) / 8);
        const std::span<std::uint8_t> into = WriteSpan();
        const std::size_t at = static_cast<std::size_t>(BankIo.position);
        if constexpr (std::endian::native == std::endian::little) {
            // The file's reals are little-endian doubles: the host's own bytes.
            std::memcpy(into.data() + at, values.data() + done, 8 * fit);
        } else {
            for (std::size_t k = 0; k < fit; ++k)
                StoreReal(into, at + 8 * k, values[done + k]);
        }
        BankIo.position += static_cast<int>(8 * fit);
        done += fit;
    }
}

namespace {

void WriteFixedItem(std::span<const std::uint8_t> bytes) {
    if (!ReadyToWrite(static_cast<int>(bytes.size()))) return;
    std::copy(bytes.begin(), bytes.end(), Buffer().data.begin() + BankIo.position);
    BankIo.position += static_cast<int>(bytes.size());
}

template <std::size_t N>
std::array<std::uint8_t, N> AsBytes(const std::array<char, N>& chars) {
    std::array<std::uint8_t, N> bytes{};
    std::transform(chars.begin(), chars.end(), bytes.begin(),
                   [](char c) { return static_cast<std::uint8_t>(c); });
    return bytes;
}

}  // namespace

void WriteRecordKey(const Key8& key) {
    WriteFixedItem(AsBytes(key));
}

void WriteRecordName(const Name16& name) {
    WriteFixedItem(AsBytes(name));
}

void WriteRecordBankKey(const BankKey& key) {
    WriteFixedItem(key);
}

void WriteRecordString(std::string_view text) {
    if (CommandStatus == 0) return;
    // Readers take no longer text, so none is stored.
    if (text.size() > static_cast<std::size_t>(MaxTextLength)) {
        ReportWriteError(BankIo.write_slot);
        return;
    }
    WriteRecordInt32(static_cast<std::int32_t>(text.size()));
    WriteRecordBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void WriteRecordText(text_type text) {
    if (CommandStatus == 0) return;
    WriteRecordString(text == nullptr ? std::string() : TextToString(text));
}

void WriteRecordTextUpTo(text_type text, const string_chunk_type* chunk, int position) {
    if (CommandStatus == 0) return;
    std::string characters;
    const string_chunk_type* at = text;
    while (at != nullptr && at != chunk) {
        characters.append(at->text, TextChunkSize);
        at = at->next;
    }
    if (at == nullptr || position < 0 || position > TextChunkSize) {
        ReportWriteError(BankIo.write_slot);
        return;
    }
    characters.append(at->text, static_cast<std::size_t>(position));
    WriteRecordString(characters);
}

void WriteRecordCountedText(std::int16_t count, std::span<const char> buffer) {
    if (CommandStatus == 0) return;
    if (count < 0 || static_cast<std::size_t>(count) > buffer.size()) {
        ReportWriteError(BankIo.write_slot);
        return;
    }
    WriteRecordShort(count);
    WriteRecordBytes(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                               static_cast<std::size_t>(count)));
}

void WriteRecordVersion(int version) {
    WriteRecordByte(static_cast<std::uint8_t>(version));
    WriteRecordByte(FormatMarkByte);
}

void BeginObjectRecord(object_header& header, const target_node& target, std::int32_t first_block,
                       std::string_view label, int slot) {
    header = object_header{};
    header.slot = static_cast<std::uint8_t>(slot);
    header.first_block = first_block;
    header.key = target.key;
    header.type = KeyTypeByte(target.key);
    header.format_version = static_cast<std::uint8_t>(CurrentFormatVersion(header.type));
    header.label.assign(label);
    header.date = Today.packed;
    BankIo.write_slot = static_cast<std::uint8_t>(slot);
    StartWriteChain(first_block);
    header.first_block = BankIo.current_block;
    WriteRecordVersion(header.format_version);
    WriteRecordBankKey(header.key);
    WriteRecordString(header.label);
    WriteRecordInt32(header.date);
    header.error = CommandStatus == 0;
    // BeginObjectWrite fills the write header itself.
    if (&header != &BankIo.write_header) BankIo.write_header = header;
}

void BeginObjectWrite(target_node& target, std::string_view label) {
    if (CommandStatus == 0) return;
    if (!BankIo.write_header_fresh) BankIo.write_header = BankIo.read_header;
    std::int32_t block = 0;
    PrepareObjectWrite(target, block);
    if (CommandStatus != 0) {
        BeginObjectRecord(BankIo.write_header, target, block, label, target.bank_slot);
        if (CommandStatus != 0) target.record = BankIo.write_header.first_block;
    }
    BankIo.write_header_fresh = true;
}

// ---- Reading one record in the middle of another -----------------------------------------

RecordStreamKeeper::RecordStreamKeeper() {
    saved_.buffer = BankIo.buffer;
    saved_.position = BankIo.position;
    saved_.current_block = BankIo.current_block;
    saved_.next_block = BankIo.next_block;
    saved_.chain = BankIo.chain;
    saved_.chain_slot = BankIo.chain_slot;
    saved_.chain_seen = BankIo.chain_seen;
    saved_.read_slot = BankIo.read_slot;
    saved_.expected_stamp = BankIo.expected_stamp;
    saved_.read_header = BankIo.read_header;
    saved_.current_format_version = BankIo.current_format_version;
    saved_.chain_stamp = BankIo.chain_stamp;
}

RecordStreamKeeper::~RecordStreamKeeper() {
    BankIo.buffer = saved_.buffer;
    BankIo.position = saved_.position;
    BankIo.current_block = saved_.current_block;
    BankIo.next_block = saved_.next_block;
    BankIo.chain = std::move(saved_.chain);
    BankIo.chain_slot = saved_.chain_slot;
    BankIo.chain_seen = std::move(saved_.chain_seen);
    BankIo.read_slot = saved_.read_slot;
    BankIo.expected_stamp = saved_.expected_stamp;
    BankIo.read_header = std::move(saved_.read_header);
    BankIo.current_format_version = saved_.current_format_version;
    BankIo.chain_stamp = saved_.chain_stamp;
}

}  // namespace quorin
