// The series pool: numbered slots holding the in-memory records of the series and matrices
// that commands read, compute and write, kept across commands under a use stamp, and the
// table of version names those records refer to. Records live in the heap pool and the
// version table in pool 2; loading a command's series from its banks is not done here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "kernel/engine_base.h"
#include "kernel/engine_types.h"
#include "kernel/object_lists.h"

namespace quorin {

inline constexpr std::int32_t MaxSeriesValues = 8000;
inline constexpr std::int32_t MaxSeriesSlots = 25000;
inline constexpr std::int32_t MaxVersionNames = 250;
// A slot unused for more than this many commands is recycled before the count grows.
inline constexpr std::int32_t SeriesGraceCommands = 50;

struct series_type;

// The record fields the pool's slot indexes are kept by.
enum class series_field : std::uint8_t { key, version, stamp };
// Told of every assignment to a watched field; a record in no slot is ignored.
void NoteSeriesField(const void* field, series_field which);

// A record field that reads as its plain value and reports every assignment to the pool.
// Commands write keys, versions and stamps of pool records in many places; because no write
// can bypass this, the pool's indexes by key and by age never go stale.
template <typename T, series_field Which>
class watched_field {
  public:
    constexpr watched_field() = default;
    constexpr watched_field(const T& value) : value_(value) {}  // NOLINT: reads as a T
    constexpr watched_field(const watched_field&) = default;
    watched_field& operator=(const watched_field& other) { return *this = other.value_; }
    watched_field& operator=(const T& value) {
        value_ = value;
        NoteSeriesField(this, Which);
        return *this;
    }
    constexpr operator const T&() const { return value_; }  // NOLINT: reads as a T
    constexpr const T& get() const { return value_; }

  private:
    T value_{};
};

using pool_key = std::array<std::uint8_t, 16>;
// The key of a record of no object: sixteen blanks.
inline constexpr pool_key BlankPoolKey = [] {
    pool_key key{};
    key.fill(' ');
    return key;
}();

// The key field of a record: read-only access to its bytes, writes only as a whole.
class watched_key : public watched_field<pool_key, series_field::key> {
  public:
    using watched_field::watched_field;
    using watched_field::operator=;
    void fill(std::uint8_t byte) {
        pool_key key;
        key.fill(byte);
        *this = key;
    }
    auto begin() const { return get().begin(); }
    auto end() const { return get().end(); }
    const std::uint8_t* data() const { return get().data(); }
    static constexpr std::size_t size() { return 16; }
    std::uint8_t operator[](std::size_t i) const { return get()[i]; }
    friend bool operator==(const watched_key& a, const watched_key& b) {
        return a.get() == b.get();
    }
    friend bool operator==(const watched_key& a, const pool_key& b) { return a.get() == b; }
};

using watched_version = watched_field<std::int32_t, series_field::version>;
using watched_stamp = watched_field<std::int32_t, series_field::stamp>;

// One record in the heap: this header, then the values, one double per held period (a
// matrix: rows x columns, row after row). The value of period t is values()[t + offset - 1].
struct series_type {
    watched_stamp use_stamp = 0;  // stamp of the command that last used it; 0 = reusable
    std::int32_t offset = 0;      // 1 - first held period
    std::int32_t first_data = 0;
    std::int32_t last_data = 0;
    std::int32_t first_held = 0;
    std::int32_t last_held = 0;
    std::int32_t frequency = 0;
    watched_version version_index = 0;  // 1..250 into the version-name table
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::int32_t record_block = 0;  // first block of the object's record in its bank
    std::uint8_t bank_slot = 0;     // 0 = none
    watched_key key;                // name and type byte; 16 blanks = no object
    std::uint8_t first_in_search = 0;
    std::uint16_t value_count = 0;  // values allocated behind the header

    double* values() {
        return reinterpret_cast<double*>(reinterpret_cast<std::byte*>(this) + sizeof *this);
    }
    const double* values() const {
        return reinterpret_cast<const double*>(reinterpret_cast<const std::byte*>(this) +
                                               sizeof *this);
    }
};
static_assert(sizeof(series_type) == 64, "a record of n values takes 64 + 8n bytes");
static_assert(std::is_standard_layout_v<series_type>, "a watched field finds its record");

struct series_pool_type {
    std::vector<series_type*> slots;  // 1..slot_limit; index 0 unused; nullptr = empty
    std::int32_t slot_limit = 0;
    std::int32_t slots_in_use = 0;  // slots above it have not been handed out since a clearing
    std::int32_t use_stamp = 1;
    std::span<Name16> version_table;  // in pool 2; empty when it could not be had
    std::int32_t version_names = 0;
    std::int32_t CommandFrequency = 0;  // 0 = none
    std::uint8_t MixedFrequency = 0;
};
extern series_pool_type SeriesPool;

// Start-up: takes the version table from pool 2 and the slot limit from start-up.
void InitSeriesPool();
// Frees, from the highest slot down, every record the current command does not use.
void FreeUnusedSeries();
// Forgets every slot and version name without freeing: the heap is being released whole.
void EmptySeriesPool();
// Called once after every command.
void AdvanceSeriesStamp();

// The record of a slot, or nullptr for an empty or invalid slot.
series_type* SeriesRecord(int slot);

// Gives the slot a record of n values: those given first (no more than n), NA for the rest.
// On heap shortage the unused series are freed and the allocation tried once more; false
// (no message) when the heap cannot serve it.
bool AllocSeriesSlot(int slot, std::int32_t n, std::span<const double> values = {});
void FreeSeriesSlot(int slot);

// Frees the pool copy of a target at the end of a scope, whichever slot the target holds by
// then (widening and loading move a target between slots), unless release() handed it on.
class target_slot_lease {
  public:
    explicit target_slot_lease(const target_node& target) : target_(&target) {}
    target_slot_lease(const target_slot_lease&) = delete;
    target_slot_lease& operator=(const target_slot_lease&) = delete;
    ~target_slot_lease();

    void release() { target_ = nullptr; }

  private:
    const target_node* target_;
};
void ClearSeriesPool();

// Chooses a slot and gives it a fresh record of n values (blank key, version 0, stamp 0),
// those given first and NA for the rest. On failure (MANYOBS, FULLWORK) the slot is 1 and
// the command status is cleared: the caller tests the status before touching the record.
void FindSeriesSlot(int& slot, std::int32_t n, std::span<const double> values = {});
// The same for the periods first..last (one value when last < first).
void FindSeriesSlotFor(int& slot, std::int32_t first, std::int32_t last,
                       std::span<const double> values = {});
// What a fresh record is born with. A record given its key, version and stamp at birth is
// entered in the pool's indexes once, not again at each of those fields set afterwards.
struct series_birth {
    pool_key key{};
    std::int32_t version = 0;
    std::int32_t stamp = 0;
    double fill = NA;  // every value past those given
};
// FindSeriesSlot and FindSeriesSlotFor for a record born with these fields.
void FindBornSeriesSlot(int& slot, std::int32_t n, std::span<const double> values,
                        const series_birth& birth);
void FindBornSeriesSlotFor(int& slot, std::int32_t first, std::int32_t last,
                           const series_birth& birth, std::span<const double> values = {});
// A fresh record stamped for the current command with no bank; nullptr after a failure.
void NewSeries(series_type*& record, std::int32_t n);
series_type* NewSeriesFor(std::int32_t first, std::int32_t last);

// The slots 1..slots_in_use whose record has this key and version, highest slot first.
std::vector<int> PoolCopySlots(const pool_key& key, std::int32_t version);
// Whether a slot 1..slots_in_use holds a record of this version.
bool AnySeriesOfVersion(std::int32_t version);
// The slot the next search would choose without changing anything: 0 when every slot is
// held by the current command, -1 when the count of slots in use would grow.
int NextSeriesSlot();
// The same three answers read from every slot in turn: the references the indexes must
// always agree with.
std::vector<int> PoolCopySlotsByScan(const pool_key& key, std::int32_t version);
bool AnySeriesOfVersionByScan(std::int32_t version);
int NextSeriesSlotByScan();

// The number 1..250 of a version name, entered when new. A 251st name empties the whole
// pool, reports VERSIONS and gives 0.
void VersionIndex(const Name16& version, std::int32_t& index);

// Makes the pool copy of a series target hold at least first..last, keeping the values it
// already holds at their periods and filling new periods with NA.
void ReserveSeriesRange(target_node& target, std::int32_t first, std::int32_t last);
// The target's record (nullptr when it has none), its offset, and first..last clipped to
// the periods the record holds (from > to when nothing is held there).
void SeriesWindow(const target_node& target, std::int32_t first, std::int32_t last,
                  series_type*& record, std::int32_t& offset, std::int32_t& from, std::int32_t& to);

// Makes the highest pool copy of a series with this name and version, from this bank or from
// none, reusable at once. A blank version is the session's default series version.
void ForgetPoolSeries(const Name16& name, const Name16& version, std::uint8_t bank_slot);
// The same for every such copy: after a write that did not go through the pool, none of them
// holds what the bank holds now.
void ForgetPoolCopies(const Name16& name, const Name16& version, std::uint8_t bank_slot);
void ForgetObjectSeries(const target_node& target);
// Makes a record reusable at once and found by no search: its key blanked, its stamp 0. The
// values stay until the slot is reused.
void DropPoolRecord(series_type& record);
// The same for the record in the target's pool slot, when there is one.
void DropTargetPoolCopy(const target_node& target);

}  // namespace quorin
