// The series pool: slot allocation, the use stamp that keeps a command's records alive, the
// version-name table, and widening the pool copy of a series target. The records are heap
// blocks (pool 3) owned by the pool: a slot's record is freed only through this unit or when
// the heap is released whole (EmptySeriesPool).
#include "kernel/series_pool.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>

#include "kernel/engine_base.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/node_reuse.h"
#include "kernel/object_lists.h"
#include "kernel/session.h"

namespace quorin {

series_pool_type SeriesPool;

namespace {

constexpr pool_key BlankKey = BlankPoolKey;

bool ValidSlot(int slot) {
    return slot >= 1 && slot <= SeriesPool.slot_limit;
}

// The tables by slot number grow with the slots a session uses rather than being made for
// the whole limit at start: a table that must hold `index` doubles, up to the limit.
std::size_t WidenedSize(std::size_t index, std::size_t size) {
    const std::size_t limit = static_cast<std::size_t>(SeriesPool.slot_limit) + 1;
    return std::max(index + 1, std::min(limit, std::max<std::size_t>(64, 2 * size)));
}

// Makes room in the slot table for `slot`, whose record is about to be set or read; a slot
// past the end of the table is empty, which is why reads go through SeriesRecord.
void MakeSlotRoom(int slot) {
    std::vector<series_type*>& slots = SeriesPool.slots;
    const auto index = static_cast<std::size_t>(slot);
    if (index >= slots.size()) slots.resize(WidenedSize(index, slots.size()), nullptr);
}

// The version table's key of a name: its first 15 characters and the VERSION type byte.
Name16 VersionKey(const Name16& version) {
    Name16 key = version;
    key[15] = static_cast<char>(TypeToKeyByte[ObjectTypeVersion]);
    return key;
}

// The table number of a version name already entered, or 0.
std::int32_t FindVersion(const Name16& version) {
    // Compared as two words: every load of a command looks its versions up here.
    static_assert(sizeof(Name16) == 16);
    const Name16 key = VersionKey(version);
    std::uint64_t want[2];
    std::memcpy(want, key.data(), sizeof want);
    for (std::int32_t i = 0; i < SeriesPool.version_names; ++i) {
        std::uint64_t name[2];
        std::memcpy(name, SeriesPool.version_table[static_cast<std::size_t>(i)].data(),
                    sizeof name);
        if (name[0] == want[0] && name[1] == want[1]) return i + 1;
    }
    return 0;
}

Name16 KeyName(const std::array<std::uint8_t, 16>& key) {
    Name16 name = BlankName16;
    // One copy of the 15 name bytes: every series a command stores asks for its version's.
    static_assert(sizeof key == sizeof name);
    std::memcpy(name.data(), key.data(), name.size() - 1);
    return name;
}

// The version a target names, its session default when the target has no version node.
Name16 TargetVersion(const target_node& target) {
    if (target.version == nullptr) return DefaultVersion(ObjectTypeSeries);
    return KeyName(target.version->key);
}

// Whether the target's bank leads the search order while WORK takes part in the search.
// The open-bank table does not publish its search order yet, so only a reference that
// named no bank is first in search for now.
bool BankLeadsSearch(std::uint8_t bank_slot) {
    (void)bank_slot;
    return false;
}

// Passes 1 to 4 of the slot search by reading every slot; 0 when every slot is held by the
// current command, -1 when the count of slots in use is to grow.
int ChooseSlotByScan() {
    std::vector<series_type*>& slots = SeriesPool.slots;
    const std::int32_t count = SeriesPool.slots_in_use;
    for (int s = 1; s <= count; ++s)
        if (slots[static_cast<std::size_t>(s)] == nullptr) return s;

    // Every slot 1..count holds a record from here on. Pass 2 recycles a slot left unused
    // for more than the grace period, each candidate having to be that much older again.
    int candidate = 0;
    std::int64_t threshold = SeriesPool.use_stamp;
    for (int s = 1; s <= count; ++s) {
        std::int32_t stamp = slots[static_cast<std::size_t>(s)]->use_stamp;
        if (std::int64_t{stamp} + SeriesGraceCommands < threshold) {
            candidate = s;
            threshold = stamp;
            if (stamp == 0) break;
        }
    }
    if (candidate != 0) return candidate;

    if (count < SeriesPool.slot_limit) return -1;

    // Least recently used; a record stamped by the current command is never taken.
    threshold = SeriesPool.use_stamp;
    for (int s = 1; s <= count; ++s) {
        std::int32_t stamp = slots[static_cast<std::size_t>(s)]->use_stamp;
        if (stamp < threshold) {
            candidate = s;
            threshold = stamp;
            if (stamp == 0) break;
        }
    }
    return candidate;
}

// ---- The slot indexes ------------------------------------------------------------------
//
// A load looks for pool copies by key and version, and a new record needs a free or old
// slot; reading all 25,000 slots for each made the pool, not the bank, the cost of a read.
// The indexes below answer both in about constant time. Every slot is registered when it
// gets a record and dropped when it loses it, and every write of a key, version or stamp
// reaches NoteSeriesField through the watched fields, so the indexes hold exactly what the
// slots hold; debug builds check each answer against a read of every slot.

struct index_key {
    pool_key key{};
    std::int32_t version = 0;
    bool operator==(const index_key&) const = default;
};

struct index_key_hash {
    std::size_t operator()(const index_key& k) const {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, k.key.data(), 8);
        std::memcpy(&b, k.key.data() + 8, 8);
        std::uint64_t h = a * 0x9E3779B97F4A7C15ULL;
        h ^= (b + static_cast<std::uint32_t>(k.version)) * 0xC2B2AE3D27D4EB4FULL;
        h ^= h >> 29;
        return static_cast<std::size_t>(h * 0x165667B19E3779F9ULL);
    }
};

// What the indexes took from a slot's record when it last changed.
struct slot_entry {
    const series_type* record = nullptr;  // nullptr: the slot is empty
    pool_key key{};
    std::int32_t version = 0;
    bool keyed = false;   // entered in by_key
    bool parked = false;  // given back with its key still entered (pool_indexes::parked)
    // Holding a record of no indexed key while its key and version stay entered from the
    // record parked before it: found by no search, they come back as they are should the
    // record be given that key and version (see TakeOverParkedSlot).
    bool dormant = false;
    int next = 0;  // the next lower slot of the same key and version
};

// The stamps of slots 1..slot_limit, an empty slot as EmptyMark, in a tree of minima so
// that the first slot of a range below a bound is found in logarithmic time. The tree covers
// the slots below its capacity and doubles when a slot above it is set; every slot above
// the capacity is empty, so a session that uses a few hundred slots never builds (nor
// touches the memory of) a tree for all of them.
constexpr std::int64_t EmptyMark = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t NoSlotMark = std::numeric_limits<std::int64_t>::max();

class stamp_tree {
  public:
    void Reset(int slot_limit) {
        slot_limit_ = slot_limit;
        leaves_ = 0;
        mins_.clear();
    }
    void Set(int slot, std::int64_t value) {
        if (slot >= leaves_) {
            if (value == Unset(slot)) return;
            Grow(slot);
        }
        std::size_t n = static_cast<std::size_t>(leaves_ + slot);
        mins_[n] = value;
        for (n /= 2; n >= 1; n /= 2) {
            const std::int64_t m = std::min(mins_[2 * n], mins_[2 * n + 1]);
            if (mins_[n] == m) break;
            mins_[n] = m;
        }
    }
    std::int64_t At(int slot) const {
        return slot < leaves_ ? mins_[static_cast<std::size_t>(leaves_ + slot)] : Unset(slot);
    }
    // The first slot of first..last whose value is below bound, or 0.
    int FirstBelow(int first, int last, std::int64_t bound) const {
        if (first > last) return 0;
        if (first < leaves_) {
            const int found = FirstBelowInTree(first, std::min(last, leaves_ - 1), bound);
            if (found != 0) return found;
        }
        // Above the capacity the first slot within the limit is empty, below any bound.
        const int above = std::max({first, leaves_, 1});
        return above <= std::min(last, slot_limit_) && EmptyMark < bound ? above : 0;
    }

    // The lowest value of first..last (NoSlotMark for none).
    std::int64_t Min(int first, int last) const {
        std::int64_t low = NoSlotMark;
        if (first > last) return low;
        if (first < leaves_) {
            std::size_t l = static_cast<std::size_t>(leaves_ + first);
            std::size_t r = static_cast<std::size_t>(leaves_ + std::min(last, leaves_ - 1)) + 1;
            for (; l < r; l /= 2, r /= 2) {
                if ((l & 1) != 0) low = std::min(low, mins_[l++]);
                if ((r & 1) != 0) low = std::min(low, mins_[--r]);
            }
        }
        if (std::max({first, leaves_, 1}) <= std::min(last, slot_limit_)) low = EmptyMark;
        return low;
    }

  private:
    // What a slot the tree does not cover holds: empty within the limit, nothing outside.
    std::int64_t Unset(int slot) const {
        return slot >= 1 && slot <= slot_limit_ ? EmptyMark : NoSlotMark;
    }

    // Widens the tree to cover `slot`, keeping the values it holds.
    void Grow(int slot) {
        int leaves = std::max(leaves_, 64);
        while (leaves <= slot)
            leaves *= 2;
        std::vector<std::int64_t> mins(2 * static_cast<std::size_t>(leaves));
        for (int s = 0; s < leaves; ++s)
            mins[static_cast<std::size_t>(leaves + s)] = At(s);
        for (int n = leaves - 1; n >= 1; --n)
            mins[static_cast<std::size_t>(n)] = std::min(mins[2 * static_cast<std::size_t>(n)],
                                                         mins[2 * static_cast<std::size_t>(n) + 1]);
        mins_ = std::move(mins);
        leaves_ = leaves;
    }

    // The first slot of first..last (both within the tree) below bound, or 0, without
    // recursion: the range is covered by at most two nodes a level, met bottom up, those of
    // its left side in slot order and those of its right side in reverse; the first of them
    // (in slot order) below the bound is descended to its first leaf below it. Mostly no slot
    // is, and the answer then costs no more than the range's minimum.
    int FirstBelowInTree(int first, int last, std::int64_t bound) const {
        std::array<std::size_t, 64> right;
        std::size_t rights = 0;
        std::size_t l = static_cast<std::size_t>(leaves_ + first);
        std::size_t r = static_cast<std::size_t>(leaves_ + last) + 1;
        std::size_t hit = 0;
        for (; l < r && hit == 0; l /= 2, r /= 2) {
            if ((l & 1) != 0) {
                if (mins_[l] < bound) hit = l;
                ++l;
            }
            if ((r & 1) != 0) right[rights++] = --r;
        }
        while (hit == 0 && rights > 0) {
            const std::size_t node = right[--rights];
            if (mins_[node] < bound) hit = node;
        }
        if (hit == 0) return 0;
        while (hit < static_cast<std::size_t>(leaves_)) {
            hit *= 2;
            if (!(mins_[hit] < bound)) ++hit;
        }
        return static_cast<int>(hit - static_cast<std::size_t>(leaves_));
    }

    int slot_limit_ = 0;
    int leaves_ = 0;
    std::vector<std::int64_t> mins_;
};

// Nodes each index map keeps for its next entries: more than the slots a command mostly uses.
constexpr std::size_t SpareIndexNodes = 64;

struct pool_indexes {
    // By slot number, as far as slots have been used; the slots after them are empty.
    std::vector<slot_entry> slots;
    std::unordered_map<const series_type*, int> slot_of;
    // The highest slot of each key and version; the others follow through slot_entry::next.
    // Blank and unset keys are not entered: a search for them reads every slot.
    std::unordered_map<index_key, int, index_key_hash> by_key;
    // How many slots 1..slots_in_use hold a record of each version (entries stay at 0): the
    // table's numbers (0 for none) by place, any other number in the map. Every load and
    // free counts here, so the usual numbers take no hashing.
    std::vector<std::int32_t> by_version_number;
    std::unordered_map<std::int32_t, std::int32_t> by_version;
    // The sum of those counts: the slots 1..slots_in_use that hold a record. Fewer than the
    // slots in use, and one of them is empty.
    std::int32_t held_in_use = 0;
    stamp_tree stamps;
    // Nodes the maps gave up, taken again by their next entries: a command that frees the
    // slots of the last one and loads its series again allocates no node.
    node_stock<std::unordered_map<const series_type*, int>, SpareIndexNodes> spare_slot_of;
    node_stock<std::unordered_map<index_key, int, index_key_hash>, SpareIndexNodes> spare_by_key;
    // Slots whose record a lease or a clearing gave back, their keys still entered. Such a
    // slot reads as empty to the slot search and to every search by key, its version no
    // longer counts, and its record is freed; its key's list entry and its record link stay
    // until SettleParkedSlots, until the slot gets a record of another key, or until a record
    // of the same key and version is loaded into it and takes them over as they are: a
    // command that stores one series gives its slot back, and the next one storing the same
    // series takes that slot again; an estimation command clears the pool, and the next one
    // loads the same series into the same slots. A slot may be listed again after it was
    // taken over; its entry's flag tells whether it is still parked.
    std::vector<int> parked;
    int parked_count = 0;  // of the slots listed, those still parked
};
pool_indexes Indexes;

// Read as two words: this runs on every slot change and every search by key.
bool IndexedKey(const pool_key& key) {
    static_assert(sizeof(pool_key) == 16);
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, key.data(), 8);
    std::memcpy(&b, key.data() + 8, 8);
    constexpr std::uint64_t Blanks = 0x2020202020202020ULL;
    return !(a == Blanks && b == Blanks) && (a | b) != 0;
}

void ResetIndexes() {
    Indexes.slots.clear();
    Indexes.slot_of.clear();
    Indexes.by_key.clear();
    Indexes.by_version_number.clear();
    Indexes.by_version.clear();
    Indexes.held_in_use = 0;
    Indexes.stamps.Reset(SeriesPool.slot_limit);
    Indexes.parked.clear();
    Indexes.parked_count = 0;
}

// A slot's entry, made (empty) when the slot is first used. Only an unused slot can widen
// the table, so a reference to a used slot's entry stays valid across calls for others.
slot_entry& EntryOf(int slot) {
    const auto index = static_cast<std::size_t>(slot);
    std::vector<slot_entry>& entries = Indexes.slots;
    if (index >= entries.size()) entries.resize(WidenedSize(index, entries.size()));
    return entries[index];
}

// The count of slots holding a version, made at 0 when first asked for.
std::int32_t& VersionCount(std::int32_t version) {
    if (version < 0 || version > MaxVersionNames) return Indexes.by_version[version];
    std::vector<std::int32_t>& counts = Indexes.by_version_number;
    const auto at = static_cast<std::size_t>(version);
    if (at >= counts.size()) counts.resize(static_cast<std::size_t>(MaxVersionNames) + 1, 0);
    return counts[at];
}

// Counts a slot's version while the slot lies within the slots in use.
void CountVersion(int slot, std::int32_t version, int change) {
    if (slot > SeriesPool.slots_in_use) return;
    // A count at 0 stays: a recycled slot passes through version 0 on every load.
    VersionCount(version) += change;
    Indexes.held_in_use += change;
}

void DropKeyEntry(int slot, slot_entry& entry) {
    if (!entry.keyed) return;
    entry.keyed = false;
    const auto found = Indexes.by_key.find(index_key{entry.key, entry.version});
    if (found == Indexes.by_key.end()) return;
    int* link = &found->second;
    while (*link != 0 && *link != slot)
        link = &EntryOf(*link).next;
    if (*link == slot) *link = entry.next;
    entry.next = 0;
    if (found->second == 0) DropKeepingNode(Indexes.by_key, Indexes.spare_by_key, found);
}

// Brings the key and version entries of an occupied slot in line with its record.
void IndexSlotKey(int slot) {
    slot_entry& entry = EntryOf(slot);
    const series_type& record = *entry.record;
    const pool_key key = record.key;
    const std::int32_t version = record.version_index;
    if (entry.dormant) {
        entry.dormant = false;
        // The key entered before is the record's now, at its place in the list.
        if (entry.version == version && entry.key == key) return;
        DropKeyEntry(slot, entry);
    }
    if (entry.version != version) {
        DropKeyEntry(slot, entry);
        CountVersion(slot, entry.version, -1);
        entry.version = version;
        CountVersion(slot, version, 1);
    }
    if (entry.keyed && entry.key == key) return;
    DropKeyEntry(slot, entry);
    entry.key = key;
    if (!IndexedKey(key)) return;
    // The list runs from the highest slot down.
    const index_key wanted{key, version};
    int* link = &EntryReusingNode(Indexes.by_key, Indexes.spare_by_key, wanted)->second;
    while (*link > slot)
        link = &EntryOf(*link).next;
    entry.next = *link;
    *link = slot;
    entry.keyed = true;
}

// Drops what a parked slot still has entered, as UnregisterSlot would have done it; its record
// link too unless the caller rebinds that to a record of its own.
void SettleParkedSlot(int slot, bool drop_link = true) {
    slot_entry& entry = EntryOf(slot);
    if (!entry.parked) return;
    --Indexes.parked_count;
    DropKeyEntry(slot, entry);
    if (drop_link) DropKeepingNode(Indexes.slot_of, Indexes.spare_slot_of, entry.record);
    entry = slot_entry{};
}

void SettleEveryParkedSlot() {
    for (int slot : Indexes.parked)
        SettleParkedSlot(slot);
    assert(Indexes.parked_count == 0);
}

// Inline: mostly every slot listed was taken over since, and this runs at every lease.
[[gnu::always_inline]] inline void SettleParkedSlots() {
    if (Indexes.parked_count > 0) SettleEveryParkedSlot();
    Indexes.parked.clear();
}

// Links a record to its slot. The freed record of a parked slot may have had the same
// address: that slot's link is taken over and the slot settled.
void LinkRecord(int slot, const series_type& record) {
    int& linked = EntryReusingNode(Indexes.slot_of, Indexes.spare_slot_of, &record)->second;
    if (linked != 0 && linked != slot) {
        assert(EntryOf(linked).parked);
        SettleParkedSlot(linked, false);
    }
    linked = slot;
}

// Registers a record loaded into a parked slot with the key and version the slot still has
// entered, keeping its list entry; false (nothing done) for any other. A record of no
// indexed key and the same version takes the slot over too, the entry kept dormant: a
// command's working series is mostly stored under the name the one parked there had.
bool TakeOverParkedSlot(int slot, const series_type& record) {
    if (Indexes.parked_count == 0) return false;
    slot_entry& entry = EntryOf(slot);
    if (!entry.parked || entry.version != record.version_index) return false;
    const bool other_key = entry.key != record.key.get();
    if (other_key && IndexedKey(record.key)) return false;
    entry.dormant = other_key;
    entry.parked = false;
    --Indexes.parked_count;
    if (entry.record != &record) {
        DropKeepingNode(Indexes.slot_of, Indexes.spare_slot_of, entry.record);
        LinkRecord(slot, record);
        entry.record = &record;
    }
    CountVersion(slot, entry.version, 1);
    Indexes.stamps.Set(slot, record.use_stamp);
    return true;
}

void RegisterSlot(int slot, const series_type& record) {
    // A record at the address the parked slot had keeps its link.
    slot_entry& entry = EntryOf(slot);
    if (entry.parked) SettleParkedSlot(slot, entry.record != &record);
    LinkRecord(slot, record);
    entry = slot_entry{};
    entry.record = &record;
    entry.version = record.version_index;
    CountVersion(slot, entry.version, 1);
    IndexSlotKey(slot);
    Indexes.stamps.Set(slot, record.use_stamp);
}

void UnregisterSlot(int slot) {
    slot_entry& entry = EntryOf(slot);
    if (entry.record == nullptr) return;
    DropKeyEntry(slot, entry);
    CountVersion(slot, entry.version, -1);
    DropKeepingNode(Indexes.slot_of, Indexes.spare_slot_of, entry.record);
    entry = slot_entry{};
    Indexes.stamps.Set(slot, EmptyMark);
}

// The count of slots in use grows by one: a record already in the new slot now counts.
void GrowSlotsInUse() {
    const int slot = ++SeriesPool.slots_in_use;
    MakeSlotRoom(slot);
    if (const slot_entry& entry = EntryOf(slot); entry.record != nullptr && !entry.parked)
        CountVersion(slot, entry.version, 1);
}

// The last pass of the slot search over slots 1..count, whose lowest stamp is given.
int LeastRecentSlot(const stamp_tree& stamps, std::int32_t count, std::int64_t lowest) {
    // The scan keeps each strictly lower stamp from the left and stops at a 0 it keeps: the
    // leftmost lowest stamp, unless a 0 comes before every stamp below 0.
    if (lowest >= SeriesPool.use_stamp) return 0;
    const int leftmost_lowest = stamps.FirstBelow(1, count, lowest + 1);
    if (lowest >= 0) return leftmost_lowest;
    const int first_not_positive = stamps.FirstBelow(1, count, 1);
    return stamps.At(first_not_positive) == 0 ? first_not_positive : leftmost_lowest;
}

#ifndef NDEBUG
// The slots 1..slots_in_use that hold a record, read from every slot.
std::int32_t HeldSlotsByScan() {
    std::int32_t held = 0;
    for (int s = 1; s <= SeriesPool.slots_in_use; ++s)
        if (SeriesRecord(s) != nullptr) ++held;
    return held;
}
#endif

// The slot search by the stamp tree; the same choice as the scan below, pass by pass.
int ChooseIndexedSlot() {
    const std::int32_t count = SeriesPool.slots_in_use;
    const stamp_tree& stamps = Indexes.stamps;
    assert(Indexes.held_in_use == HeldSlotsByScan());
    if (Indexes.held_in_use < count) {
        if (int empty = stamps.FirstBelow(1, count, EmptyMark + 1); empty != 0) return empty;
    }
    // Mostly no slot in use is old either: the lowest stamp then says so at one reading.
    const std::int64_t lowest = stamps.Min(1, count);
    std::int64_t threshold = SeriesPool.use_stamp;
    int candidate = 0;
    if (lowest < threshold - SeriesGraceCommands) {
        for (int from = 1;;) {
            const int s = stamps.FirstBelow(from, count, threshold - SeriesGraceCommands);
            if (s == 0) break;
            candidate = s;
            threshold = stamps.At(s);
            if (threshold == 0) break;
            from = s + 1;
        }
    }
    if (candidate != 0) return candidate;

    if (count < SeriesPool.slot_limit) return -1;
    return LeastRecentSlot(stamps, count, lowest);
}

// Fills a fresh record's header from a target (version index already known).
void NameRecord(series_type& record, const target_node& target, std::int32_t version_index,
                std::int32_t first, std::int32_t last) {
    // A record born named is not named again: each watched assignment reaches the indexes.
    if (record.version_index != version_index || record.key != target.key ||
        record.use_stamp != SeriesPool.use_stamp) {
        // The version before the key: the pool then enters the key under its version once.
        record.version_index = version_index;
        record.key = target.key;
        record.use_stamp = SeriesPool.use_stamp;
    }
    record.record_block = target.record;
    record.bank_slot = target.bank_slot;
    record.frequency = Settings.session.frequency_code;
    record.first_held = first;
    record.last_held = last;
    record.first_data = first;
    record.last_data = last;
    record.offset = static_cast<std::int32_t>(1 - std::int64_t{first});
    record.first_in_search = target.any_bank != 0 || BankLeadsSearch(target.bank_slot) ? 1 : 0;
}

// Number of values a record holds for its held range, never more than it has.
std::int32_t HeldCount(const series_type& record) {
    if (record.last_held < record.first_held) return 0;
    std::int64_t n = std::int64_t{record.last_held} - record.first_held + 1;
    return static_cast<std::int32_t>(std::min<std::int64_t>(n, record.value_count));
}

void SetTargetSlot(target_node& target, int slot) {
    target.pool_slot = static_cast<std::int16_t>(slot);
    if (target.child != nullptr) target.child->pool_slot = target.pool_slot;
}

}  // namespace

void InitSeriesPool() {
    SetHeapUser({FreeUnusedSeries, EmptySeriesPool});
    SeriesPool = series_pool_type{};
    SeriesPool.slot_limit = std::clamp(SupportIdentity.series_slot_limit, 0, MaxSeriesSlots);
    SeriesPool.slots.assign(1, nullptr);
    void* block = nullptr;
    constexpr std::uint32_t table_size = MaxVersionNames * sizeof(Name16);
    if (PoolAlloc(PoolRecords, table_size, block) && block != nullptr) {
        Name16* table = new (block) Name16[MaxVersionNames];
        SeriesPool.version_table = std::span<Name16>(table, MaxVersionNames);
    }
    ResetIndexes();
}

series_type* SeriesRecord(int slot) {
    if (!ValidSlot(slot)) return nullptr;
    const auto index = static_cast<std::size_t>(slot);
    return index < SeriesPool.slots.size() ? SeriesPool.slots[index] : nullptr;
}

namespace {

// AllocSeriesSlot with the key, version and stamp the record is born with: a record is
// indexed once, with what it starts with, rather than again at each field set after it was
// registered.
bool AllocKeyedSlot(int slot, std::int32_t n, std::span<const double> values,
                    const series_birth& birth) {
    if (!ValidSlot(slot) || n < 0 || n > MaxSeriesValues) return false;
    FreeSeriesSlot(slot);
    const std::uint32_t size = sizeof(series_type) + sizeof(double) * static_cast<std::uint32_t>(n);
    void* block = nullptr;
    if (!PoolAlloc(PoolHeap, size, block) || block == nullptr) {
        FreeUnusedSeries();
        if (!PoolAlloc(PoolHeap, size, block) || block == nullptr) return false;
    }
    // Made with its key, version and stamp, which no watched assignment then has to report.
    series_type* record = new (block) series_type{.use_stamp = watched_stamp(birth.stamp),
                                                  .version_index = watched_version(birth.version),
                                                  .key = watched_key(birth.key)};
    record->value_count = static_cast<std::uint16_t>(n);
    // Values the caller already has go in once, instead of NA first and theirs over it.
    const std::size_t given = std::min(values.size(), static_cast<std::size_t>(n));
    std::uninitialized_copy_n(values.begin(), given, record->values());
    std::uninitialized_fill_n(record->values() + given, static_cast<std::size_t>(n) - given,
                              birth.fill);
    MakeSlotRoom(slot);
    SeriesPool.slots[static_cast<std::size_t>(slot)] = record;
    if (!TakeOverParkedSlot(slot, *record)) RegisterSlot(slot, *record);
    return true;
}

}  // namespace

bool AllocSeriesSlot(int slot, std::int32_t n, std::span<const double> values) {
    return AllocKeyedSlot(slot, n, values, series_birth{.key = pool_key{}});
}

void FreeSeriesSlot(int slot) {
    series_type* record = SeriesRecord(slot);
    if (record == nullptr) return;
    SeriesPool.slots[static_cast<std::size_t>(slot)] = nullptr;
    UnregisterSlot(slot);
    HeapFree(record);
}

namespace {

// FreeSeriesSlot for a slot that the next command will most likely take again for the same
// series: a keyed record's key stays entered (Indexes.parked). Alone: the slots parked before
// are settled first.
[[gnu::always_inline]] inline void ParkSeriesSlot(int slot, bool alone) {
    series_type* record = SeriesRecord(slot);
    if (record == nullptr) return;
    if (alone) SettleParkedSlots();
    slot_entry& entry = EntryOf(slot);
    if (!entry.keyed || entry.record != record) {
        FreeSeriesSlot(slot);
        return;
    }
    SeriesPool.slots[static_cast<std::size_t>(slot)] = nullptr;
    CountVersion(slot, entry.version, -1);
    Indexes.stamps.Set(slot, EmptyMark);
    entry.parked = true;
    entry.dormant = false;
    ++Indexes.parked_count;
    Indexes.parked.push_back(slot);
    HeapFree(record);
}

}  // namespace

target_slot_lease::~target_slot_lease() {
    if (target_ != nullptr && target_->pool_slot != 0) ParkSeriesSlot(target_->pool_slot, true);
}

void FreeUnusedSeries() {
    for (int s = SeriesPool.slots_in_use; s >= 1; --s) {
        series_type* record = SeriesRecord(s);
        if (record != nullptr && record->use_stamp < SeriesPool.use_stamp) FreeSeriesSlot(s);
    }
}

void ClearSeriesPool() {
    // Only the slots of the last clearing or lease stay parked.
    if (SeriesPool.slots_in_use > 0) SettleParkedSlots();
    for (int s = SeriesPool.slots_in_use; s >= 1; --s)
        ParkSeriesSlot(s, false);
    SeriesPool.slots_in_use = 0;
    SeriesPool.version_names = 0;
}

void EmptySeriesPool() {
    std::fill(SeriesPool.slots.begin(), SeriesPool.slots.end(), nullptr);
    SeriesPool.slots_in_use = 0;
    SeriesPool.version_names = 0;
    ResetIndexes();
}

void AdvanceSeriesStamp() {
    if (SeriesPool.use_stamp < std::numeric_limits<std::int32_t>::max()) ++SeriesPool.use_stamp;
}

void FindSeriesSlot(int& slot, std::int32_t n, std::span<const double> values) {
    FindBornSeriesSlot(slot, n, values, series_birth{.key = BlankKey});
}

void FindBornSeriesSlot(int& slot, std::int32_t n, std::span<const double> values,
                        const series_birth& birth) {
    if (n > MaxSeriesValues) {
        ReportCommandError("MANYOBS");
        slot = 1;
        return;
    }
    slot = NextSeriesSlot();
    if (slot == -1) {
        GrowSlotsInUse();
        slot = SeriesPool.slots_in_use;
    }
    if (slot == 0 || !AllocKeyedSlot(slot, std::max(n, 0), values, birth)) {
        ReportCommandError("FULLWORK");
        slot = 1;
    }
}

void FindSeriesSlotFor(int& slot, std::int32_t first, std::int32_t last,
                       std::span<const double> values) {
    FindBornSeriesSlotFor(slot, first, last, series_birth{.key = BlankKey}, values);
}

void FindBornSeriesSlotFor(int& slot, std::int32_t first, std::int32_t last,
                           const series_birth& birth, std::span<const double> values) {
    std::int64_t n = last < first ? 1 : std::int64_t{last} - first + 1;
    FindBornSeriesSlot(slot,
                       static_cast<std::int32_t>(std::min<std::int64_t>(n, MaxSeriesValues + 1)),
                       values, birth);
}

void NewSeries(series_type*& record, std::int32_t n) {
    int slot = 0;
    FindBornSeriesSlot(slot, n, {}, series_birth{.key = BlankKey, .stamp = SeriesPool.use_stamp});
    record = CommandStatus != 0 ? SeriesRecord(slot) : nullptr;
    if (record == nullptr) return;
    record->bank_slot = 0;
}

series_type* NewSeriesFor(std::int32_t first, std::int32_t last) {
    int slot = 0;
    FindBornSeriesSlotFor(slot, first, last,
                          series_birth{.key = BlankKey, .stamp = SeriesPool.use_stamp});
    series_type* record = CommandStatus != 0 ? SeriesRecord(slot) : nullptr;
    if (record == nullptr) return nullptr;
    record->bank_slot = 0;
    return record;
}

void VersionIndex(const Name16& version, std::int32_t& index) {
    index = FindVersion(version);
    if (index != 0) return;
    if (SeriesPool.version_names < static_cast<std::int32_t>(SeriesPool.version_table.size())) {
        SeriesPool.version_table[static_cast<std::size_t>(SeriesPool.version_names)] =
            VersionKey(version);
        index = ++SeriesPool.version_names;
        return;
    }
    ClearSeriesPool();
    ReportCommandError("VERSIONS");
    index = 0;
}

void ReserveSeriesRange(target_node& target, std::int32_t first, std::int32_t last) {
    const int old_slot = target.pool_slot;
    series_type* old = SeriesRecord(old_slot);
    if (old != nullptr) {
        first = std::min(first, old->first_held);
        last = std::max(last, old->last_held);
        if (first == old->first_held && last == old->last_held) return;
        // The command holds this record: the search for a new one must not recycle it.
        old->use_stamp = SeriesPool.use_stamp;
    }

    // A version the table holds is known before the slot is taken, and the record is born
    // named; a new one is entered only once the slot is had, as a failed search leaves the
    // table as it was.
    const Name16 version = TargetVersion(target);
    const std::int32_t known_version = FindVersion(version);
    int slot = 0;
    if (known_version != 0) {
        FindBornSeriesSlotFor(
            slot, first, last,
            series_birth{
                .key = target.key, .version = known_version, .stamp = SeriesPool.use_stamp});
    } else {
        FindSeriesSlotFor(slot, first, last);
    }
    if (CommandStatus == 0) return;
    std::int32_t version_index = known_version;
    if (known_version == 0) VersionIndex(version, version_index);
    if (CommandStatus == 0) {
        // A full version table empties the pool: the target's slot no longer exists.
        SetTargetSlot(target, 0);
        return;
    }

    series_type& record = *SeriesRecord(slot);
    NameRecord(record, target, version_index, first, last);
    if (old != nullptr) {
        record.first_data = old->first_data;
        record.last_data = old->last_data;
        record.first_in_search = old->first_in_search;
        const std::int32_t held = HeldCount(*old);
        const std::int64_t at = std::int64_t{old->first_held} - first;
        assert(at >= 0 && at + held <= record.value_count);
        std::copy_n(old->values(), held, record.values() + at);
        FreeSeriesSlot(old_slot);
    }
    SetTargetSlot(target, slot);
}

void SeriesWindow(const target_node& target, std::int32_t first, std::int32_t last,
                  series_type*& record, std::int32_t& offset, std::int32_t& from,
                  std::int32_t& to) {
    record = SeriesRecord(target.pool_slot);
    if (record == nullptr) {
        offset = 0;
        from = 1;
        to = 0;
        return;
    }
    offset = record->offset;
    from = std::max(first, record->first_held);
    // Never past the values the record has, whatever its header says.
    std::int64_t held_end = std::int64_t{record->first_held} + HeldCount(*record) - 1;
    to = static_cast<std::int32_t>(std::min<std::int64_t>(last, held_end));
}

void NoteSeriesField(const void* field, series_field which) {
    std::size_t offset = offsetof(series_type, use_stamp);
    if (which == series_field::key) offset = offsetof(series_type, key);
    if (which == series_field::version) offset = offsetof(series_type, version_index);
    const auto* record =
        reinterpret_cast<const series_type*>(static_cast<const std::byte*>(field) - offset);
    const auto found = Indexes.slot_of.find(record);
    // A parked slot's record is freed: a record at its address since is none of the pool's.
    // Every linked slot has its entry.
    if (found == Indexes.slot_of.end() ||
        (Indexes.parked_count > 0 && Indexes.slots[static_cast<std::size_t>(found->second)].parked))
        return;
    if (which == series_field::stamp) {
        Indexes.stamps.Set(found->second, record->use_stamp);
    } else {
        IndexSlotKey(found->second);
    }
}

std::vector<int> PoolCopySlotsByScan(const pool_key& key, std::int32_t version) {
    std::vector<int> found;
    for (int s = SeriesPool.slots_in_use; s >= 1; --s) {
        const series_type* record = SeriesRecord(s);
        if (record != nullptr && record->key == key && record->version_index == version)
            found.push_back(s);
    }
    return found;
}

std::vector<int> PoolCopySlots(const pool_key& key, std::int32_t version) {
    if (!IndexedKey(key)) return PoolCopySlotsByScan(key, version);
    std::vector<int> found;
    if (auto list = Indexes.by_key.find(index_key{key, version}); list != Indexes.by_key.end()) {
        for (int s = list->second; s != 0;) {
            const slot_entry& entry = EntryOf(s);
            if (s <= SeriesPool.slots_in_use && !entry.parked && !entry.dormant) found.push_back(s);
            s = entry.next;
        }
    }
    assert(found == PoolCopySlotsByScan(key, version));
    return found;
}

bool AnySeriesOfVersionByScan(std::int32_t version) {
    for (int s = 1; s <= SeriesPool.slots_in_use; ++s) {
        const series_type* record = SeriesRecord(s);
        if (record != nullptr && record->version_index == version) return true;
    }
    return false;
}

bool AnySeriesOfVersion(std::int32_t version) {
    bool any = false;
    if (version >= 0 && version <= MaxVersionNames) {
        const std::vector<std::int32_t>& counts = Indexes.by_version_number;
        const auto at = static_cast<std::size_t>(version);
        any = at < counts.size() && counts[at] > 0;
    } else {
        const auto count = Indexes.by_version.find(version);
        any = count != Indexes.by_version.end() && count->second > 0;
    }
    assert(any == AnySeriesOfVersionByScan(version));
    return any;
}

int NextSeriesSlotByScan() {
    return ChooseSlotByScan();
}

int NextSeriesSlot() {
    const int slot = ChooseIndexedSlot();
    assert(slot == ChooseSlotByScan());
    return slot;
}

namespace {

// Forgets the copies ForgetPoolSeries describes, highest slot first: the first alone or all.
void ForgetCopies(const Name16& name, const Name16& version, std::uint8_t bank_slot, bool all) {
    std::int32_t version_index =
        FindVersion(IsBlankName(version) ? DefaultVersion(ObjectTypeSeries) : version);
    if (version_index == 0) return;
    std::array<std::uint8_t, 16> key{};
    for (int i = 0; i < 15; ++i)
        key[i] = static_cast<std::uint8_t>(name[i]);
    key[15] = TypeToKeyByte[ObjectTypeSeries];
    for (int s : PoolCopySlots(key, version_index)) {
        series_type* record = SeriesRecord(s);
        if (record->bank_slot != bank_slot && record->bank_slot != 0) continue;
        record->key = BlankKey;
        record->use_stamp = 0;
        if (!all) return;
    }
}

}  // namespace

void ForgetPoolSeries(const Name16& name, const Name16& version, std::uint8_t bank_slot) {
    ForgetCopies(name, version, bank_slot, false);
}

void ForgetPoolCopies(const Name16& name, const Name16& version, std::uint8_t bank_slot) {
    ForgetCopies(name, version, bank_slot, true);
}

void ForgetObjectSeries(const target_node& target) {
    ForgetPoolSeries(KeyName(target.key), TargetVersion(target), target.bank_slot);
}

void DropPoolRecord(series_type& record) {
    record.key = BlankKey;
    record.use_stamp = 0;
}

void DropTargetPoolCopy(const target_node& target) {
    if (series_type* record = SeriesRecord(target.pool_slot)) DropPoolRecord(*record);
}

}  // namespace quorin
