// Storing a pool series: the values the pool record holds go down to put_series as a span,
// and what put_series reports comes back into the record (where the series is stored now,
// the values kept from the bank, or a copy that no longer stands for the stored object).
#include "banks/series_store.h"

#include <algorithm>
#include <span>
#include <vector>

#include "banks/open_banks.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/object_lists.h"
#include "kernel/series_pool.h"

namespace quorin {

namespace {

put_series_result PoolSlotFailure(std::string_view line) {
    CommandStatus = 0;
    put_series_result result;
    result.failure = line;
    return result;
}

void DropPoolCopy(series_type& record) {
    pool_key blank;
    blank.fill(' ');
    record.key = blank;
    record.use_stamp = 0;
}

// The values the record holds for first_held..last_held as one span: the record's own values
// when they cover those periods, else a copy in room with NA where they do not.
std::span<const double> HeldValues(const series_type& record, std::vector<double>& room) {
    if (record.first_held > record.last_held) return {};
    const std::int64_t count = std::int64_t{record.last_held} - record.first_held + 1;
    const std::int64_t at = std::int64_t{record.first_held} + record.offset - 1;
    if (at >= 0 && at + count <= record.value_count)
        return {record.values() + at, static_cast<std::size_t>(count)};
    room.assign(static_cast<std::size_t>(count), NA);
    for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t i = at + k;
        if (i >= 0 && i < record.value_count)
            room[static_cast<std::size_t>(k)] = record.values()[i];
    }
    return room;
}

// Whether the series goes to a native bank, where the command's record is held for the rest
// of the command once written.
bool WritesNative(const series_type& record, bool protect_bank) {
    const int primary = BankTable.order[1];
    const bank_type* bank = BankAt(record.bank_slot != 0 ? record.bank_slot : primary);
    if (bank == nullptr) return false;
    if (!bank->external) return true;
    const bank_type* first = BankAt(primary);
    return (bank->is_protected || protect_bank) && first != nullptr && !first->external;
}

// The pool record after the write: it follows the stored object, takes the values kept from
// the bank, or is dropped when it no longer stands for what the bank holds.
void KeepPoolCopyInStep(series_type& record, const put_series_result& result) {
    if (result.moved) {
        record.bank_slot = 0;
        record.record_block = 0;
        record.first_in_search = 1;
    }
    if (result.copies_stale) {
        for (int copy : PoolCopySlots(record.key, record.version_index)) {
            series_type* other = SeriesRecord(copy);
            if (other == nullptr || other == &record || other->bank_slot != result.bank_slot)
                continue;
            DropPoolCopy(*other);
        }
    }
    if (result.stale) {
        DropPoolCopy(record);
        return;
    }
    if (!result.written) return;
    const auto merged_count = static_cast<std::int64_t>(result.merged.size());
    const std::int64_t from = std::max<std::int64_t>(record.first_held, result.merged_first);
    const std::int64_t to =
        std::min<std::int64_t>(record.last_held, result.merged_first + merged_count - 1);
    for (std::int64_t t = from; t <= to; ++t) {
        const std::int64_t i = t + record.offset - 1;
        if (i >= 0 && i < record.value_count)
            record.values()[i] = result.merged[static_cast<std::size_t>(t - result.merged_first)];
    }
    record.first_data = result.written_first;
    record.last_data = result.written_last;
    record.record_block = result.record_block;
    record.bank_slot = result.bank_slot;
}

}  // namespace

put_series_result StorePoolSeries(target_node& target, std::int32_t first, std::int32_t last,
                                  std::optional<std::string_view> source,
                                  std::optional<std::string_view> label,
                                  const write_modes_type& modes, bool protect_bank,
                                  bool read_back) {
    if (CommandStatus == 0) return {};
    if (target.pool_slot == 0) return PoolSlotFailure("LOCATION NOT SET FOR put_series");
    series_type* record = SeriesRecord(target.pool_slot);
    if (record == nullptr) return PoolSlotFailure("NO SERIES AT LOCATION FOR put_series");
    std::vector<double> room;
    series_write series;
    series.first = first;
    series.last = last;
    series.held_first = record->first_held;
    series.values = HeldValues(*record, room);
    series.frequency = record->frequency;
    series.bank_slot = record->bank_slot;
    series.record_block = record->record_block;
    series.source = source;
    series.label = label;
    series.protect_bank = protect_bank;
    series.read_back = read_back;
    // The command holds its series from here on.
    if (record->bank_slot <= BankTable.count && WritesNative(*record, protect_bank))
        record->use_stamp = SeriesPool.use_stamp;
    const put_series_result result = put_series(target, series, modes);
    KeepPoolCopyInStep(*record, result);
    return result;
}

}  // namespace quorin
