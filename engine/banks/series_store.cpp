// Storing a pool series or matrix: the values the pool record holds go down to the bank write
// as a span, and what put_series reports comes back into the record (where the series is
// stored now, the values kept from the bank, or a copy that no longer stands for the stored
// object).
#include "banks/series_store.h"

#include <algorithm>
#include <span>
#include <vector>

#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/object_lists.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"

namespace quorin {

namespace {

put_series_result PoolSlotFailure(std::string_view line) {
    CommandStatus = 0;
    put_series_result result;
    result.failure = line;
    return result;
}

int BankSlotOf(const target_node& target) {
    return target.bank_slot != 0 ? target.bank_slot : BankTable.order[1];
}

// The pool matrix of a slot when it holds rows x columns values.
const series_type* MatrixRecord(int slot, std::int32_t rows, std::int32_t columns) {
    const series_type* record = SeriesRecord(slot);
    if (record == nullptr || rows < 0 || columns < 0 ||
        std::int64_t{rows} * columns > record->value_count)
        return nullptr;
    return record;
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
            DropPoolRecord(*other);
        }
    }
    if (result.stale) {
        DropPoolRecord(record);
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
    put_series_result result = put_series(target, series, modes);
    KeepPoolCopyInStep(*record, result);
    // The merged values are in the pool copy now; their room serves the next rewrite.
    GiveBackMergedRoom(result.merged);
    return result;
}

// ---- Matrices ----------------------------------------------------------------------------

void WriteMatrix(target_node& target, std::string_view label, std::int32_t rows, bool forget,
                 int matrix_slot, std::int32_t columns) {
    if (CommandStatus != 0) {
        const series_type* matrix = MatrixRecord(matrix_slot, rows, columns);
        if (matrix == nullptr) {
            ReportWriteError(BankSlotOf(target));
        } else {
            WriteMatrixValues(target, label, rows, false,
                              std::span<const double>(matrix->values(), matrix->value_count),
                              columns);
        }
    }
    if (forget) DropTargetPoolCopy(target);
}

std::string_view WriteMatrixObject(target_node& target, std::string_view label) {
    if (CommandStatus == 0) return {};
    const series_type* matrix = SeriesRecord(target.pool_slot);
    if (matrix == nullptr) {
        CommandStatus = 0;
        return "NO SERIES AT LOCATION FOR put_series";
    }
    WriteMatrix(target, label, matrix->rows, false, target.pool_slot, matrix->columns);
    return {};
}

void WriteMatrixAs(const Name16& bank, const Name16& name, const Name16& version, bool forget,
                   int matrix_slot, std::int32_t columns, std::int32_t rows,
                   std::string_view label) {
    if (CommandStatus == 0) return;
    target_node* node = nullptr;
    AddTarget(bank, name, version, node, false, false, TypeMatrix);
    if (node == nullptr || CommandStatus == 0) return;
    node->pool_slot = static_cast<std::int16_t>(matrix_slot);
    WriteMatrix(*node, label, rows, forget, matrix_slot, columns);
}

void WriteWorkMatrix(const Name16& name, std::int32_t rows, std::int32_t columns, int matrix_slot) {
    WriteMatrixAs(BlankName16, name, DefaultVersion(TypeMatrix), true, matrix_slot, columns, rows,
                  "");
}

void WriteSymmetricMatrix(target_node& target, std::string_view label, std::int32_t n,
                          std::span<const double> packed) {
    if (CommandStatus == 0) return;
    if (n < 0 || n > INT16_MAX ||
        std::int64_t{n} * (n + 1) / 2 > static_cast<std::int64_t>(packed.size())) {
        ReportWriteError(BankSlotOf(target));
        return;
    }
    int slot = 0;
    FindMatrixSlot(slot, n, n);
    if (CommandStatus == 0) return;
    series_type& matrix = *SeriesRecord(slot);
    matrix.key = target.key;
    matrix.use_stamp = SeriesPool.use_stamp;
    matrix.rows = n;
    matrix.columns = n;
    matrix.bank_slot = target.bank_slot;
    matrix.record_block = target.record;
    for (std::int64_t r = 1; r <= n; ++r) {
        for (std::int64_t c = 1; c <= r; ++c) {
            const double value = packed[static_cast<std::size_t>(c + r * (r - 1) / 2 - 1)];
            matrix.values()[(r - 1) * n + (c - 1)] = value;
            matrix.values()[(c - 1) * n + (r - 1)] = value;
        }
    }
    target.pool_slot = static_cast<std::int16_t>(slot);
    WriteMatrix(target, label, n, true, slot, n);
}

}  // namespace quorin
