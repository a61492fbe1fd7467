// Index maintenance: the multiway trees of 10-key nodes that grow downward (a full node never
// splits; a key that does not fit hangs a new node under it, runs of ascending or descending
// inserts are folded back near the top, and a subtree grown too deep is rebuilt densely in
// place), dead keys, and the preparation of an object's place before its record is written.
#include "banks/index.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "banks/bank_journal.h"
#include "banks/block_places.h"
#include "banks/key_order.h"
#include "banks/missed_descent.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/node_reuse.h"
#include "kernel/object_lists.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {

index_upkeep_counts IndexUpkeepCounts;

namespace {

// The old chain lists of the rewrites whose links moved last, each taken by a later rewrite: a
// command that rewrites a few records then lists their old blocks without allocating.
std::vector<std::vector<std::int32_t>> SpareChainLists;
// Lists kept at most: enough for the records one command of a model or system rewrites.
constexpr std::size_t SpareChainListLimit = 64;
// The nodes that moving links reads and writes, kept from one command to the next: each is
// filled before it is used, and clearing two nodes for every rewrite costs more than its link.
// Links move one bank at a time and never within another move.
index_node MovingHeldNode;
index_node MovingOtherNode;

constexpr int WindowLevels = 4;
constexpr int LastKey = IndexNodeKeys - 1;

BankKey BlankKey() {
    BankKey key;
    key.fill(' ');
    return key;
}

index_node OneKeyNode(const BankKey& key, std::int32_t data) {
    index_node node;
    node.keys.fill(BlankKey());
    node.count = 1;
    node.keys[0] = key;
    node.data[0] = data;
    return node;
}

// Blank keys and zero links beyond the node's count.
void ClearUnusedEntries(index_node& node) {
    for (int e = node.count; e < IndexNodeKeys; ++e) {
        node.keys[e] = BlankKey();
        node.data[e] = 0;
        node.child[e + 1] = 0;
    }
}

// The first key not below key, or the last key (0-based).
int ScanNode(const index_node& node, const BankKey& key) {
    int i = 0;
    while (i < node.count - 1 && KeyBefore(node.keys[i], key))
        ++i;
    return i;
}

// Blocks met are looked through while they are few; the set is built only once they are
// many, so that the short paths of every store allocate nothing.
constexpr std::size_t ScannedBlocks = 32;

// A block list that tells whether a block was met before: a descent or a chain that meets a
// block twice is going round a cycle of a damaged bank.
class DescentGuard {
  public:
    bool Enter(std::int32_t block) {
        if (count_ < ScannedBlocks) {
            if (std::find(few_.begin(), few_.begin() + count_, block) != few_.begin() + count_)
                return false;
            few_[count_++] = block;
            return true;
        }
        bool added = false;
        if (many_.empty())
            for (const std::int32_t met : few_)
                many_.emplace(met, added);
        many_.emplace(block, added);
        return added;
    }

  private:
    std::array<std::int32_t, ScannedBlocks> few_{};
    std::size_t count_ = 0;
    // Open-addressed: a walk of a subtree meets hundreds of blocks, each a node of a hash set.
    // Every block entered is a link, above 0, as the table's keys must be.
    block_places many_;
};

// The slot a target is written to: its own, or the primary bank's.
int WriteSlotOf(const target_node& target) {
    return target.bank_slot != 0 ? target.bank_slot : BankTable.order[1];
}

BankKey VersionKeyOf(const target_node& target) {
    if (target.version != nullptr) return target.version->key;
    std::uint8_t type = target.type % 2 == 1 ? target.type - 1 : target.type;
    Name16 version = DefaultVersion(type);
    BankKey key;
    for (int i = 0; i < BankKeySize - 1; ++i)
        key[i] = static_cast<std::uint8_t>(UpperCase(version[i]));
    key[BankKeySize - 1] = TypeToKeyByte[TypeVersion];
    return key;
}

// A usable bank for index work, made the write slot; reported when there is none.
bank_type* IndexBank(int slot) {
    if (CommandStatus == 0) return nullptr;
    bank_type* bank = BankAt(slot);
    if (bank == nullptr) {
        ReportWriteError(slot);
        return nullptr;
    }
    if (bank->external) {
        ReportExternalBank(slot);
        return nullptr;
    }
    BankIo.write_slot = static_cast<std::uint8_t>(slot);
    return bank;
}

// Number of leading (right edge) or trailing (left edge) nonzero child links, at most count.
int EdgeChildren(const index_node& node, bool right) {
    int k = 0;
    if (right) {
        while (k < node.count && node.child[k] != 0)
            ++k;
    } else {
        while (k < node.count && node.child[node.count - k] != 0)
            ++k;
    }
    return k;
}

// When every child of the top node is there: the first child near the edge that still has
// room gives the split point; 10 when none has.
int RoomyChild(const index_node& top, bool right, int slot) {
    index_node scratch;
    if (right) {
        for (int position = 0; position <= 6; ++position) {
            ReadIndexNode(top.child[position], slot, scratch);
            if (CommandStatus == 0) return IndexNodeKeys;
            if (scratch.count > EdgeChildren(scratch, true)) return position;
        }
    } else {
        for (int position = IndexNodeKeys; position >= 4; --position) {
            ReadIndexNode(top.child[position], slot, scratch);
            if (CommandStatus == 0) return IndexNodeKeys;
            if (scratch.count > EdgeChildren(scratch, false)) return IndexNodeKeys - position;
        }
    }
    return IndexNodeKeys;
}

// The four window levels of an insertion's descent, reused cyclically.
struct search_window {
    std::array<index_node, WindowLevels + 1> nodes;  // levels 1..4
    std::array<std::int32_t, WindowLevels + 1> blocks{};
};

// Folds a run of inserts along one edge back into the top node of the window. The new key
// with data link d goes into the top node; every new node is written before the node that
// will point at it.
void Restructure(search_window& window, bool right, const BankKey& key, std::int32_t d, int slot) {
    index_node& top = window.nodes[1];
    const std::int32_t top_block = window.blocks[1];
    int k = EdgeChildren(top, right);
    if (k == IndexNodeKeys) k = RoomyChild(top, right, slot);
    if (CommandStatus == 0) return;

    std::int32_t n = AllocateBlock();
    if (CommandStatus == 0) return;
    if (k > 0 && k < IndexNodeKeys && right) {
        // The top node's later entries move into a new child left of the new key.
        index_node moved;
        moved.keys.fill(BlankKey());
        moved.count = IndexNodeKeys - k;
        moved.child[0] = top.child[k];
        for (int j = 1; j <= moved.count; ++j) {
            moved.keys[j - 1] = top.keys[k + j - 1];
            moved.data[j - 1] = top.data[k + j - 1];
            moved.child[j] = top.child[k + j];
        }
        WriteIndexNode(n, moved);
        if (CommandStatus == 0) return;
        top.count = k + 1;
        top.keys[k] = key;
        top.data[k] = d;
        top.child[k] = n;
        top.child[k + 1] = 0;
        ClearUnusedEntries(top);
        WriteIndexNode(top_block, top);
    } else if (k > 0 && k < IndexNodeKeys) {
        // The top node's earlier entries move into a new child right of the new key.
        index_node lower = top;
        lower.count = IndexNodeKeys - k;
        ClearUnusedEntries(lower);
        WriteIndexNode(n, lower);
        if (CommandStatus == 0) return;
        index_node fresh = OneKeyNode(key, d);
        fresh.count = 1 + k;
        fresh.child[1] = n;
        for (int j = 0; j < k; ++j) {
            fresh.keys[1 + j] = top.keys[IndexNodeKeys - k + j];
            fresh.data[1 + j] = top.data[IndexNodeKeys - k + j];
            fresh.child[2 + j] = top.child[IndexNodeKeys - k + 1 + j];
        }
        WriteIndexNode(top_block, fresh);
    } else {
        // The whole top node moves down under the new key.
        index_node copy = top;
        WriteIndexNode(n, copy);
        if (CommandStatus == 0) return;
        index_node fresh = OneKeyNode(key, d);
        fresh.child[right ? 0 : 1] = n;
        WriteIndexNode(top_block, fresh);
    }
}

// The blocks from the root down of the insert under way (InsertIndexKey).
std::vector<std::int32_t> InsertPath;
// The deepest path under the top of its last fold (DeepestFoldedPath), kept with its room.
std::vector<std::int32_t> FoldedPath;
// Its search window, kept from insert to insert as the path is: each node of it is read before
// the insert uses it, and a fresh window would clear 1.3 KB for every new object.
search_window InsertWindow;

// ---- Keeping trees shallow ----------------------------------------------------------------

// Gives back an index block that nothing points at any more.
void FreeIndexBlock(int slot, std::int32_t block) {
    DropCachedIndexNode(slot, block);
    FreeBlock(block);
}

struct subtree_entry {
    BankKey key{};
    std::int32_t data = 0;
};

// The keys a dense tree of the given height holds: 11^height - 1.
std::int64_t DenseCapacity(int height) {
    std::int64_t capacity = 1;
    for (int h = 0; h < height; ++h)
        capacity *= IndexNodeKeys + 1;
    return capacity - 1;
}

constexpr int MaxWalkLevels = 75;

// Reads a node for the walks that keep trees shallow. They give up quietly on a node that
// fails its checks: the insert they follow stands, and the damage is for the searches to
// report.
bool ReadNodeQuietly(int slot, std::int32_t block, index_node& node) {
    const std::uint8_t status = CommandStatus;
    bool error = false;
    ReadIndexBlock(slot, block, node, false, error);
    if (error) CommandStatus = status;
    return !error;
}

// A subtree a walk collected whole and soundly, from its top at level 1: its keys in order, its
// blocks as met and how many levels it has. A later walk that meets the top again takes it
// from here instead of reading its nodes again.
struct collected_subtree {
    std::int32_t top = 0;  // 0: none
    const std::vector<subtree_entry>* entries = nullptr;
    const std::vector<std::int32_t>* blocks = nullptr;
    int height = 0;
};

// One walk of a subtree in key order (see CollectSubtree), with what it leaves out or takes.
struct subtree_walk {
    int slot = 0;
    std::int32_t skip = 0;  // a subtree whose keys and nodes are left out (0: none)
    bool skipped = false;   // skip was met
    const collected_subtree* known = nullptr;  // taken when met, not read again
    // A walk that reads nothing: it gives up at the first node the cache lacks.
    bool cached_only = false;
    // The subtree under mark is walked and counted: how often it was met, and the entries it
    // added the last time.
    std::int32_t mark = 0;
    int marks = 0;
    std::size_t marked_entries = 0;
    int height = 0;
    std::vector<subtree_entry>* entries = nullptr;
    std::vector<std::int32_t>* blocks = nullptr;
    DescentGuard guard;
};

// Takes the known subtree met at level as a walk through its nodes would: every block goes
// through the guard in the order met, and its keys and blocks are added. False when a block
// was met before. A known subtree that would reach past MaxWalkLevels here is not taken
// (taken false): the walk reads it, to give up where it goes too deep.
bool TakeKnownSubtree(subtree_walk& walk, int level, bool& taken) {
    const collected_subtree& known = *walk.known;
    taken = level - 1 + known.height <= MaxWalkLevels;
    if (!taken) return true;
    for (const std::int32_t block : *known.blocks)
        if (!walk.guard.Enter(block)) return false;
    walk.blocks->insert(walk.blocks->end(), known.blocks->begin(), known.blocks->end());
    walk.entries->insert(walk.entries->end(), known.entries->begin(), known.entries->end());
    walk.height = std::max(walk.height, level - 1 + known.height);
    return true;
}

bool WalkSubtree(subtree_walk& walk, std::int32_t block, int level);

// The walk's step through a node with children (or one the cache does not hold): a copy of
// it, since the walks below it may read nodes into the cache in its place.
bool WalkInnerNode(subtree_walk& walk, std::int32_t block, int level, const index_node* cached) {
    index_node node;
    if (cached != nullptr) {
        node = *cached;
    } else if (!ReadNodeQuietly(walk.slot, block, node)) {
        return false;
    }
    walk.blocks->push_back(block);
    walk.height = std::max(walk.height, level);
    for (int i = 0; i <= node.count; ++i) {
        if (node.child[i] == walk.skip && walk.skip != 0) {
            walk.skipped = true;
        } else if (node.child[i] > 0) {
            const std::size_t before = walk.entries->size();
            if (!WalkSubtree(walk, node.child[i], level + 1)) return false;
            if (node.child[i] == walk.mark) {
                ++walk.marks;
                walk.marked_entries = walk.entries->size() - before;
            }
        }
        if (i < node.count) walk.entries->push_back({node.keys[i], node.data[i]});
    }
    return true;
}

bool WalkSubtree(subtree_walk& walk, std::int32_t block, int level) {
    if (walk.known != nullptr && block == walk.known->top) {
        bool taken = false;
        const bool sound = TakeKnownSubtree(walk, level, taken);
        if (taken) return sound;
    }
    if (level > MaxWalkLevels || !walk.guard.Enter(block)) return false;
    // Most nodes of a subtree have no children: a cached one is taken where it is.
    const index_node* cached = CachedIndexNode(block, walk.slot);
    if (cached == nullptr && walk.cached_only) return false;
    if (cached == nullptr ||
        std::any_of(cached->child.begin(), cached->child.begin() + cached->count + 1,
                    [](std::int32_t child) { return child != 0; }))
        return WalkInnerNode(walk, block, level, cached);
    walk.blocks->push_back(block);
    walk.height = std::max(walk.height, level);
    for (int i = 0; i < cached->count; ++i)
        walk.entries->push_back({cached->keys[i], cached->data[i]});
    return true;
}

// Reads the subtree under block in key order, dead keys too, with the blocks of its nodes,
// and how many levels it has below level. False when it is deeper than MaxWalkLevels (left
// to the rebuild between commands) or damaged.
bool CollectSubtree(int slot, std::int32_t block, int level, int& height,
                    std::vector<subtree_entry>& entries, std::vector<std::int32_t>& blocks,
                    const collected_subtree* known) {
    subtree_walk walk;
    walk.slot = slot;
    walk.known = known;
    walk.entries = &entries;
    walk.blocks = &blocks;
    const bool sound = WalkSubtree(walk, block, level);
    height = walk.height;
    return sound;
}

using held_nodes = std::vector<std::pair<std::int32_t, index_node>>;

// The room of the upkeep that keeps trees shallow, kept from one insert to the next: in a big
// bank a subtree read and written again takes megabytes, which fresh vectors would fault in
// page by page every time. One upkeep runs at a time, and none calls another.
struct upkeep_room {
    std::vector<subtree_entry> entries;
    std::vector<std::int32_t> blocks;
    held_nodes held;
    // What KeepShallow collected a level down, while it collects the level above.
    std::vector<subtree_entry> lower_entries;
    std::vector<std::int32_t> lower_blocks;
};
upkeep_room UpkeepRoom;

// Writes entries [first, first + count) as a tree of the given height, each node before the
// node that points at it: into block `into`, or a new block when into is 0. The nodes in new
// blocks, which nothing reaches until the node into is written, are held and go out together
// in runs just before it. The block of its root comes back (0 after a failure). The keys
// spread evenly over the children, so that the nodes keep room for later inserts.
std::int32_t WriteDenseSubtree(const std::vector<subtree_entry>& entries, std::size_t first,
                               std::int64_t count, int height, std::int32_t into,
                               held_nodes& held) {
    if (height <= 1 && into == 0) {
        // A leaf in a new block (most of the nodes written) is made in its place among the
        // held nodes; nothing else takes a block in between.
        static const index_node blank = [] {
            index_node unused = OneKeyNode(BlankKey(), 0);
            unused.count = 0;
            return unused;
        }();
        const std::int32_t block = AllocateBlock();
        if (CommandStatus == 0) return 0;
        index_node& leaf = held.emplace_back(block, blank).second;
        for (std::int64_t i = 0; i < count; ++i) {
            leaf.keys[leaf.count] = entries[first + static_cast<std::size_t>(i)].key;
            leaf.data[leaf.count] = entries[first + static_cast<std::size_t>(i)].data;
            ++leaf.count;
        }
        return block;
    }
    index_node node = OneKeyNode(entries[first].key, entries[first].data);
    node.count = 0;
    if (height <= 1) {
        for (std::int64_t i = 0; i < count; ++i) {
            node.keys[node.count] = entries[first + static_cast<std::size_t>(i)].key;
            node.data[node.count] = entries[first + static_cast<std::size_t>(i)].data;
            ++node.count;
        }
    } else {
        const std::int64_t room = DenseCapacity(height - 1) + 1;
        const std::int64_t children = (count + room) / room;  // ceil((count + 1) / room)
        const std::int64_t below = count - (children - 1);
        std::size_t at = first;
        for (std::int64_t c = 0; c < children; ++c) {
            const std::int64_t size = below / children + (c < below % children ? 1 : 0);
            std::int32_t child = 0;
            if (size > 0) {
                child = WriteDenseSubtree(entries, at, size, height - 1, 0, held);
                if (child == 0) return 0;
            }
            at += static_cast<std::size_t>(size);
            node.child[node.count] = child;
            if (c + 1 < children) {
                node.keys[node.count] = entries[at].key;
                node.data[node.count] = entries[at].data;
                ++node.count;
                ++at;
            }
        }
    }
    if (into == 0) {
        const std::int32_t block = AllocateBlock();
        if (CommandStatus == 0) return 0;
        held.emplace_back(block, node);
        return block;
    }
    WriteIndexNodes(held);
    if (CommandStatus == 0) return 0;
    WriteIndexNode(into, node);
    return CommandStatus == 0 ? 0 : into;
}

// Writes entries as a tree of the given height (dense for their number) for a run of keys
// that goes on at one edge (the right one when right): as WriteDenseSubtree, but the top
// node's children away from the edge take as many entries as they hold evenly, so that the
// top keeps free entries, and its edge child starts with a few entries only. The run then
// fills a subtree with room, and when that no longer fits it is split into the top (see
// SplitIntoParent), instead of the whole subtree being rebuilt every few thousand keys as
// when every child of the top came out nearly full. The top goes into block into, after the
// new nodes; into comes back (0 after a failure).
std::int32_t WriteRunSubtree(const std::vector<subtree_entry>& entries, int height,
                             std::int32_t into, bool right, held_nodes& held) {
    const auto count = static_cast<std::int64_t>(entries.size());
    if (height <= 1 || count < 3 * IndexNodeKeys)
        return WriteDenseSubtree(entries, 0, count, height, into, held);
    const std::int64_t room = DenseCapacity(height - 1) + 1;
    constexpr std::int64_t EdgeStart = IndexNodeKeys / 2;
    // Children away from the edge, each with the entry that separates it from the next.
    const std::int64_t children =
        std::min<std::int64_t>(IndexNodeKeys, (count - EdgeStart + room - 1) / room);
    const std::int64_t edge = std::max(EdgeStart, count - children * room);
    const std::int64_t spread = count - edge - children;
    index_node top = OneKeyNode(entries.front().key, entries.front().data);
    top.count = static_cast<int>(children);
    std::size_t next = right ? 0 : static_cast<std::size_t>(edge);
    for (std::int64_t c = 0; c < children; ++c) {
        const std::int64_t size = spread / children + (c < spread % children ? 1 : 0);
        const int e = static_cast<int>(c);
        if (!right) {
            // On a left run every child comes after its entry.
            top.keys[e] = entries[next].key;
            top.data[e] = entries[next].data;
            ++next;
        }
        std::int32_t child = 0;
        if (size > 0) {
            child = WriteDenseSubtree(entries, next, size, DenseIndexLevels(size), 0, held);
            if (child == 0) return 0;
        }
        next += static_cast<std::size_t>(size);
        top.child[right ? e : e + 1] = child;
        if (right) {
            top.keys[e] = entries[next].key;
            top.data[e] = entries[next].data;
            ++next;
        }
    }
    const std::size_t edge_first = right ? next : 0;
    const std::int32_t edge_child =
        WriteDenseSubtree(entries, edge_first, edge, DenseIndexLevels(edge), 0, held);
    if (edge_child == 0) return 0;
    top.child[right ? top.count : 0] = edge_child;
    WriteIndexNodes(held);
    if (CommandStatus == 0) return 0;
    WriteIndexNode(into, top);
    return CommandStatus == 0 ? 0 : into;
}

// The blocks of the subtree under block along its edge away from a run of inserts, from block
// down, into blocks: its leftmost path when the run goes right (where the keys that the
// folding pushed down from the top longest ago lie), its rightmost when it goes left. It stops
// short at a node that cannot be read.
void FarEdgePath(int slot, std::int32_t block, bool right, std::vector<std::int32_t>& blocks) {
    blocks.clear();
    DescentGuard guard;
    index_node scratch;
    while (block > 0 && static_cast<int>(blocks.size()) < MaxWalkLevels && guard.Enter(block)) {
        // Only the edge link is wanted: a cached node is looked at where it is.
        const index_node* node = CachedIndexNode(block, slot);
        if (node == nullptr) {
            if (!ReadNodeQuietly(slot, block, scratch)) break;
            node = &scratch;
        }
        blocks.push_back(block);
        block = right ? node->child[0] : node->child[node->count];
    }
}

// The edge probed last by DeepestFoldedPath, kept from fold to fold with its room.
std::vector<std::int32_t> FoldedEdge;

// The deepest of the paths under the window top after folding, probed along the far edge of
// each of its children (the folding pushes whole subtrees of the top one level down), into
// deepest: the top's block, then the blocks of that path. Empty when the top cannot be read.
void DeepestFoldedPath(int slot, std::int32_t top_block, bool right,
                       std::vector<std::int32_t>& deepest) {
    deepest.clear();
    index_node top;
    if (!ReadNodeQuietly(slot, top_block, top)) return;
    deepest.push_back(top_block);
    std::vector<std::int32_t>& edge = FoldedEdge;
    for (int c = 0; c <= top.count; ++c) {
        FarEdgePath(slot, top.child[c], right, edge);
        if (edge.size() + 1 > deepest.size()) {
            deepest.resize(1);
            deepest.insert(deepest.end(), edge.begin(), edge.end());
        }
    }
}

// Sets aside the blocks of nodes that a rebuild replaced: more than the free-block stack holds,
// they are taken again only once a sync has put the nodes that replaced them on disk.
void SpareReplacedNodes(int slot, const std::vector<std::int32_t>& blocks, std::size_t first) {
    for (std::size_t b = first; b < blocks.size(); ++b) {
        DropCachedIndexNode(slot, blocks[b]);
        SpareIndexBlock(blocks[b]);
    }
}

// Splits a subtree too big for the levels it may take into dense subtrees that fit them, the
// entries between them going up into its parent node beside it, when the parent has room for
// them; entries are the subtree's keys in order and blocks its nodes. The new subtrees are
// written to new blocks first and the parent last, so that every step leaves a whole index;
// the subtree's nodes are then set aside. False when the parent has no room (or cannot be
// read), and nothing is written.
//
// This is what makes a run of ascending (or descending) keys cheap: the run fills the subtree
// at the edge of its parent until it no longer fits, and the split writes only that subtree
// again, not the parent's, whose other children the run never changes; the parent fills one
// entry per split. A rebuild of the parent's whole subtree instead came back every few
// thousand keys of the run, each time writing as many keys as the parent held.
bool SplitIntoParent(int slot, std::int32_t parent_block, std::int32_t block, int levels,
                     const std::vector<subtree_entry>& entries,
                     const std::vector<std::int32_t>& blocks) {
    if (levels < 1) return false;
    const auto count = static_cast<std::int64_t>(entries.size());
    const std::int64_t room = DenseCapacity(levels) + 1;
    // Two parts at least, each with room, when the subtree would fit whole.
    const std::int64_t parts = std::max<std::int64_t>(2, (count + room) / room);
    index_node parent;
    if (count < 3 || !ReadNodeQuietly(slot, parent_block, parent) ||
        parent.count + parts - 1 > IndexNodeKeys)
        return false;
    int at = 0;
    while (at <= parent.count && parent.child[at] != block)
        ++at;
    if (at > parent.count) return false;

    // The parts share the entries evenly, as the children of a dense node would.
    held_nodes& held = UpkeepRoom.held;
    held.clear();
    held.reserve(blocks.size() + 1);
    std::vector<std::int32_t> tops;
    std::vector<subtree_entry> between;
    const std::int64_t below = count - (parts - 1);
    std::size_t next = 0;
    for (std::int64_t part = 0; part < parts; ++part) {
        const std::int64_t size = below / parts + (part < below % parts ? 1 : 0);
        const std::int32_t top =
            WriteDenseSubtree(entries, next, size, DenseIndexLevels(size), 0, held);
        if (top == 0) return true;
        tops.push_back(top);
        next += static_cast<std::size_t>(size);
        if (part + 1 < parts) between.push_back(entries[next++]);
    }
    WriteIndexNodes(held);
    if (CommandStatus == 0) return true;

    const int moved = static_cast<int>(parts) - 1;
    for (int e = parent.count - 1; e >= at; --e) {
        parent.keys[e + moved] = parent.keys[e];
        parent.data[e + moved] = parent.data[e];
        parent.child[e + 1 + moved] = parent.child[e + 1];
    }
    parent.child[at] = tops[0];
    for (int k = 0; k < moved; ++k) {
        parent.keys[at + k] = between[static_cast<std::size_t>(k)].key;
        parent.data[at + k] = between[static_cast<std::size_t>(k)].data;
        parent.child[at + k + 1] = tops[static_cast<std::size_t>(k) + 1];
    }
    parent.count += moved;
    WriteIndexNode(parent_block, parent);
    if (CommandStatus == 0) return true;
    ++IndexUpkeepCounts.rebuilds;
    IndexUpkeepCounts.rebuilt_entries += count;
    // The parent no longer reaches any of them, the subtree's top included.
    SpareReplacedNodes(slot, blocks, 0);
    return true;
}

// A run that folds its window top over and over pushes what lies under the top's far child
// (the keys the run left behind, most of the tree) one level down each time. When that has
// gone too deep, the part of it that still fits is lifted back under the top instead of being
// written again: far is the window top's block (at level top of the path, 0 the root) and
// then the blocks down its far edge. The lowest node of that edge whose subtree, by its far
// edge, fits one level under the top stays whole and becomes the top's far child; the rest of
// the top's subtree (the keys the run added since) is spread over the top's entries and
// children, dense subtrees in new blocks written before the top, which keeps its block. The
// nodes that were left out are set aside. The cost is the keys the run added, not the tree
// it left behind. False when this does not apply (the deepest path goes under another child,
// or the rest does not fit under the top), and nothing is written; whole then holds the walk of
// the top's subtree when one was made on the way (whole.top 0: none), for KeepShallow.
bool LiftFarChild(int slot, int top, const std::vector<std::int32_t>& far, bool right, int bound,
                  collected_subtree& whole) {
    whole = {};
    const int levels = bound - 1 - top;  // the top's own level included
    if (levels < 2 || far.size() < 3) return false;
    index_node node;
    if (!ReadNodeQuietly(slot, far[0], node) ||
        far[1] != (right ? node.child[0] : node.child[node.count]))
        return false;
    // The highest node of the far edge whose far-edge levels fit one level under the top.
    const std::size_t kept =
        std::max<std::size_t>(1, far.size() - static_cast<std::size_t>(levels - 1));
    if (kept < 2 || kept >= far.size()) return false;
    const std::int32_t keep = far[kept];
    const std::int64_t fits = DenseCapacity(levels - 1);

    // The whole subtree walked through cached nodes tells what a walk of the rest would find,
    // without reading a node: the rest's keys are all but those under keep. When that rest
    // does not fit, KeepShallow takes the walk, which it would otherwise make again. Any
    // other outcome leaves it to the walk of the rest.
    std::vector<subtree_entry>& all = UpkeepRoom.lower_entries;
    std::vector<std::int32_t>& all_blocks = UpkeepRoom.lower_blocks;
    all.clear();
    all_blocks.clear();
    subtree_walk look;
    look.slot = slot;
    look.cached_only = true;
    look.mark = keep;
    look.entries = &all;
    look.blocks = &all_blocks;
    if (WalkSubtree(look, far[0], 1) && look.marks == 1) {
        const auto count = static_cast<std::int64_t>(all.size() - look.marked_entries);
        const std::int64_t keys = std::min<std::int64_t>(IndexNodeKeys, count);
        if (count == 0 || count - keys > keys * fits) {
            whole = {far[0], &all, &all_blocks, look.height};
            return false;
        }
    }

    std::vector<subtree_entry>& rest = UpkeepRoom.entries;
    std::vector<std::int32_t>& blocks = UpkeepRoom.blocks;
    rest.clear();
    blocks.clear();
    subtree_walk walk;
    walk.slot = slot;
    walk.skip = keep;
    walk.entries = &rest;
    walk.blocks = &blocks;
    if (!WalkSubtree(walk, far[0], 1) || !walk.skipped || rest.empty()) return false;
    const auto count = static_cast<std::int64_t>(rest.size());
    const std::int64_t keys = std::min<std::int64_t>(IndexNodeKeys, count);
    const std::int64_t below = count - keys;
    if (below > keys * fits) return false;

    // The entries of the top, each with the dense subtree of the keys just before it (just
    // after it on a left run); the kept subtree at the far end.
    held_nodes& held = UpkeepRoom.held;
    held.clear();
    held.reserve(blocks.size());
    index_node fresh = OneKeyNode(rest.front().key, rest.front().data);
    fresh.count = static_cast<int>(keys);
    std::size_t next = 0;
    for (std::int64_t k = 0; k < keys; ++k) {
        const std::int64_t size = below / keys + (k < below % keys ? 1 : 0);
        std::size_t first = next;
        if (right) ++first;  // the entry comes first, its subtree after it
        std::int32_t child = 0;
        if (size > 0) {
            child = WriteDenseSubtree(rest, first, size, DenseIndexLevels(size), 0, held);
            if (child == 0) return true;
        }
        const subtree_entry& entry = rest[right ? next : next + static_cast<std::size_t>(size)];
        const int e = static_cast<int>(k);
        fresh.keys[e] = entry.key;
        fresh.data[e] = entry.data;
        if (right) {
            fresh.child[e + 1] = child;
        } else {
            fresh.child[e] = child;
        }
        next += static_cast<std::size_t>(size) + 1;
    }
    if (right) {
        fresh.child[0] = keep;
    } else {
        fresh.child[fresh.count] = keep;
    }
    WriteIndexNodes(held);
    if (CommandStatus == 0) return true;
    WriteIndexNode(far[0], fresh);
    if (CommandStatus == 0) return true;
    ++IndexUpkeepCounts.rebuilds;
    IndexUpkeepCounts.rebuilt_entries += count;
    SpareReplacedNodes(slot, blocks, 1);
    return true;
}

// When the subtree at path[from] (path: node blocks from the root down) reaches deeper than
// bound, mends the lowest subtree at or above it that can be brought within one level less
// than the bound: rebuilt densely when it fits, its new nodes written first and its top into
// the block it had, so that the tree above never changes and every step leaves a whole index;
// else split into its parent when that has room (see SplitIntoParent). The old nodes are
// then given back.
void KeepShallow(int slot, const std::vector<std::int32_t>& path, int from, int bound,
                 const BankKey& key, const collected_subtree* first = nullptr) {
    std::vector<subtree_entry>& entries = UpkeepRoom.entries;
    std::vector<std::int32_t>& blocks = UpkeepRoom.blocks;
    // The subtree a level down, just collected: the walk a level up meets it again.
    collected_subtree lower;
    int height = 0;
    for (int top = from; top >= 0 && CommandStatus != 0; --top) {
        if (top < from) {
            std::swap(entries, UpkeepRoom.lower_entries);
            std::swap(blocks, UpkeepRoom.lower_blocks);
            lower = {path[static_cast<std::size_t>(top) + 1], &UpkeepRoom.lower_entries,
                     &UpkeepRoom.lower_blocks, height};
        }
        entries.clear();
        blocks.clear();
        const std::int32_t block = path[static_cast<std::size_t>(top)];
        if (!CollectSubtree(slot, block, 1, height, entries, blocks, top < from ? &lower : first))
            return;
        if (top == from && top + height <= bound) return;  // nothing too deep
        const int dense = DenseIndexLevels(static_cast<std::int64_t>(entries.size()));
        if (top + dense > bound - 1 && top > 0) {
            if (SplitIntoParent(slot, path[static_cast<std::size_t>(top) - 1], block,
                                bound - 1 - top, entries, blocks))
                return;
            continue;
        }
        if (dense >= height) return;  // no shallower than it is
        // Split in two into a parent with room rather than rebuilt in place: a dense rebuild
        // leaves every node of the edge nearly full, so that a run would soon need this
        // subtree rebuilt again; the halves each keep room.
        if (top > 0 && SplitIntoParent(slot, path[static_cast<std::size_t>(top) - 1], block,
                                       bound - 1 - top, entries, blocks))
            return;
        held_nodes& held = UpkeepRoom.held;
        held.clear();
        // About as many nodes as the subtree it replaces: held without moving them again.
        held.reserve(blocks.size());
        // The key just entered at the end of the subtree marks a run.
        const bool right = entries.back().key == key;
        const bool left = !right && entries.front().key == key;
        if ((right || left)
                ? WriteRunSubtree(entries, dense, block, right, held) == 0
                : WriteDenseSubtree(entries, 0, static_cast<std::int64_t>(entries.size()), dense,
                                    block, held) == 0)
            return;
        ++IndexUpkeepCounts.rebuilds;
        IndexUpkeepCounts.rebuilt_entries += static_cast<std::int64_t>(entries.size());
        // The top keeps its block.
        SpareReplacedNodes(slot, blocks, 1);
        return;
    }
}

// Inserts key with data link d and right child 0 at entry q (0-based) of a node with room.
void InsertEntry(index_node& node, int q, const BankKey& key, std::int32_t d) {
    for (int e = node.count - 1; e >= q; --e) {
        node.keys[e + 1] = node.keys[e];
        node.data[e + 1] = node.data[e];
        node.child[e + 2] = node.child[e + 1];
    }
    node.keys[q] = key;
    node.data[q] = d;
    node.child[q + 1] = 0;
    ++node.count;
}

// Removes entry d (0-based) with its right child.
void RemoveEntry(index_node& node, int d) {
    for (int e = d; e < node.count - 1; ++e) {
        node.keys[e] = node.keys[e + 1];
        node.data[e] = node.data[e + 1];
        node.child[e + 1] = node.child[e + 2];
    }
    --node.count;
    ClearUnusedEntries(node);
}

// Reads a record chain from first to its end into blocks, checking every stamp and link. Only
// the links are wanted: the blocks' data is not copied where a copy is kept.
bool CollectChain(int slot, std::int32_t first, std::vector<std::int32_t>& blocks) {
    blocks.clear();
    bool error = false;
    std::int32_t stamp = 0;
    std::int32_t link = 0;
    ReadBlockLink(slot, first, stamp, link, true, error);
    if (error) return false;
    if (stamp <= 0) {
        ReportDamagedBank(slot);
        return false;
    }
    // A chain mostly climbs: a link above every block met is new, and the others are looked
    // up among the blocks met, entered once the first of them comes.
    DescentGuard seen;
    bool guarded = false;
    std::int32_t highest = first;
    blocks.push_back(first);
    while (link > 0) {
        const std::int32_t next = link;
        if (blocks.size() >= static_cast<std::size_t>(MaxChainBlocks)) {
            ReportDamagedBank(slot);
            return false;
        }
        if (next > highest) {
            highest = next;
            if (guarded) seen.Enter(next);
        } else {
            if (!guarded) {
                for (const std::int32_t met : blocks)
                    seen.Enter(met);
                guarded = true;
            }
            if (!seen.Enter(next)) {
                ReportDamagedBank(slot);
                return false;
            }
        }
        std::int32_t next_stamp = 0;
        ReadBlockLink(slot, next, next_stamp, link, true, error);
        if (error) return false;
        if (next_stamp != stamp) {
            ReportDamagedBank(slot);
            return false;
        }
        blocks.push_back(next);
    }
    return true;
}

}  // namespace

void InitIndexMaintenance() {}

int DenseIndexLevels(std::int64_t count) {
    int levels = 1;
    std::int64_t capacity = DenseCapacity(1);
    // Every insert asks for its bank's bound: the capacity grows a level at a time.
    while (levels < 17 && capacity < count) {  // 11^17 still fits
        ++levels;
        capacity = (capacity + 1) * (IndexNodeKeys + 1) - 1;
    }
    return levels;
}

namespace {

// Whether the insert's path still runs along the right or left edge of the window: only while
// every node on it is full and the key goes past its last key (or before its first).
void NoteIndexEdges(bool full, bool greater, int i, bool& right_edge, bool& left_edge) {
    right_edge = full && right_edge && greater && i == LastKey;
    left_edge = full && left_edge && !greater && i == 0;
}

// The next level of the search window; a window that starts again starts on both edges.
void NextWindowLevel(int& level, bool& right_edge, bool& left_edge) {
    level = level % WindowLevels + 1;
    if (level == 1) {
        right_edge = true;
        left_edge = true;
    }
}

// The object index root of version in the bank of slot, when the lookup that found key
// missing in the same command found it, under the bank's version index as it is, and nothing
// was written since: the version's own insert would only find it again.
bool KeptVersionRoot(int slot, const bank_type& bank, const BankKey& version, const BankKey& key,
                     std::int32_t& root) {
    const missed_descent& kept = LastMissedDescent;
    if (kept.slot != slot || !kept.has_version || kept.root <= 0 ||
        kept.version_index_root != bank.index_root || kept.command_stamp != SeriesPool.use_stamp ||
        kept.index_changes != IndexChanges || !SameKey(kept.version, version) ||
        !SameKey(kept.key, key))
        return false;
    root = kept.root;
    return true;
}

// The descent of InsertIndexKey taken from the lookup that found key missing in the same
// command, when nothing was written since (missed_descent.h): the same path, window blocks,
// edge flags and end of the scan in the last node, which is read as the insert changes it
// (the window top when a run folds). False when no such descent is kept.
bool FollowMissedDescent(const BankKey& key, int slot, std::int32_t root, bank_type& bank,
                         search_window& window, int& level, bool& right_edge, bool& left_edge,
                         int& depth, int& i, int& p, bool& greater) {
    const missed_descent& kept = LastMissedDescent;
    if (kept.slot != slot || kept.root != root || root <= 0 || kept.levels < 1 ||
        kept.command_stamp != SeriesPool.use_stamp || kept.index_changes != IndexChanges ||
        !SameKey(kept.key, key))
        return false;
    for (int k = 0; k < kept.levels; ++k) {
        const missed_descent_level& at = kept.path[static_cast<std::size_t>(k)];
        if (++depth > DeepIndexLevels) bank.needs_check = true;
        window.blocks[level] = at.block;
        InsertPath.push_back(at.block);
        i = at.position;
        greater = at.greater;
        NoteIndexEdges(at.count == IndexNodeKeys, greater, i, right_edge, left_edge);
        p = greater ? i + 1 : i;
        if (k + 1 < kept.levels) NextWindowLevel(level, right_edge, left_edge);
    }
    const int read = level == WindowLevels && (right_edge || left_edge) ? 1 : level;
    ReadIndexNode(window.blocks[read], slot, window.nodes[read]);
    if (read != level && CommandStatus != 0)
        ReadIndexNode(window.blocks[level], slot, window.nodes[level]);
    if (CommandStatus == 0) return true;
    // The last node must still be the one the lookup ended in: else the insert descends.
    const index_node& last = window.nodes[level];
    const missed_descent_level& end = kept.path[static_cast<std::size_t>(kept.levels) - 1];
    if (last.count == end.count && i < last.count && !SameKey(last.keys[i], key) &&
        KeyBefore(last.keys[i], key) == greater && (greater ? i == last.count - 1 : true) &&
        last.child[p] == 0)
        return true;
    InsertPath.clear();
    level = 1;
    right_edge = true;
    left_edge = true;
    depth = 0;
    i = 0;
    p = 0;
    greater = false;
    return false;
}

// After an insert that followed its lookup (LastMissedDescent) and wrote no node above the
// one that took the key: keeps the first above levels of that path, down to block, for the
// lookups of the keys after this one (missed_descent.h). The nodes above lead to block for
// every key between key and the limit of their last turn left.
void KeepInsertedDescent(int slot, std::int32_t root, const BankKey& key, int above,
                         std::int32_t block, bool limited, const BankKey& limit) {
    inserted_descent& inserted = LastInsertedDescent;
    inserted.slot = 0;
    if (above < 1) return;  // nothing to skip
    const missed_descent& kept = LastMissedDescent;
    inserted.root = root;
    inserted.key = key;
    inserted.limited = limited;
    if (limited) inserted.limit = limit;
    inserted.block = block;
    inserted.levels = above;
    inserted.low = MaxBlockNumber;
    inserted.high = 0;
    for (int k = 0; k < above; ++k) {
        const missed_descent_level& at = kept.path[static_cast<std::size_t>(k)];
        inserted.path[static_cast<std::size_t>(k)] = at;
        inserted.low = std::min(inserted.low, at.block);
        inserted.high = std::max(inserted.high, at.block);
    }
    inserted.slot = static_cast<std::uint8_t>(slot);
}

}  // namespace

void InsertIndexKey(const BankKey& key, int slot, std::int32_t& root, bool& found,
                    std::int32_t& data) {
    found = false;
    data = 0;
    bank_type* bank = IndexBank(slot);
    if (bank == nullptr) return;

    // No tree of the bank holds more keys than it has blocks.
    const int bound = std::max(ShallowIndexLevels, DenseIndexLevels(bank->block_count) + 1);
    // The blocks from the root down, kept from insert to insert (nothing inserts again while
    // one runs) so that the descent of every new object allocates nothing.
    std::vector<std::int32_t>& path = InsertPath;
    path.clear();
    search_window& window = InsertWindow;
    int level = 1;
    bool right_edge = true;
    bool left_edge = true;
    int depth = 0;
    index_node* current = nullptr;
    int i = 0;
    int p = 0;
    bool greater = false;
    const bool followed = FollowMissedDescent(key, slot, root, *bank, window, level, right_edge,
                                              left_edge, depth, i, p, greater);
    if (followed) {
        if (CommandStatus == 0) return;
        current = &window.nodes[level];
    } else {
        // The insert descends itself; the guard against a damaged bank's cycles is set up
        // only for such a descent.
        DescentGuard guard;
        for (std::int32_t link = root; link > 0;) {
            if (++depth > DeepIndexLevels) bank->needs_check = true;
            if (!guard.Enter(link)) {
                ReportDamagedBank(slot);
                return;
            }
            window.blocks[level] = link;
            path.push_back(link);
            index_node& node = window.nodes[level];
            ReadIndexNode(link, slot, node);
            if (CommandStatus == 0) return;
            current = &node;
            i = ScanNode(node, key);
            if (SameKey(node.keys[i], key)) {
                if (node.data[i] > 0) {
                    found = true;
                    data = node.data[i];
                    return;
                }
                // A key without a record is no object: it gets a fresh data block.
                data = AllocateBlock();
                if (CommandStatus == 0) return;
                node.data[i] = data;
                WriteIndexNode(link, node);
                if (CommandStatus == 0) data = 0;
                return;
            }
            greater = KeyBefore(node.keys[i], key);
            NoteIndexEdges(node.count == IndexNodeKeys, greater, i, right_edge, left_edge);
            p = greater ? i + 1 : i;
            link = node.child[p];
            if (link > 0) NextWindowLevel(level, right_edge, left_edge);
        }
    }

    const std::int32_t d = AllocateBlock();
    if (CommandStatus == 0) return;
    data = d;
    if (current == nullptr) {
        std::int32_t n = AllocateBlock();
        if (CommandStatus == 0) return;
        index_node fresh = OneKeyNode(key, d);
        WriteIndexNode(n, fresh);
        if (CommandStatus == 0) return;
        root = n;
        WriteBankHeader(slot);
    } else if (level == WindowLevels && (right_edge || left_edge)) {
        Restructure(window, right_edge, key, d, slot);
        // The new key stays near the top, but what lay below the window top may have gone
        // one level down.
        if (CommandStatus != 0) {
            const int top = depth - WindowLevels;
            std::vector<std::int32_t>& folded = FoldedPath;
            DeepestFoldedPath(slot, window.blocks[1], right_edge, folded);
            collected_subtree whole;
            if (top + static_cast<int>(folded.size()) > bound &&
                !LiftFarChild(slot, top, folded, right_edge, bound, whole))
                KeepShallow(slot, path, top, bound, key, whole.top != 0 ? &whole : nullptr);
        }
    } else if (current->count == IndexNodeKeys) {
        std::int32_t n = AllocateBlock();
        if (CommandStatus == 0) return;
        index_node fresh = OneKeyNode(key, d);
        WriteIndexNode(n, fresh);
        if (CommandStatus == 0) return;
        current->child[p] = n;
        WriteIndexNode(window.blocks[level], *current);
        if (depth + 1 > bound) {
            KeepShallow(slot, path, depth - 1, bound, key);
        } else if (followed && CommandStatus != 0) {
            // The full node stays above the new one: its turn is part of the path.
            const missed_descent& kept = LastMissedDescent;
            KeepInsertedDescent(slot, root, key, depth, n, kept.last_limited || kept.limited,
                                kept.last_limited ? kept.last_limit : kept.limit);
        }
    } else {
        InsertEntry(*current, greater ? i + 1 : i, key, d);
        WriteIndexNode(window.blocks[level], *current);
        if (depth > bound) {
            KeepShallow(slot, path, depth - 1, bound, key);
        } else if (followed && CommandStatus != 0) {
            const missed_descent& kept = LastMissedDescent;
            KeepInsertedDescent(slot, root, key, depth - 1, window.blocks[level], kept.limited,
                                kept.limit);
        }
    }
    if (CommandStatus == 0) data = 0;
}

void FindIndexKey(const BankKey& key, int slot, std::int32_t& root, int& position, index_node& node,
                  std::int32_t& node_block) {
    std::int32_t link = root;
    root = 0;
    position = 0;
    node_block = 0;
    if (CommandStatus == 0) return;
    DescentGuard guard;
    while (link > 0) {
        if (!guard.Enter(link)) {
            ReportDamagedBank(slot);
            return;
        }
        ReadIndexNode(link, slot, node);
        if (CommandStatus == 0) return;
        node_block = link;
        int i = ScanNode(node, key);
        position = i + 1;
        if (SameKey(node.keys[i], key)) {
            root = node.data[i];
            return;
        }
        link = KeyBefore(node.keys[i], key) ? node.child[i + 1] : node.child[i];
    }
}

void InsertKeyAt(const BankKey& key, int slot, std::int32_t data, int position, index_node& node,
                 std::int32_t node_block) {
    if (IndexBank(slot) == nullptr) return;
    // Only where a plain search ended: a child there would be cut off.
    const int i = position - 1;
    const bool valid = node_block > 0 && node.count >= 1 && node.count <= IndexNodeKeys && i >= 0 &&
                       i < node.count;
    const bool smaller = valid && KeyBefore(key, node.keys[i]);
    const int p = smaller ? i : i + 1;
    if (!valid || SameKey(node.keys[i], key) || node.child[p] != 0) {
        ReportWriteError(slot);
        return;
    }
    if (node.count < IndexNodeKeys) {
        InsertEntry(node, p, key, data);
        WriteIndexNode(node_block, node);
        return;
    }
    std::int32_t n = AllocateBlock();
    if (CommandStatus == 0) return;
    index_node fresh = OneKeyNode(key, data);
    WriteIndexNode(n, fresh);
    if (CommandStatus == 0) return;
    node.child[p] = n;
    WriteIndexNode(node_block, node);
}

void SetIndexLink(const target_node& target, std::int32_t data) {
    SetIndexLinkOf(WriteSlotOf(target), VersionKeyOf(target), target.key, data);
}

namespace {

// The index node that holds the object key's data link, and the link's place in it; false
// (CANTFIND with the name) when the version or the object is not there. A caller setting
// several links passes the version it looked up last and the root found for it, which are
// kept up to date.
bool FindIndexLink(int slot, const BankKey& version, const BankKey& key, index_node& node,
                   index_path& path, BankKey* last_version = nullptr,
                   std::int32_t* last_root = nullptr) {
    bank_type* bank = IndexBank(slot);
    if (bank == nullptr) return false;
    std::int32_t version_root = 0;
    if (last_version != nullptr && *last_root > 0 && *last_version == version) {
        version_root = *last_root;
    } else {
        version_root = SearchIndexTree(slot, version, bank->index_root, node, path);
        if (CommandStatus == 0) return false;
        if (last_version != nullptr) {
            *last_version = version;
            *last_root = version_root;
        }
    }
    if (version_root > 0) SearchIndexTree(slot, key, version_root, node, path);
    if (CommandStatus == 0) return false;
    if (version_root <= 0 || path.data <= 0) {
        ReportErrorName(MakeKey8("CANTFIND"), TargetKeyName(key));
        return false;
    }
    return true;
}

// The node and place of a finished rewrite's link as the lookup that found its object saw
// them: only while no index node can have changed its keys since and the cached node still
// holds the key with the old record's link, where a search would end. False when the link
// is to be looked up.
bool KeptLinkSpot(const pending_rewrite& done, index_node& node, index_path& path) {
    if (done.link_block <= 0 || done.link_reshapes != static_cast<std::uint32_t>(IndexReshapes))
        return false;
    const index_node* kept = CachedIndexNode(done.link_block, done.slot);
    const int at = done.link_position;
    if (kept == nullptr || at >= kept->count || !SameKey(kept->keys[at], done.key) ||
        kept->data[at] != done.old_first)
        return false;
    node = *kept;
    path = index_path{};
    path.block = done.link_block;
    path.position = at + 1;
    path.data = node.data[at];
    return true;
}

}  // namespace

void SetIndexLinkOf(int slot, const BankKey& version, const BankKey& key, std::int32_t data) {
    // A link set over one that a finished rewrite will move must not be moved afterwards.
    MoveFinishedLinks(slot);
    index_node node;
    index_path path;
    if (!FindIndexLink(slot, version, key, node, path)) return;
    node.data[path.position - 1] = data;
    WriteIndexNode(path.block, node);
}

void DeleteIndexKey(int slot, const BankKey& key, std::int32_t root, std::int32_t& data,
                    std::uint8_t type_code) {
    data = 0;
    // A deleted key's finished rewrite would have no link left to move.
    MoveFinishedLinks(slot);
    bank_type* bank = IndexBank(slot);
    if (bank == nullptr) return;
    index_node node;
    index_path path;
    const std::int32_t found = SearchIndexTree(slot, key, root, node, path);
    if (CommandStatus == 0 || found <= 0) return;
    data = found;

    const int d = path.position - 1;
    node.data[d] = 0;
    node.keys[d][BankKeySize - 1] = type_code == TypeVersion ? DeadVersionKeyByte : 0;

    if (node.child[d] != 0 && node.child[d + 1] != 0) {
        // The left subtree hangs under the leftmost node of the right one.
        DescentGuard guard;
        guard.Enter(path.block);
        std::int32_t at = node.child[d + 1];
        index_node below;
        for (;;) {
            if (!guard.Enter(at)) {
                ReportDamagedBank(slot);
                return;
            }
            ReadIndexNode(at, slot, below);
            if (CommandStatus == 0) return;
            if (below.child[0] == 0) break;
            at = below.child[0];
        }
        if (!guard.Enter(node.child[d])) {
            ReportDamagedBank(slot);
            return;
        }
        below.child[0] = node.child[d];
        WriteIndexNode(at, below);
        if (CommandStatus == 0) return;
        node.child[d] = 0;
    }

    if (node.count == 1) {
        const std::int32_t left = node.child[0];
        const std::int32_t right = node.child[1];
        if (left != 0 || right != 0) {
            // One child left: it takes the node's place (and block).
            const std::int32_t only = left != 0 ? left : right;
            if (only == path.block) {
                ReportDamagedBank(slot);
                return;
            }
            index_node moved;
            ReadIndexNode(only, slot, moved);
            if (CommandStatus == 0) return;
            WriteIndexNode(path.block, moved);
            if (CommandStatus == 0) return;
            FreeIndexBlock(slot, only);
            return;
        }
        if (path.previous_block != 0) {
            index_node parent;
            ReadIndexNode(path.previous_block, slot, parent);
            if (CommandStatus == 0) return;
            parent.child[path.previous_position] = 0;
            WriteIndexNode(path.previous_block, parent);
            if (CommandStatus == 0) return;
            FreeIndexBlock(slot, path.block);
            return;
        }
        // The root keeps its one key, dead.
        WriteIndexNode(path.block, node);
        return;
    }
    if (node.child[d] == 0 && node.child[d + 1] != 0) node.child[d] = node.child[d + 1];
    RemoveEntry(node, d);
    WriteIndexNode(path.block, node);
}

void PrepareObjectWrite(target_node& target, std::int32_t& block) {
    if (CommandStatus == 0) return;
    const int slot = WriteSlotOf(target);
    bank_type* bank = IndexBank(slot);
    if (bank == nullptr) return;
    target.bank_slot = static_cast<std::uint8_t>(slot);
    bank->changed = true;
    ++bank->rewrite_counter;
    if (BankIo.rewrite.slot != 0) AbandonObjectWrite();

    if (target.found != 0) {
        block = target.record;
        PrepareRewrite(target, block);
    } else {
        std::int32_t version_root = 0;
        const BankKey version = VersionKeyOf(target);
        bool version_found = KeptVersionRoot(slot, *bank, version, target.key, version_root);
        if (!version_found)
            InsertIndexKey(version, slot, bank->index_root, version_found, version_root);
        if (CommandStatus == 0) return;
        if (version_found) {
            bool object_found = false;
            std::int32_t object_data = 0;
            InsertIndexKey(target.key, slot, version_root, object_found, object_data);
            if (CommandStatus == 0) return;
            block = object_data;
            // In the index although the target was not found (its writer looked nothing up):
            // the old record is replaced, and its blocks are given back like any other's.
            if (object_found) PrepareRewrite(target, block);
        } else {
            // A new version: its object index starts in the block its key was given.
            std::int32_t first = AllocateBlock();
            if (CommandStatus == 0) return;
            index_node node = OneKeyNode(target.key, first);
            WriteIndexNode(version_root, node);
            block = first;
        }
        if (CommandStatus != 0 && BankIo.rewrite.slot == 0) {
            pending_rewrite created;
            created.slot = static_cast<std::uint8_t>(slot);
            created.version = version;
            created.key = target.key;
            created.new_first = block;
            created.created = true;
            BankIo.rewrite = std::move(created);
        }
    }
    if (CommandStatus != 0) target.record = block;
}

void PrepareRewrite(target_node& target, std::int32_t& block) {
    if (CommandStatus == 0) return;
    if (!Settings.write_modes.OVERWRIT) {
        ReportTargetError(MakeKey8("EXISTS"), target);
        return;
    }
    const int slot = WriteSlotOf(target);
    bank_type* bank = IndexBank(slot);
    if (bank == nullptr) return;
    if (block <= 0) {
        ReportDamagedBank(slot);
        return;
    }
    // Written over in place, a record cut short by a crash would be neither the old value nor
    // the new one. The new record goes to other blocks (above the lock limit of a MULTIPLE
    // bank, whose readers keep the old one), and the old one is given up only afterwards.
    pending_rewrite rewrite;
    if (!SpareChainLists.empty()) {
        rewrite.old_blocks = std::move(SpareChainLists.back());
        SpareChainLists.pop_back();
        rewrite.old_blocks.clear();
    }
    // The old record was mostly just read whole (a series rewrite merges its values): its
    // chain list then needs no second walk.
    if (!TakeReadChain(slot, block, rewrite.old_blocks) &&
        !CollectChain(slot, block, rewrite.old_blocks))
        return;
    const std::int32_t fresh = AllocateBlock();
    if (CommandStatus == 0) return;
    rewrite.slot = static_cast<std::uint8_t>(slot);
    rewrite.version = VersionKeyOf(target);
    rewrite.key = target.key;
    rewrite.new_first = fresh;
    rewrite.old_first = block;
    // The lookup that found the object saw where its link is; moving the link checks it again.
    if (target.found != 0 && target.link_slot == slot && target.record == block) {
        rewrite.link_block = target.link_block;
        rewrite.link_position = target.link_position;
        rewrite.link_reshapes = target.link_reshapes;
    }
    BankIo.rewrite = std::move(rewrite);
    block = fresh;
}

void FinishRewrite() {
    pending_rewrite done = std::move(BankIo.rewrite);
    BankIo.rewrite = pending_rewrite{};
    if (CommandStatus == 0 || done.slot == 0 || done.created) return;
    if (IndexBank(done.slot) == nullptr) return;
    // A chain list read earlier may hold the old blocks: it must not be reused over them.
    if (BankIo.chain_slot == done.slot) DropChainList();
    BankIo.finished_rewrites.push_back(std::move(done));
    if (!BankIo.command_open) MoveFinishedLinks();
}

void MapFinishedLinks() {
    const std::vector<pending_rewrite>& all = BankIo.finished_rewrites;
    for (; BankIo.finished_mapped < all.size(); ++BankIo.finished_mapped) {
        const pending_rewrite& done = all[BankIo.finished_mapped];
        EntryReusingNode(BankIo.finished_links, BankIo.spare_finished_link,
                         FinishedLinkKey(done.slot, done.old_first))
            ->second = {done.key, done.new_first};
        bool added = false;
        BankIo.finished_targets.emplace(FinishedLinkKey(done.slot, done.new_first), added) = 1;
    }
}

namespace {

// The pool copies written from a record that never became its object's record.
void ForgetPoolCopiesOf(int slot, std::int32_t record) {
    for (int s = 1; s <= SeriesPool.slots_in_use; ++s) {
        series_type* copy = SeriesRecord(s);
        if (copy == nullptr || copy->bank_slot != slot || copy->record_block != record) continue;
        copy->key.fill(' ');
        copy->use_stamp = 0;
    }
}

}  // namespace

void MoveFinishedLinks(int slot) {
    if (BankIo.finished_rewrites.empty() || BankIo.moving_links) return;
    // The rewrites to move are taken out and the others close up in their order; both lists
    // keep their room, so that a command's rewrite allocates no list of its own.
    std::vector<pending_rewrite>& finished = BankIo.moving_rewrites;
    finished.clear();
    std::vector<pending_rewrite>& all = BankIo.finished_rewrites;
    // The maps hold all of them or none: those moved leave the maps, and those left stay.
    const bool mapped = BankIo.finished_mapped > 0;
    if (mapped) MapFinishedLinks();
    if (slot == 0) {
        // All of them, as they are: the lists trade their rooms.
        finished.swap(all);
    } else {
        std::size_t waiting = 0;
        for (std::size_t k = 0; k < all.size(); ++k) {
            if (all[k].slot == slot) {
                finished.push_back(std::move(all[k]));
            } else {
                if (waiting != k) all[waiting] = std::move(all[k]);
                ++waiting;
            }
        }
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(waiting), all.end());
    }
    BankIo.finished_mapped = mapped ? all.size() : 0;
    if (finished.empty()) return;
    // From here the index is read as it is on file, and the links are set one by one.
    if (mapped) {
        for (const pending_rewrite& done : finished) {
            DropKeepingNode(BankIo.finished_links, BankIo.spare_finished_link,
                            FinishedLinkKey(done.slot, done.old_first));
            BankIo.finished_targets.erase(FinishedLinkKey(done.slot, done.new_first));
        }
    }
    BankIo.moving_links = true;
    const std::uint8_t status = CommandStatus;
    const std::uint8_t write_slot = BankIo.write_slot;
    CommandStatus = 1;
    bool failed = false;
    for (std::size_t i = 0; i < finished.size(); ++i) {
        const int bank_slot = finished[i].slot;
        if (bank_slot == 0) continue;  // moved with an earlier one of its bank
        bank_type* bank = failed ? nullptr : IndexBank(bank_slot);
        // The new records are on disk before the index points at them; so are the links
        // that the last sync of the bank followed, whose old blocks may be taken again now.
        // A journaled bank's links reach the file only at a checkpoint, which syncs the
        // records first and gives the old blocks back itself.
        const bool journaled = bank != nullptr && JournalActive(bank->journal);
        if (bank != nullptr && !journaled && !bank->handle.SyncData()) {
            ReportWriteError(bank_slot);
            bank = nullptr;
        }
        if (bank == nullptr) {
            failed = true;
            ForgetPoolCopiesOf(bank_slot, finished[i].new_first);
            continue;
        }
        // Beyond what the free-block stack holds they are taken again all the same.
        for (std::int32_t released : bank->released) {
            if (bank->free_top < FreeStackSize) {
                FreeBlock(released);
            } else {
                bank->spare_blocks.push_back(released);
            }
        }
        bank->released.clear();
        SpareBlocksSynced(*bank);
        // Links that share an index node (a command's series of one version, most often) are
        // set in one write of it. A rewrite's old blocks are given up only once the node that
        // holds its new link is written; when a write fails, the rewrites whose links it held
        // fail with it, as each would have alone.
        const auto settle = [&](pending_rewrite& done) {
            if (failed) {
                ForgetPoolCopiesOf(bank_slot, done.new_first);
            } else if (journaled) {
                for (std::int32_t block : done.old_blocks)
                    NoteJournalFree(bank->journal, block);
            } else {
                bank->released.insert(bank->released.end(), done.old_blocks.begin(),
                                      done.old_blocks.end());
            }
        };
        std::vector<std::size_t>& held = BankIo.moving_held;
        held.clear();
        std::int32_t held_block = 0;
        index_node& held_node = MovingHeldNode;
        BankKey last_version{};
        std::int32_t last_root = 0;
        const auto write_held = [&] {
            if (held.empty()) return;
            if (!failed) {
                WriteIndexNode(held_block, held_node);
                if (CommandStatus == 0) failed = true;
            }
            for (const std::size_t k : held)
                settle(finished[k]);
            held.clear();
        };
        // A link's node is read straight into the held node when none is held: most
        // commands set one link, and the node is not copied then.
        index_node& other_node = MovingOtherNode;
        for (std::size_t j = i; j < finished.size(); ++j) {
            pending_rewrite& done = finished[j];
            if (done.slot != bank_slot) continue;
            const bool holding = !held.empty();
            index_node& node = holding ? other_node : held_node;
            index_path path;
            if (!failed && !KeptLinkSpot(done, node, path) &&
                !FindIndexLink(bank_slot, done.version, done.key, node, path, &last_version,
                               &last_root)) {
                // The links found before are set as they would have been.
                const std::uint8_t cause = CommandStatus;
                CommandStatus = 1;
                write_held();
                CommandStatus = cause;
                failed = true;
            }
            if (failed) {
                settle(done);
            } else {
                if (holding && path.block != held_block) {
                    write_held();
                    held_node = other_node;
                }
                if (held.empty()) held_block = path.block;
                held_node.data[path.position - 1] = done.new_first;
                held.push_back(j);
            }
            if (CommandStatus == 0) failed = true;
            if (j > i) done.slot = 0;
        }
        write_held();
        if (BankIo.chain_slot == bank_slot) DropChainList();
    }
    for (pending_rewrite& done : finished) {
        if (SpareChainLists.size() >= SpareChainListLimit) break;
        if (done.old_blocks.capacity() > 0) SpareChainLists.push_back(std::move(done.old_blocks));
    }
    finished.clear();
    BankIo.write_slot = write_slot;
    if (status == 0) CommandStatus = 0;
    BankIo.moving_links = false;
}

void CopyChain(int source_slot, int target_slot, std::int32_t first, std::int32_t& new_first) {
    new_first = 0;
    if (IndexBank(target_slot) == nullptr) return;
    data_block buffer;
    bool error = false;
    ReadDataBlock(source_slot, first, buffer, true, error);
    if (error) return;
    const std::int32_t stamp = buffer.stamp;
    if (stamp <= 0) {
        ReportDamagedBank(source_slot);
        return;
    }
    std::int32_t start = AllocateBlock();
    std::int32_t at = start;
    int blocks = 1;
    while (CommandStatus != 0) {
        const std::int32_t old_next = buffer.link;
        std::int32_t next = 0;
        if (old_next > 0) {
            if (++blocks > MaxChainBlocks) {
                ReportDamagedBank(source_slot);
                return;
            }
            next = AllocateBlock();
            if (CommandStatus == 0) return;
        }
        data_block out = buffer;
        out.link = next;
        WriteDataBlock(target_slot, at, out, true, error);
        if (error) return;
        if (old_next == 0) {
            new_first = start;
            return;
        }
        ReadDataBlock(source_slot, old_next, buffer, true, error);
        if (error) return;
        if (buffer.stamp != stamp) {
            ReportDamagedBank(source_slot);
            return;
        }
        at = next;
    }
}

void FreeChain(int slot, std::int32_t first) {
    if (IndexBank(slot) == nullptr) return;
    std::vector<std::int32_t> blocks;
    if (!CollectChain(slot, first, blocks)) return;
    // A chain list read earlier may hold these blocks: it must not be reused over them.
    if (BankIo.chain_slot == slot) DropChainList();
    for (std::int32_t block : blocks)
        FreeBlock(block);
}

}  // namespace quorin
