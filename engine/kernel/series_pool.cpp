// The series pool: slot allocation, the use stamp that keeps a command's records alive, the
// version-name table, and widening the pool copy of a series target. The records are heap
// blocks (pool 3) owned by the pool: a slot's record is freed only through this unit or when
// the heap is released whole (EmptySeriesPool).
#include "kernel/series_pool.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <memory>
#include <new>

#include "kernel/engine_base.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/session.h"

namespace quorin {

series_pool_type SeriesPool;

namespace {

constexpr std::array<std::uint8_t, 16> BlankKey = [] {
    std::array<std::uint8_t, 16> key{};
    key.fill(' ');
    return key;
}();

bool ValidSlot(int slot) {
    return slot >= 1 && slot <= SeriesPool.slot_limit;
}

// The version table's key of a name: its first 15 characters and the VERSION type byte.
Name16 VersionKey(const Name16& version) {
    Name16 key = version;
    key[15] = static_cast<char>(TypeToKeyByte[ObjectTypeVersion]);
    return key;
}

// The table number of a version name already entered, or 0.
std::int32_t FindVersion(const Name16& version) {
    Name16 key = VersionKey(version);
    for (std::int32_t i = 0; i < SeriesPool.version_names; ++i)
        if (SeriesPool.version_table[static_cast<std::size_t>(i)] == key) return i + 1;
    return 0;
}

Name16 KeyName(const std::array<std::uint8_t, 16>& key) {
    Name16 name = BlankName16;
    for (int i = 0; i < 15; ++i)
        name[i] = static_cast<char>(key[i]);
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

// Passes 1 to 4 of the slot search; 0 when every slot is held by the current command.
int ChooseSeriesSlot() {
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

    if (count < SeriesPool.slot_limit) {
        ++SeriesPool.slots_in_use;
        return SeriesPool.slots_in_use;
    }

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

// Fills a fresh record's header from a target (version index already known).
void NameRecord(series_type& record, const target_node& target, std::int32_t version_index,
                std::int32_t first, std::int32_t last) {
    record.key = target.key;
    record.version_index = version_index;
    record.use_stamp = SeriesPool.use_stamp;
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
    SeriesPool.slots.assign(static_cast<std::size_t>(SeriesPool.slot_limit) + 1, nullptr);
    void* block = nullptr;
    constexpr std::uint32_t table_size = MaxVersionNames * sizeof(Name16);
    if (PoolAlloc(PoolRecords, table_size, block) && block != nullptr) {
        Name16* table = new (block) Name16[MaxVersionNames];
        SeriesPool.version_table = std::span<Name16>(table, MaxVersionNames);
    }
}

series_type* SeriesRecord(int slot) {
    if (!ValidSlot(slot)) return nullptr;
    return SeriesPool.slots[static_cast<std::size_t>(slot)];
}

bool AllocSeriesSlot(int slot, std::int32_t n) {
    if (!ValidSlot(slot) || n < 0 || n > MaxSeriesValues) return false;
    FreeSeriesSlot(slot);
    const std::uint32_t size = sizeof(series_type) + sizeof(double) * static_cast<std::uint32_t>(n);
    void* block = nullptr;
    if (!PoolAlloc(PoolHeap, size, block) || block == nullptr) {
        FreeUnusedSeries();
        if (!PoolAlloc(PoolHeap, size, block) || block == nullptr) return false;
    }
    series_type* record = new (block) series_type{};
    record->value_count = static_cast<std::uint16_t>(n);
    std::uninitialized_fill_n(record->values(), n, NA);
    SeriesPool.slots[static_cast<std::size_t>(slot)] = record;
    return true;
}

void FreeSeriesSlot(int slot) {
    series_type* record = SeriesRecord(slot);
    if (record == nullptr) return;
    SeriesPool.slots[static_cast<std::size_t>(slot)] = nullptr;
    HeapFree(record);
}

target_slot_lease::~target_slot_lease() {
    if (target_ != nullptr && target_->pool_slot != 0) FreeSeriesSlot(target_->pool_slot);
}

void FreeUnusedSeries() {
    for (int s = SeriesPool.slots_in_use; s >= 1; --s) {
        series_type* record = SeriesRecord(s);
        if (record != nullptr && record->use_stamp < SeriesPool.use_stamp) FreeSeriesSlot(s);
    }
}

void ClearSeriesPool() {
    for (int s = SeriesPool.slots_in_use; s >= 1; --s)
        FreeSeriesSlot(s);
    SeriesPool.slots_in_use = 0;
    SeriesPool.version_names = 0;
}

void EmptySeriesPool() {
    std::fill(SeriesPool.slots.begin(), SeriesPool.slots.end(), nullptr);
    SeriesPool.slots_in_use = 0;
    SeriesPool.version_names = 0;
}

void AdvanceSeriesStamp() {
    if (SeriesPool.use_stamp < std::numeric_limits<std::int32_t>::max()) ++SeriesPool.use_stamp;
}

void FindSeriesSlot(int& slot, std::int32_t n) {
    if (n > MaxSeriesValues) {
        ReportCommandError("MANYOBS");
        slot = 1;
        return;
    }
    slot = ChooseSeriesSlot();
    if (slot == 0 || !AllocSeriesSlot(slot, std::max(n, 0))) {
        ReportCommandError("FULLWORK");
        slot = 1;
        return;
    }
    series_type* record = SeriesRecord(slot);
    record->key = BlankKey;
    record->version_index = 0;
    record->use_stamp = 0;
}

void FindSeriesSlotFor(int& slot, std::int32_t first, std::int32_t last) {
    std::int64_t n = last < first ? 1 : std::int64_t{last} - first + 1;
    FindSeriesSlot(slot, static_cast<std::int32_t>(std::min<std::int64_t>(n, MaxSeriesValues + 1)));
}

void NewSeries(series_type*& record, std::int32_t n) {
    int slot = 0;
    FindSeriesSlot(slot, n);
    record = CommandStatus != 0 ? SeriesRecord(slot) : nullptr;
    if (record == nullptr) return;
    record->use_stamp = SeriesPool.use_stamp;
    record->bank_slot = 0;
}

series_type* NewSeriesFor(std::int32_t first, std::int32_t last) {
    int slot = 0;
    FindSeriesSlotFor(slot, first, last);
    series_type* record = CommandStatus != 0 ? SeriesRecord(slot) : nullptr;
    if (record == nullptr) return nullptr;
    record->use_stamp = SeriesPool.use_stamp;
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

    int slot = 0;
    FindSeriesSlotFor(slot, first, last);
    if (CommandStatus == 0) return;
    std::int32_t version_index = 0;
    VersionIndex(TargetVersion(target), version_index);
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

void ForgetPoolSeries(const Name16& name, const Name16& version, std::uint8_t bank_slot) {
    std::int32_t version_index =
        FindVersion(IsBlankName(version) ? DefaultVersion(ObjectTypeSeries) : version);
    if (version_index == 0) return;
    std::array<std::uint8_t, 16> key{};
    for (int i = 0; i < 15; ++i)
        key[i] = static_cast<std::uint8_t>(name[i]);
    key[15] = TypeToKeyByte[ObjectTypeSeries];
    for (int s = SeriesPool.slots_in_use; s >= 1; --s) {
        series_type* record = SeriesRecord(s);
        if (record == nullptr || record->key != key || record->version_index != version_index)
            continue;
        if (record->bank_slot != bank_slot && record->bank_slot != 0) continue;
        record->key = BlankKey;
        record->use_stamp = 0;
        return;
    }
}

void ForgetObjectSeries(const target_node& target) {
    ForgetPoolSeries(KeyName(target.key), TargetVersion(target), target.bank_slot);
}

}  // namespace quorin
