// Loading the series of a command. Pool copies are matched first, by key, version and bank
// (a copy marked first-in-search stands for a reference that named no bank); the targets
// left are located in the banks in one pass and read over the window their lags need, so
// that a later command naming the same series finds it in the pool.
#include "kernel/series_loading.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

constexpr std::int16_t NoLowLag = 8000;
constexpr std::int16_t NoHighLag = -8000;
constexpr std::int64_t MaxPeriod = std::numeric_limits<std::int32_t>::max();
constexpr int NoRank = 999;

struct period_range {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

struct range_accumulators {
    std::int64_t union_first = MaxPeriod;
    std::int64_t union_last = 0;
    std::int64_t intersection_first = 0;
    std::int64_t intersection_last = MaxPeriod;
};

std::int32_t ClampPeriod(std::int64_t period) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(period, std::numeric_limits<std::int32_t>::min(), MaxPeriod));
}

const std::array<std::uint8_t, 16> BlankPoolKey = [] {
    std::array<std::uint8_t, 16> key{};
    key.fill(' ');
    return key;
}();

int RankOf(int slot) {
    return slot >= 0 && slot < static_cast<int>(BankTable.rank.size())
               ? BankTable.rank[static_cast<std::size_t>(slot)]
               : 0;
}

std::int32_t VersionIndexOf(const target_node& version_node) {
    Name16 version = BlankName16;
    // One copy of the 15 name bytes (a loop byte by byte otherwise): every load looks it up.
    static_assert(sizeof version_node.key == sizeof version);
    std::memcpy(version.data(), version_node.key.data(), version.size() - 1);
    std::int32_t index = 0;
    VersionIndex(version, index);
    return index;
}

template <typename Visit>
void ForEachObject(Visit visit) {
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next)
        for (target_node* t = v->child; t != nullptr; t = t->next)
            visit(*v, *t);
}

// PRINT, EXPTABLE and TABLE show what they find: for them the banks are searched with the
// series and matrices they do not require reported missing, and the others not.
void LocateWithCommandFlags() {
    const std::uint8_t code = CommandLoop.current_code;
    const bool invert = code == CmdPRINT || code == CmdEXPTABLE || code == CmdTABLE;
    const auto flip = [](target_node&, target_node& t) {
        if (t.type == ObjectTypeSeries || t.type == ObjectTypeMatrix)
            t.must_exist = t.must_exist != 0 ? 0 : 1;
    };
    if (invert) ForEachObject(flip);
    if (CommandStatus != 0) LocateAllTargets();
    if (invert) ForEachObject(flip);
}

// A period of the session frequency at another, through its first or last day.
std::int64_t FromSession(std::int64_t period, std::int32_t frequency, bool start) {
    if (frequency == Settings.session.frequency_code) return period;
    period_date_type date;
    PeriodToDate(ClampPeriod(period), start, date);
    std::int32_t converted = 0;
    DateToPeriodAt(date, start, frequency, converted);
    return converted;
}

// A period of another frequency at the session's, through its first or last day.
std::int64_t ToSession(std::int64_t period, std::int32_t frequency, bool start) {
    if (frequency == Settings.session.frequency_code) return period;
    period_date_type date;
    PeriodToDateAt(ClampPeriod(period), frequency, start, date);
    return DateToPeriod(date, start);
}

// The periods a series target needs at a frequency: PERIOD shifted by its lags (a lag counts
// backwards), and PERIOD itself when the command writes the series.
period_range NeededRange(const target_node& target, std::int32_t frequency) {
    const std::int64_t period_first = Settings.session.first_period;
    const std::int64_t period_last = Settings.session.last_period;
    period_range need{period_first, period_last};
    // The floor of period 1 only applies to a lag that was used.
    if (target.lag_high != NoHighLag)
        need.first = target.lag_high >= period_first ? 1 : period_first - target.lag_high;
    if (target.lag_low != NoLowLag)
        need.last = target.lag_low >= period_last ? 1 : period_last - target.lag_low;
    if (target.read_only == 0) {
        need.first = std::min(need.first, period_first);
        need.last = std::max(need.last, period_last);
    }
    need.first = FromSession(need.first, frequency, true);
    need.last = FromSession(need.last, frequency, false);
    return need;
}

// The held and data ranges of a pool record at the session frequency.
void RangesAtSession(const series_type& record, period_range& held, period_range& data) {
    held.first = ToSession(record.first_held, record.frequency, true);
    held.last = ToSession(record.last_held, record.frequency, false);
    data.first = ToSession(record.first_data, record.frequency, true);
    data.last = ToSession(record.last_data, record.frequency, false);
}

// Step 2 of loading: a pool copy of the target under this version, highest slot first.
void MatchPoolCopy(target_node& target, std::int32_t version_index) {
    int best_rank = NoRank;
    for (int s : PoolCopySlots(target.key, version_index)) {
        series_type* record = SeriesRecord(s);
        const int rank = RankOf(record->bank_slot);
        if (target.bank_slot == 0) {
            if (record->first_in_search != 0) {
                target.bank_slot = record->bank_slot;
            } else if (InSearchList(record->bank_slot)) {
                if (rank == 1) {
                    record->first_in_search = 1;
                    target.bank_slot = record->bank_slot;
                } else if (rank < best_rank) {
                    best_rank = rank;
                    target.pool_slot = static_cast<std::int16_t>(s);
                }
            }
        }
        if (record->bank_slot == target.bank_slot) {
            // A target already located keeps the block its bank's index gave it now.
            if (target.found == 0) target.record = record->record_block;
            target.found = 1;
            target.pool_slot = static_cast<std::int16_t>(s);
            break;
        }
        if (target.read_only == 0 && record->first_in_search != 0 &&
            rank > RankOf(target.bank_slot))
            record->first_in_search = 0;
    }
    if (series_type* record = SeriesRecord(target.pool_slot))
        record->use_stamp = SeriesPool.use_stamp;
}

void ReusePoolCopies() {
    for (target_node* v = TargetMemory.root; v != nullptr && CommandStatus != 0; v = v->next) {
        const std::int32_t index = VersionIndexOf(*v);
        if (CommandStatus == 0) return;
        if (!AnySeriesOfVersion(index)) continue;
        // A target a command located before loading (to check its matrices, say) still takes
        // the pool copy of its bank: reading a second copy would leave the first behind, and
        // a later write reaches only one of them, so the other would be read stale.
        for (target_node* t = v->child; t != nullptr; t = t->next)
            if (t->type == ObjectTypeSeries &&
                (t->found == 0 || (t->bank_slot != 0 && t->pool_slot == 0 && t->loaded == 0)))
                MatchPoolCopy(*t, index);
    }
}

void Accumulate(const target_node& target, const series_type& record, range_accumulators& acc) {
    if (target.must_exist == 0 || target.lag_low >= NoLowLag) return;
    period_range held;
    period_range data;
    RangesAtSession(record, held, data);
    const std::int64_t low = target.lag_low;
    const std::int64_t high = target.lag_high;
    // A series that is only written with no lag does not bound the end of the range.
    const bool bounds_last = target.read_only != 0 || low != 0;
    acc.union_first = std::min(acc.union_first, held.first + low);
    if (bounds_last) acc.union_last = std::max(acc.union_last, held.last + high);
    acc.intersection_first = std::max(acc.intersection_first, held.first + high);
    if (bounds_last) acc.intersection_last = std::min(acc.intersection_last, held.last + low);

    std::int32_t& command = SeriesPool.CommandFrequency;
    if (record.frequency == command) return;
    if (command == 0) {
        command = record.frequency;
        return;
    }
    SeriesPool.MixedFrequency = 1;
    // The command runs at the finer frequency when the coarser can be collapsed into.
    if (IsCoarserFrequency(record.frequency, command)) command = record.frequency;
}

// Reads the target's stored series into a fresh pool record over what its lags need.
void ReadStoredSeries(target_node& target) {
    std::string label;
    std::string source;
    std::int32_t frequency = 0;
    std::int32_t data_first = 0;
    std::int32_t data_last = 0;
    // A series the command writes keeps its texts, which its rewrite then need not read again.
    const bool writes = target.read_only == 0;
    ReadObjectHeader(target, label, source, writes, writes, true, frequency, data_first, data_last);
    if (CommandStatus == 0) return;
    const period_range need = NeededRange(target, frequency);
    std::int64_t first = std::max<std::int64_t>(need.first, data_first);
    std::int64_t last = std::min<std::int64_t>(need.last, data_last);
    // No overlap: one period at the edge of the data next to what is needed.
    if (first > last) {
        if (need.first > data_last) {
            first = last;
        } else {
            last = first;
        }
    }
    const std::int32_t version_index =
        target.version != nullptr ? VersionIndexOf(*target.version) : 0;
    if (CommandStatus == 0) return;
    int slot = 0;
    // Born with its key, version and stamp: the pool's indexes take them once.
    FindBornSeriesSlotFor(
        slot, ClampPeriod(first), ClampPeriod(last),
        series_birth{.key = target.key, .version = version_index, .stamp = SeriesPool.use_stamp});
    if (CommandStatus == 0) return;
    series_type& record = *SeriesRecord(slot);
    record.record_block = target.record;
    record.bank_slot = target.bank_slot;
    record.frequency = frequency;
    record.first_held = ClampPeriod(first);
    record.last_held = ClampPeriod(last);
    record.first_data = data_first;
    record.last_data = data_last;
    record.offset = static_cast<std::int32_t>(1 - std::int64_t{record.first_held});
    record.first_in_search =
        target.any_bank != 0 || (RankOf(target.bank_slot) == 1 && InSearchList(1)) ? 1 : 0;
    target.pool_slot = static_cast<std::int16_t>(slot);
    ReadSeriesValues(target, record.first_held, record.last_held);
}

void LoadSeriesTarget(target_node& target, range_accumulators& acc) {
    target_node* twin = target.child;
    if (twin != nullptr) {
        const std::uint8_t must_exist = target.must_exist | twin->must_exist;
        const std::uint8_t read_only = target.read_only & twin->read_only;
        const std::int16_t low = std::min(target.lag_low, twin->lag_low);
        const std::int16_t high = std::max(target.lag_high, twin->lag_high);
        for (target_node* t : {&target, twin}) {
            t->must_exist = must_exist;
            t->read_only = read_only;
            t->lag_low = low;
            t->lag_high = high;
        }
    }

    bool usable = false;
    series_type* record = SeriesRecord(target.pool_slot);
    if (record != nullptr && record->bank_slot == target.bank_slot) {
        if (target.any_bank != 0) record->first_in_search = 1;
        const period_range need = NeededRange(target, Settings.session.frequency_code);
        period_range held;
        period_range data;
        RangesAtSession(*record, held, data);
        // Stale: the copy stops short of the need where the bank has more.
        const bool stale = (held.first > need.first && data.first < held.first) ||
                           (held.last < need.last && data.last > held.last);
        // A copy that came from no bank cannot be read again, so it is used as it is.
        if (stale && target.bank_slot != 0) {
            record->key = BlankPoolKey;
            record->use_stamp = 0;
        } else {
            usable = true;
        }
    }
    if (!usable) {
        target.pool_slot = 0;
        ReadStoredSeries(target);
        record = SeriesRecord(target.pool_slot);
    }
    if (CommandStatus == 0 || record == nullptr) return;
    Accumulate(target, *record, acc);
    target.loaded = 1;
    if (twin != nullptr) {
        twin->pool_slot = target.pool_slot;
        twin->loaded = 1;
    }
}

// Step 1 of loading the matrices: a pool copy with the key and version, from the target's
// bank or, for a target naming none, from any.
void MatchPoolMatrix(target_node& target) {
    const std::int32_t index = target.version != nullptr ? VersionIndexOf(*target.version) : 0;
    if (CommandStatus == 0) return;
    for (int s : PoolCopySlots(target.key, index)) {
        series_type* record = SeriesRecord(s);
        if (target.bank_slot != 0 && record->bank_slot != target.bank_slot) continue;
        target.found = 1;
        target.pool_slot = static_cast<std::int16_t>(s);
        record->use_stamp = SeriesPool.use_stamp;
        return;
    }
}

void ReadStoredMatrix(target_node& target) {
    OpenObjectNoLabel(target);
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    ReadMatrixSize(target, rows, columns);
    if (CommandStatus == 0) return;
    const std::int32_t version_index =
        target.version != nullptr ? VersionIndexOf(*target.version) : 0;
    if (CommandStatus == 0) return;
    int slot = 0;
    FindMatrixSlot(slot, rows, columns);
    if (CommandStatus == 0) return;
    LoadMatrixRecord(target, slot, version_index, rows, columns);
}

}  // namespace

void LoadCommandSeries(std::int32_t& first, std::int32_t& last, std::uint8_t mode) {
    SeriesPool.CommandFrequency = 0;
    SeriesPool.MixedFrequency = 0;
    range_accumulators acc;

    if (CommandStatus != 0) ReusePoolCopies();
    if (CommandStatus != 0) LocateWithCommandFlags();
    if (CommandStatus != 0) {
        CrossLinkTargets();
        for (target_node* v = TargetMemory.root; v != nullptr && CommandStatus != 0; v = v->next)
            for (target_node* t = v->child; t != nullptr && CommandStatus != 0; t = t->next)
                if (t->type == ObjectTypeSeries && t->found != 0 && t->loaded == 0)
                    LoadSeriesTarget(*t, acc);
    }

    std::int64_t f = 0;
    std::int64_t l = 0;
    if (mode != IntersectionRange) {
        f = acc.union_first == MaxPeriod ? 0 : acc.union_first;
        l = acc.union_last == 0 ? MaxPeriod : acc.union_last;
    } else {
        f = acc.intersection_first;
        l = acc.intersection_last;
    }
    f = std::max<std::int64_t>(f, Settings.session.first_period);
    l = std::min<std::int64_t>(l, Settings.session.last_period);
    first = ClampPeriod(f);
    last = ClampPeriod(l);
    if (f > l && CommandStatus != 0) ReportCommandError("NODATA");

    if (SeriesPool.CommandFrequency == 0)
        SeriesPool.CommandFrequency = Settings.session.frequency_code;
    if (CommandStatus != 0) LoadListedSeries();
}

void LoadListedSeries() {
    if (CommandStatus == 0) return;
    const bool pool_empty = SeriesPool.slots_in_use == 0;
    bool missing = false;
    ForEachObject([&](target_node&, target_node& t) {
        if (t.type != ObjectTypeMatrix || t.pool_slot != 0 || CommandStatus == 0) return;
        if (!pool_empty) MatchPoolMatrix(t);
        if (t.found == 0) missing = true;
    });
    if (CommandStatus == 0) return;
    if (missing) LocateWithCommandFlags();
    ForEachObject([](target_node&, target_node& t) {
        if (t.type == ObjectTypeMatrix && t.pool_slot == 0 && t.found != 0 && CommandStatus != 0)
            ReadStoredMatrix(t);
    });
}

}  // namespace quorin
