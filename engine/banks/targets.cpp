// Object directory. The command's object list is sorted by version and then by object, so
// one descent of each bank's index trees resolves every target, reading every index node
// once per bank.
#include "banks/targets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "banks/index.h"
#include "banks/key_order.h"
#include "banks/missed_descent.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

int RankOf(std::uint8_t slot) {
    return slot < BankTable.rank.size() ? BankTable.rank[slot] : 0;
}

bool BankProtected(int slot) {
    const bank_type* bank = BankAt(slot);
    return bank != nullptr && bank->is_protected;
}

std::uint8_t PrimaryBank() {
    return BankTable.order[1];
}

Name16 BankName(int slot) {
    const bank_type* bank = BankAt(slot);
    return bank != nullptr ? bank->bank_name : BlankName16;
}

bool Matches(const target_node& node, int slot, bool listed) {
    return node.bank_slot == slot || (node.bank_slot == 0 && listed);
}

bool Pending(const target_node& node, int slot, bool listed) {
    return Matches(node, slot, listed) && node.found == 0 && node.record != 0;
}

// One descent of an index tree (LocateTargetsInIndex) walks runs of the sorted list: the list
// from first up to end goes down to block, met at level.
struct index_run {
    std::int32_t block;
    target_node* first;
    target_node* end;
    int level;
};

// Nodes met more often than this in one descent have their levels kept in a hash map; fewer
// (a command naming a few objects meets one node a level) are looked through.
constexpr std::size_t LevelScanNodes = 64;

// What one descent keeps while it runs: the level at which each node was first met, the runs
// still to walk and those found below the node at hand. One set for each depth of nested
// descents (a version's objects are located inside the descent of the version index), kept
// from command to command so that locating a few objects allocates nothing.
struct descent_scratch {
    std::vector<std::pair<std::int32_t, int>> levels;
    std::unordered_map<std::int32_t, int> level_map;
    std::vector<index_run> work;
    std::vector<index_run> children;

    void Start(std::int32_t root) {
        levels.clear();
        if (!level_map.empty()) level_map.clear();
        levels.emplace_back(root, 0);
        work.clear();
        children.clear();
    }

    // Notes block as met at level; false when it was met before at another level.
    bool Meet(std::int32_t block, int level) {
        if (level_map.empty()) {
            for (const auto& [known, at] : levels)
                if (known == block) return at == level;
            if (levels.size() < LevelScanNodes) {
                levels.emplace_back(block, level);
                return true;
            }
            level_map.insert(levels.begin(), levels.end());
        }
        const auto [known, fresh] = level_map.emplace(block, level);
        return fresh || known->second == level;
    }
};

// The nodes one search down an index tree has read: a search reads one node a level, so
// they are looked through while few and hashed only in a damaged index's long chain.
class searched_nodes {
  public:
    // False when block was read before: the index leads round in a cycle. The few are
    // looked through here, so that the descent's step takes no call.
    bool Note(std::int32_t block) {
        if (count_ < few_.size()) {
            for (std::size_t k = 0; k < count_; ++k)
                if (few_[k] == block) return false;
            few_[count_++] = block;
            return true;
        }
        return NoteMore(block);
    }

  private:
    bool NoteMore(std::int32_t block) {
        if (more_.empty()) {
            if (std::find(few_.begin(), few_.end(), block) != few_.end()) return false;
            more_.insert(few_.begin(), few_.end());
        }
        return more_.insert(block).second;
    }

    std::array<std::int32_t, 16> few_{};
    std::size_t count_ = 0;
    std::unordered_set<std::int32_t> more_;
};

// The scratch of the descent at the depth where it is taken, for as long as it runs.
class DescentLease {
  public:
    DescentLease() {
        if (depth_ == pool_.size()) pool_.push_back(std::make_unique<descent_scratch>());
        scratch_ = pool_[depth_++].get();
    }
    ~DescentLease() { --depth_; }
    DescentLease(const DescentLease&) = delete;
    DescentLease& operator=(const DescentLease&) = delete;
    descent_scratch& operator*() const { return *scratch_; }

  private:
    static inline std::vector<std::unique_ptr<descent_scratch>> pool_;
    static inline std::size_t depth_ = 0;
    descent_scratch* scratch_ = nullptr;
};

// Whether the descents in slot keep their path for an insert: the bank can be written.
bool KeepsMissedDescent(int slot) {
    const bank_type* bank = BankAt(slot);
    return bank != nullptr && !bank->external && !bank->is_protected;
}

// After the object index root of version (found in the version index under index_root, at
// level depth, 1 the root) was looked through: a key found missing there just now keeps the
// version that leads to it, so that the insert that follows need not look the version up
// again. Not past the depth at which the insert's own descent would mark the bank for checking.
void NoteMissedVersion(int slot, const BankKey& version, std::int32_t root, std::int32_t index_root,
                       int depth) {
    missed_descent& kept = LastMissedDescent;
    if (kept.slot != slot || kept.root != root || kept.index_changes != IndexChanges ||
        kept.command_stamp != SeriesPool.use_stamp || depth > DeepIndexLevels)
        return;
    kept.has_version = true;
    kept.version = version;
    kept.version_index_root = index_root;
}

// Where the descent for key under root may start instead of the root: the node the last new
// key went into, when key sorts after that one and before the limit of its node's subtree
// (missed_descent.h). levels comes back as the nodes above it, which the new descent's path
// takes from the insert's; the root and levels 0 otherwise.
std::int32_t StartOfDescent(const key_halves& key, std::int32_t root, int slot, int& levels,
                            bool& limited, BankKey& limit) {
    const inserted_descent& inserted = LastInsertedDescent;
    levels = 0;
    limited = false;
    if (inserted.slot != slot || inserted.root != root || CompareKeys(key, inserted.key) <= 0 ||
        (inserted.limited && CompareKeys(key, inserted.limit) >= 0))
        return root;
    levels = inserted.levels;
    limited = inserted.limited;
    limit = inserted.limit;
    std::copy_n(inserted.path.begin(), levels, LastMissedDescent.path.begin());
    // The nodes above need no note: unchanged, a cycle through one of them leads back down
    // the same turns to the start, which is noted.
    return inserted.block;
}

// The object-index root of version under root in the bank of slot, when the last lookup of
// it there found it and none of the nodes it read changed since (LastFoundVersion); 0
// otherwise. A node made to show finished rewrites' links is no node as cached: such a
// lookup neither keeps nor takes an answer.
std::int32_t KeptVersionData(const BankKey& version, std::int32_t root, int slot) {
    const found_version& kept = LastFoundVersion;
    if (kept.slot != slot || kept.root != root || !SameKey(kept.key, version) ||
        !BankIo.finished_rewrites.empty())
        return 0;
    return kept.data;
}

// Keeps where the lookup of version found it: under root, in block below the levels nodes of
// LastMissedDescent's path, with data its object-index root.
void KeepFoundVersion(const BankKey& version, std::int32_t root, int slot, int levels,
                      std::int32_t block, std::int32_t data) {
    found_version& kept = LastFoundVersion;
    kept.slot = 0;
    if (levels > MissedDescentLevels || !BankIo.finished_rewrites.empty()) return;
    kept.root = root;
    kept.key = version;
    kept.data = data;
    kept.levels = levels;
    for (int k = 0; k < levels; ++k)
        kept.blocks[static_cast<std::size_t>(k)] =
            LastMissedDescent.path[static_cast<std::size_t>(k)].block;
    kept.blocks[static_cast<std::size_t>(levels)] = block;
    const auto used = kept.blocks.begin() + levels + 1;
    kept.low = *std::min_element(kept.blocks.begin(), used);
    kept.high = *std::max_element(kept.blocks.begin(), used);
    kept.slot = static_cast<std::uint8_t>(slot);
}

// Keeps where an object's link was found: a rewrite of its record sets the link there.
void NoteLinkSpot(target_node& target, int slot, std::int32_t block, int position) {
    target.link_block = block;
    target.link_position = static_cast<std::uint8_t>(position);
    target.link_slot = static_cast<std::uint8_t>(slot);
    target.link_reshapes = static_cast<std::uint32_t>(IndexReshapes);
}

// Where a step of DescendToTarget reads a node the cache does not hold. Kept, not made anew
// by each descent (every new object's lookup makes one): a step is done with the node before
// the next step or a nested descent reads another into it.
index_node DescentScratchNode;

// The descent of LocateOneTarget, one node a level; keep: the bank keeps its descents.
// A block met twice on the one path is a cycle of a damaged index. In a bank that can be
// written, a key found missing leaves its path for the insert (missed_descent.h), and a key
// after the last one entered may start below the root (StartOfDescent).
void DescendToTarget(target_node& target, std::int32_t root, int slot, bool listed, bool keep) {
    searched_nodes seen;
    index_node& scratch = DescentScratchNode;
    missed_descent& kept = LastMissedDescent;
    const key_halves sought = HalvesOf(target.key);
    int levels = 0;
    // The first key after the subtree of the node at hand, from the nodes above it.
    bool limited = false;
    BankKey limit{};
    const std::int32_t start =
        keep ? StartOfDescent(sought, root, slot, levels, limited, limit) : root;
    seen.Note(start);
    for (std::int32_t block = start;;) {
        const index_node& node = *LookAtIndexNode(block, slot, scratch);
        if (CommandStatus == 0) return;
        int i = 0;
        while (i < node.count - 1 && CompareKeys(sought, node.keys[i]) > 0)
            ++i;
        const int order = CompareKeys(sought, node.keys[i]);
        if (order == 0) {
            target.record = node.data[i];
            // A dead key holds no object.
            if (node.data[i] <= 0) return;
            target.found = 1;
            if (target.type == ObjectTypeVersion) {
                const std::int32_t data = node.data[i];
                if (keep) KeepFoundVersion(target.key, root, slot, levels, block, data);
                LocateTargetsInIndex(target.child, data, slot, listed);
                if (keep && CommandStatus != 0)
                    NoteMissedVersion(slot, target.key, data, root, levels + 1);
            } else {
                target.bank_slot = static_cast<std::uint8_t>(slot);
                NoteLinkSpot(target, slot, block, i);
            }
            return;
        }
        const bool before = order < 0;
        if (keep && levels < MissedDescentLevels)
            kept.path[static_cast<std::size_t>(levels)] = {
                block, static_cast<std::int8_t>(i), !before, static_cast<std::int8_t>(node.count)};
        ++levels;
        const std::int32_t child = before ? node.child[i] : node.child[node.count];
        target.record = child;
        if (child <= 0) {
            if (keep && levels <= MissedDescentLevels) {
                kept.slot = static_cast<std::uint8_t>(slot);
                kept.root = root;
                kept.key = target.key;
                kept.command_stamp = SeriesPool.use_stamp;
                kept.index_changes = IndexChanges;
                kept.levels = levels;
                kept.has_version = false;
                kept.limited = limited;
                if (limited) kept.limit = limit;
                kept.last_limited = before;
                if (before) kept.last_limit = node.keys[i];
            }
            return;
        }
        if (!seen.Note(child)) {
            ReportDamagedBank(slot);
            return;
        }
        // A child left of a key lies before it: the deepest such key bounds the subtree.
        if (before) {
            limited = true;
            limit = node.keys[i];
        }
        block = child;
    }
}

// LocateTargetsInIndex for a list of one target that the descent still looks for (a command
// naming one object): the same answer without the runs and their scratch. A version found
// by the last lookup, through nodes unchanged since, takes that answer (LastFoundVersion).
void LocateOneTarget(target_node& target, std::int32_t root, int slot, bool listed) {
    const bool keep = KeepsMissedDescent(slot);
    // Whatever the descent finds, the path kept before is overwritten.
    if (keep) LastMissedDescent.slot = 0;
    if (keep && target.type == ObjectTypeVersion) {
        if (const std::int32_t data = KeptVersionData(target.key, root, slot); data > 0) {
            // Taken before the objects are located: a version nested under this one keeps its own.
            const int depth = LastFoundVersion.levels + 1;
            target.record = data;
            target.found = 1;
            LocateTargetsInIndex(target.child, data, slot, listed);
            if (CommandStatus != 0) NoteMissedVersion(slot, target.key, data, root, depth);
            return;
        }
    }
    DescendToTarget(target, root, slot, listed, keep);
}

database_lookup_port DatabaseLookup;

void LocateDatabaseTargets(int slot, bool listed) {
    if (DatabaseLookup.locate) DatabaseLookup.locate(slot, listed);
}

bool FindExternalObjectKey(const BankKey& version_key, const BankKey& key, int slot,
                           std::int32_t& index) {
    index = 0;
    if (!DatabaseLookup.find) return false;
    auto name_of = [](const BankKey& k) {
        Name16 name = BlankName16;
        std::copy(k.begin(), k.end() - 1, name.begin());
        return name;
    };
    return DatabaseLookup.find(name_of(key), name_of(version_key), slot, index, KeyTypeByte(key));
}

}  // namespace

void SetDatabaseLookup(database_lookup_port port) {
    DatabaseLookup = std::move(port);
}

void InitTargetMemory() {
    TargetMemory = target_memory_type{};
    InstallObjectSearch();
    InitIndexMaintenance();
}

void InstallObjectSearch() {
    object_search_port port;
    port.find_bank_slot = FindBankSlot;
    port.bank_protected = BankProtected;
    port.primary_bank = PrimaryBank;
    port.search_rank = RankOf;
    port.bank_name = BankName;
    port.lookup_object = LookupObject;
    port.locate_all_targets = LocateAllTargets;
    SetObjectSearch(port);
}

bool InSearchList(int slot) {
    const bank_type* bank = BankAt(slot);
    return bank != nullptr && RankOf(static_cast<std::uint8_t>(slot)) > 0 && bank->AUTO;
}

namespace {

// Whether two bank names agree in their first 15 characters as written. Read as two words,
// the second overlapping the first by a byte, so that the 16th byte is never looked at: every
// message text asks for the SUPPORT bank's slot.
bool SameNameAsWritten(const Name16& a, const Name16& b) {
    static_assert(BankKeySize - 1 == 15);
    std::uint64_t a0 = 0;
    std::uint64_t a1 = 0;
    std::uint64_t b0 = 0;
    std::uint64_t b1 = 0;
    std::memcpy(&a0, a.data(), 8);
    std::memcpy(&a1, a.data() + 7, 8);
    std::memcpy(&b0, b.data(), 8);
    std::memcpy(&b1, b.data() + 7, 8);
    return a0 == b0 && a1 == b1;
}

}  // namespace

int FindBankSlot(const Name16& bank) {
    if (IsBlankTargetName(bank)) return 0;
    for (int slot = 1; slot <= MaxOpenBanks; ++slot) {
        const bank_type* open = BankAt(slot);
        if (open == nullptr) continue;
        // Names given as the bank holds them (the usual case) need no case folding.
        if (SameNameAsWritten(bank, open->bank_name)) return slot;
        bool same = true;
        for (int i = 0; i < BankKeySize - 1 && same; ++i)
            same = UpperCase(open->bank_name[i]) == UpperCase(bank[i]);
        if (same) return slot;
    }
    return 0;
}

namespace {

// Whether a descent of the bank in slot could resolve anything: an object still unfound that
// the bank may hold. A version with no objects is what is looked for itself (its flags are
// the answer), and a version nested under another is left to the descent; either counts.
bool AnyPendingIn(int slot, bool listed) {
    for (const target_node* v = TargetMemory.root; v != nullptr; v = v->next) {
        if (v->child == nullptr) return true;
        for (const target_node* t = v->child; t != nullptr; t = t->next)
            if (t->type == ObjectTypeVersion || (Matches(*t, slot, listed) && t->found == 0))
                return true;
    }
    return false;
}

}  // namespace

void LocateAllTargets() {
    if (CommandStatus == 0) return;
    for (int position = 1; position <= BankTable.count; ++position) {
        const int slot = BankTable.order[static_cast<std::size_t>(position)];
        const bank_type* bank = BankAt(slot);
        if (bank == nullptr) continue;
        const bool listed = InSearchList(slot);
        if (!(listed && TargetMemory.has_targets[0]) && !TargetMemory.has_targets[slot]) continue;
        // A native bank is not read once every object it could hold was found earlier in the
        // search order (a command storing one series found in the first bank, say).
        if (!bank->external && !AnyPendingIn(slot, listed)) continue;
        // Each bank gets a fresh pass over the versions; objects found earlier stay found.
        for (target_node* v = TargetMemory.root; v != nullptr; v = v->next)
            v->found = 0;
        if (bank->external) {
            LocateDatabaseTargets(slot, listed);
        } else if (bank->index_root > 0) {
            LocateTargetsInIndex(TargetMemory.root, bank->index_root, slot, listed);
        }
        if (CommandStatus == 0) return;
    }

    if (ReportMissingTargets()) ReportCommandError(BlankKey8);
}

namespace {

// The one object under a version target, when it is one and no version itself.
target_node* LoneObject(const target_node& version) {
    target_node* child = version.child;
    if (child == nullptr || child->next != nullptr || child->type == ObjectTypeVersion)
        return nullptr;
    return child;
}

// An object looked for in the same index as another of its key, which LocateOneTarget just
// answered there, takes that answer: the descent would walk the same nodes to the same end.
void TakeAnswerOf(target_node& object, const target_node& answered, int slot) {
    object.record = answered.record;
    if (answered.found != 0) {
        object.found = 1;
        object.bank_slot = static_cast<std::uint8_t>(slot);
        object.link_block = answered.link_block;
        object.link_position = answered.link_position;
        object.link_slot = answered.link_slot;
        object.link_reshapes = answered.link_reshapes;
    }
}

}  // namespace

void LocateTargetsInIndex(target_node* list, std::int32_t root, int slot, bool listed) {
    if (CommandStatus == 0 || root <= 0) return;
    for (target_node* n = list; n != nullptr; n = n->next)
        if (Matches(*n, slot, listed) && n->found == 0) n->record = root;
    if (list != nullptr && list->next == nullptr) {
        if (Pending(*list, slot, listed)) LocateOneTarget(*list, root, slot, listed);
        return;
    }
    // A node met again at another level shows a cycle in a damaged index.
    // The sorted list is cut into runs that go down to the same child, so each run is walked
    // once per level: a command naming many objects costs a pass per level, not a pass over
    // the whole list per index node.
    const DescentLease lease;
    descent_scratch& scratch = *lease;
    scratch.Start(root);
    std::vector<index_run>& work = scratch.work;
    std::vector<index_run>& children = scratch.children;
    work.push_back({root, list, nullptr, 0});
    index_node node;
    // A command that stores an object names it twice, for writing in this bank and for
    // reading in any bank: two targets of one version, each with that one object. The
    // second takes the answer the first found in the version's index.
    const target_node* answered = nullptr;
    std::int32_t answered_root = 0;
    while (!work.empty()) {
        const index_run at = work.back();
        work.pop_back();
        target_node* first = at.first;
        while (first != at.end && (!Pending(*first, slot, listed) || first->record != at.block))
            first = first->next;
        if (first == at.end) continue;
        ReadIndexNode(at.block, slot, node);
        if (CommandStatus == 0) return;
        children.clear();
        int i = 0;
        for (target_node* n = first; n != at.end; n = n->next) {
            if (!Pending(*n, slot, listed) || n->record != at.block) continue;
            while (i < node.count - 1 && KeyBefore(node.keys[i], n->key))
                ++i;
            if (SameKey(n->key, node.keys[i])) {
                n->record = node.data[i];
                // A dead key holds no object.
                if (node.data[i] <= 0) continue;
                n->found = 1;
                if (n->type == ObjectTypeVersion) {
                    target_node* lone = LoneObject(*n);
                    const bool looked_for =
                        lone != nullptr && Matches(*lone, slot, listed) && lone->found == 0;
                    if (looked_for && answered != nullptr && answered_root == node.data[i] &&
                        SameKey(answered->key, lone->key)) {
                        TakeAnswerOf(*lone, *answered, slot);
                        continue;
                    }
                    LocateTargetsInIndex(n->child, node.data[i], slot, listed);
                    if (CommandStatus == 0) return;
                    if (KeepsMissedDescent(slot))
                        NoteMissedVersion(slot, n->key, node.data[i], root, at.level + 1);
                    if (looked_for) {
                        answered = lone;
                        answered_root = node.data[i];
                    }
                } else {
                    n->bank_slot = static_cast<std::uint8_t>(slot);
                    NoteLinkSpot(*n, slot, at.block, i);
                }
                continue;
            }
            const std::int32_t child =
                KeyBefore(n->key, node.keys[i]) ? node.child[i] : node.child[node.count];
            n->record = child;
            if (child <= 0) continue;
            if (!children.empty() && children.back().block == child) continue;
            if (!scratch.Meet(child, at.level + 1)) {
                ReportDamagedBank(slot);
                return;
            }
            if (!children.empty()) children.back().end = n;
            children.push_back({child, n, at.end, at.level + 1});
        }
        // Taken from the back: the children are read in key order.
        work.insert(work.end(), children.rbegin(), children.rend());
    }
}

void LocateTarget(target_node& node) {
    if (CommandStatus == 0) return;
    Name16 bank = BlankName16;
    if (const bank_type* bound = BankAt(node.bank_slot)) bank = bound->bank_name;
    const Name16 version = node.version != nullptr ? TargetKeyName(node.version->key) : BlankName16;
    std::int32_t first = 0;
    std::int32_t version_root = 0;
    int slot = 0;
    if (!FindObjectInBanks(bank, TargetKeyName(node.key), version, first, slot, node.type,
                           &version_root)) {
        node.found = 0;
        node.record = 0;
        return;
    }
    node.bank_slot = static_cast<std::uint8_t>(slot);
    node.found = 1;
    node.record = first;
    const bank_type* found_in = BankAt(slot);
    if (node.version != nullptr && node.version->record == 0 && found_in != nullptr &&
        !found_in->external)
        node.version->record = version_root;
}

void CrossLinkTargets() {
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next) {
        if (v->bank_slot != 0) continue;
        for (target_node* w = v->next; w != nullptr && w->key == v->key; w = w->next) {
            if (w->bank_slot == 0 || !InSearchList(w->bank_slot)) continue;
            target_node* a = v->child;
            target_node* b = w->child;
            while (a != nullptr && b != nullptr) {
                if (a->key < b->key) {
                    a = a->next;
                } else if (b->key < a->key) {
                    b = b->next;
                } else {
                    if (a->bank_slot == b->bank_slot) a->child = b;
                    a = a->next;
                    b = b->next;
                }
            }
        }
    }
}

std::int32_t SearchIndexTree(int slot, const BankKey& key, std::int32_t root, index_node& node,
                             index_path& path) {
    path = index_path{};
    if (CommandStatus == 0) return 0;
    searched_nodes seen;
    std::int32_t parent = 0;
    int parent_child = 0;
    for (std::int32_t link = root; link > 0;) {
        if (!seen.Note(link)) {
            ReportDamagedBank(slot);
            return 0;
        }
        ReadIndexNode(link, slot, node);
        if (CommandStatus == 0) return 0;
        int i = 0;
        while (i < node.count - 1 && KeyBefore(node.keys[i], key))
            ++i;
        path.previous_block = parent;
        path.previous_position = parent_child;
        path.block = link;
        path.position = i + 1;
        if (SameKey(node.keys[i], key)) {
            path.data = std::max(node.data[i], 0);
            return path.data;
        }
        parent = link;
        parent_child = KeyBefore(key, node.keys[i]) ? i : node.count;
        link = node.child[parent_child];
    }
    return 0;
}

bool FindObjectInBanks(Name16& bank, const Name16& name, const Name16& version,
                       std::int32_t& first_block, int& slot, std::uint8_t type,
                       std::int32_t* version_root) {
    first_block = 0;
    slot = 0;
    if (version_root != nullptr) *version_root = 0;
    if (CommandStatus == 0) return false;
    const BankKey version_key =
        MakeTargetKey(TargetVersionOrDefault(version, type), ObjectTypeVersion);
    const BankKey key = MakeTargetKey(name, type);
    const int named = FindBankSlot(bank);
    if (named == 0 && !IsBlankTargetName(bank)) return false;
    for (int position = 1; position <= BankTable.count; ++position) {
        const int s = BankTable.order[static_cast<std::size_t>(position)];
        const bank_type* open = BankAt(s);
        if (open == nullptr || (named != 0 ? s != named : !InSearchList(s))) continue;
        std::int32_t data = 0;
        std::int32_t root = 0;
        if (open->external) {
            if (!FindExternalObjectKey(version_key, key, s, data)) continue;
        } else {
            index_node node;
            index_path path;
            root = SearchIndexTree(s, version_key, open->index_root, node, path);
            if (root > 0) data = SearchIndexTree(s, key, root, node, path);
            if (CommandStatus == 0) return false;
            if (data <= 0) continue;
        }
        first_block = data;
        slot = s;
        bank = open->bank_name;
        if (version_root != nullptr) *version_root = root;
        return true;
    }
    return false;
}

bool LookupObject(const Name16& bank, const Name16& name, const Name16& version, target_node*& node,
                  std::uint8_t type) {
    node = nullptr;
    if (CommandStatus == 0) return false;
    // A lookup reports nothing: a bank that is not open simply holds nothing.
    if (!IsBlankTargetName(bank) && FindBankSlot(bank) == 0) return false;
    target_save save;
    SaveTargetList(save);
    AddTarget(bank, name, version, node, true, false, type);
    if (node != nullptr) LocateTarget(*node);
    RestoreTargetList(save);
    return node != nullptr && node->found != 0;
}

bool ReadMessageObjectText(const target_node& node, char (&text)[80]) {
    std::fill(std::begin(text), std::end(text), '\0');
    if (CommandStatus == 0 || node.found == 0) return false;
    if (node.type != TypeError && node.type != TypeMsg) return false;
    const bank_type* bank = BankAt(node.bank_slot);
    if (bank == nullptr || bank->external) return false;
    RecordStreamKeeper keep;
    // The text is the object's label; the body holds only the name of further help.
    std::string label;
    OpenObjectLabel(node, label);
    if (CommandStatus == 0) return false;
    std::copy_n(label.begin(), std::min<std::size_t>(label.size(), 80), std::begin(text));
    return true;
}

bool ReadSyntaxObject(std::int32_t block, std::uint8_t slot,
                      std::vector<syntax_option_record>& records) {
    records.clear();
    if (CommandStatus == 0) return false;
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->external || block < 1) return false;
    RecordStreamKeeper keep;
    // The caller knows the block, not the key: the record's own key is checked for its type,
    // then the record is opened like any other.
    StartReadChain(block, slot);
    ReadRecordVersion();
    const BankKey key = ReadRecordBankKey();
    if (CommandStatus == 0) return false;
    if (KeyTypeByte(key) != TypeSyntax) {
        ReportDamagedBank(slot);
        return false;
    }
    OpenObjectAt(key, block, slot);
    const int version = BankIo.read_header.format_version;
    const std::int32_t count =
        version > 3 ? static_cast<std::uint16_t>(ReadRecordShort()) : ReadRecordByte();
    for (std::int32_t n = 0; n < count && CommandStatus != 0; ++n) {
        syntax_option_record record;
        record.key = ReadRecordKey();
        record.word = ReadRecordName();
        record.minimum_length = ReadRecordByte();
        record.help = ReadRecordString();
        record.prompt_level = ReadRecordByte();
        if (CommandStatus != 0) records.push_back(std::move(record));
    }
    if (CommandStatus == 0) {
        records.clear();
        return false;
    }
    return true;
}

}  // namespace quorin
