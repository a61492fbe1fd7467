// Object bodies: series under the write modes, matrices, lists, documents and structures.
// A series rewrite reads the old record first (its label, source and values when they are
// kept), and only then starts the new record over the old chain, so that any failure before
// the write leaves the stored object as it was.
#include "banks/object_bodies.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>

#include "banks/bank_format.h"
#include "banks/database_link.h"
#include "banks/missed_descent.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "estim/four_lanes.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {

object_bodies_type ObjectBodies;

namespace {

constexpr std::uint8_t ValueWidth = 8;
// Values moved between a record and a pool series together.
constexpr std::size_t ValueChunk = 256;
constexpr std::int32_t MaxDocumentLines = 32767;
constexpr std::int32_t MaxStructureFields = 32767 / 4;

// The refusals on a pool or bank slot are plain lines, not message keys: the command fails
// and the caller shows the line.
std::string_view FailPutSeries(std::string_view line) {
    CommandStatus = 0;
    return line;
}

put_series_result PutSeriesFailure(std::string_view line) {
    put_series_result result;
    result.failure = FailPutSeries(line);
    return result;
}

int PrimarySlot() {
    return BankTable.order[1];
}

int BankSlotOf(const target_node& target) {
    return target.bank_slot != 0 ? target.bank_slot : PrimarySlot();
}

// Whether the target's bank (the primary bank when it has none) is a database bank.
bool InDatabaseBank(const target_node& target) {
    const bank_type* bank = BankAt(BankSlotOf(target));
    return bank != nullptr && bank->external;
}

void SetPoolValue(series_type& record, std::int64_t t, double value) {
    const std::int64_t i = t + record.offset - 1;
    if (t < record.first_held || t > record.last_held || i < 0 || i >= record.value_count) return;
    record.values()[i] = value;
}

// The version index of the target's version (the session default of its type without one).
std::int32_t TargetVersionIndex(const target_node& target) {
    Name16 version = BlankName16;
    if (target.version != nullptr) {
        std::copy(target.version->key.begin(), target.version->key.end() - 1, version.begin());
    } else {
        version = DefaultVersion(target.type % 2 == 1 ? target.type - 1 : target.type);
    }
    std::int32_t index = 0;
    VersionIndex(version, index);
    return index;
}

// The values of a stretch a stored series counts as missing: NA or more.
std::int32_t CountStoredMissing(const double* values, std::size_t count) {
    return static_cast<std::int32_t>(
        std::count_if(values, values + count, [](double v) { return v >= NA; }));
}

#if QUORIN_LANES_BUILT
// The same four values at a time: each lane's compare gives -1 where a value is missing.
QUORIN_FOUR_LANES std::int32_t CountStoredMissingAvx2(const double* values, std::size_t count) {
    const __m256d limit = _mm256_set1_pd(NA);
    __m256i negated = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        negated = _mm256_add_epi64(negated, _mm256_castpd_si256(_mm256_cmp_pd(
                                                _mm256_loadu_pd(values + i), limit, _CMP_GE_OQ)));
    alignas(32) std::int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), negated);
    return static_cast<std::int32_t>(-(lanes[0] + lanes[1] + lanes[2] + lanes[3])) +
           CountStoredMissing(values + i, count - i);
}
#endif

std::int32_t CountMissingValues(const double* values, std::size_t count) {
#if QUORIN_LANES_BUILT
    // A short stretch (a rewrite of a value or a few) is not worth the lanes' set-up.
    if (count >= 16) {
        static const bool wide = __builtin_cpu_supports("avx2") != 0;
        if (wide) return CountStoredMissingAvx2(values, count);
    }
#endif
    return CountStoredMissing(values, count);
}

// Writes the series body after the common head: the values of first..last, from the held
// values (held_first on) and NA for the periods they do not cover; gives the number of missing
// values written.
std::int32_t WriteSeriesBody(std::string_view source, std::int32_t frequency, std::int32_t first,
                             std::int32_t last, std::int64_t held_first,
                             std::span<const double> held) {
    WriteRecordString(source);
    WriteRecordInt32(frequency);
    WriteRecordInt32(first);
    WriteRecordInt32(last);
    WriteRecordByte(ValueWidth);
    std::int32_t missing = 0;
    // Left unset: a stretch is filled before it is used, and most writes never use it.
    std::array<double, ValueChunk> chunk;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    const auto held_count = static_cast<std::int64_t>(held.size());
    for (std::int64_t t = first; t <= last && CommandStatus != 0;) {
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::int64_t>(ValueChunk, std::int64_t{last} - t + 1));
        const std::int64_t i = t - held_first;
        // A stretch the held values cover whole goes out from them directly.
        const bool whole = i >= 0 && i + static_cast<std::int64_t>(count) <= held_count;
        const double* const values = whole ? held.data() + i : chunk.data();
        if (!whole) {
            for (std::size_t k = 0; k < count; ++k) {
                const std::int64_t at = i + static_cast<std::int64_t>(k);
                chunk[k] = at >= 0 && at < held_count ? held[static_cast<std::size_t>(at)] : NA;
            }
        }
        missing += CountMissingValues(values, count);
        WriteRecordReals(std::span(values, count));
        t += static_cast<std::int64_t>(count);
    }
    FlushRecordBlock(false);
    return missing;
}

// Reads the stored values that follow into out, setting what value after value would have set
// up to a failure.
void ReadStoredValues(std::span<double> out) {
    for (std::size_t at = 0; at < out.size() && CommandStatus != 0;) {
        const std::size_t count = std::min(ValueChunk, out.size() - at);
        ReadRecordReals(out.subspan(at, count));
        at += count;
    }
}

// Reads the stored values of periods from..to into the pool record (none when it is null),
// setting what value after value would have set up to a failure.
void ReadValuesInto(series_type* record, std::int64_t from, std::int64_t to) {
    // Left unset: only the values a read gives are used, and a series of one value would
    // otherwise pay for clearing all 2 KB of it.
    std::array<double, ValueChunk> chunk;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    for (std::int64_t t = from; t <= to && CommandStatus != 0;) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::int64_t>(ValueChunk, to - t + 1));
        const std::size_t read = ReadRecordReals(std::span(chunk.data(), count));
        if (record != nullptr)
            for (std::size_t k = 0; k < read; ++k)
                SetPoolValue(*record, t + static_cast<std::int64_t>(k), chunk[k]);
        t += static_cast<std::int64_t>(count);
    }
}

// Blocks the record of a series takes. A record longer than a chain may be is refused before
// its first block is written, so that the stored record stays whole.
std::int64_t SeriesRecordBlocks(std::size_t label, std::size_t source, std::int64_t count) {
    std::int64_t blocks = 1;
    std::int64_t position = 0;
    const auto fixed = [&](int width) {
        if (position + width > BlockDataSize) {
            ++blocks;
            position = 0;
        }
        position += width;
    };
    const auto characters = [&](std::int64_t n) {
        while (n > 0) {
            if (position >= BlockDataSize) {
                ++blocks;
                position = 0;
            }
            const std::int64_t step = std::min<std::int64_t>(n, BlockDataSize - position);
            position += step;
            n -= step;
        }
    };
    characters(2);  // format mark
    fixed(BankKeySize);
    fixed(4);
    characters(static_cast<std::int64_t>(label));
    fixed(4);  // date stamp
    fixed(4);
    characters(static_cast<std::int64_t>(source));
    fixed(4);
    fixed(4);
    fixed(4);
    characters(1);  // value width
    const std::int64_t here = (BlockDataSize - position) / ValueWidth;
    const std::int64_t per_block = BlockDataSize / ValueWidth;
    if (count > here) blocks += (count - here + per_block - 1) / per_block;
    return blocks;
}

// What the old record of a series gave for its rewrite.
struct stored_series {
    std::string label;
    std::string source;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// The periods a write covers: first..last, and outside REPLACE the held periods too.
struct write_range {
    std::int64_t first = 0;
    std::int64_t last = 0;
};
write_range WrittenRange(const series_write& series, std::uint8_t modify) {
    write_range r{series.first, series.last};
    if (r.last >= r.first && modify != ModifyReplace && series.holds_values()) {
        r.first = std::min<std::int64_t>(r.first, series.held_first);
        r.last = std::max<std::int64_t>(r.last, series.held_last());
    }
    return r;
}

// The values a rewrite stores when the old record's values are kept: lo..hi, the stored values
// first, then over f..l what the command handed down, unless the stored value stays (EXTEND
// keeps every stored value, EXTRACT keeps one where the new value is missing). With keep_only
// (nothing new) they are the stored values alone. Reading follows the stored head.
struct merged_values {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::vector<double> values;
};

// Room given back by GiveBackMergedRoom; it holds no values between two rewrites.
std::vector<double> SpareMergedRoom;
std::optional<merged_values> MergeStoredValues(const series_write& series,
                                               const stored_series& stored, write_range range,
                                               bool keep_only, std::uint8_t mode) {
    std::int64_t lo = stored.first;
    std::int64_t hi = stored.last;
    if (!keep_only) {
        lo = std::min(lo, range.first);
        hi = std::max(hi, range.last);
    }
    // The merged series is held in memory as any series of a command.
    if ((hi < lo ? 1 : hi - lo + 1) > MaxSeriesValues) {
        ReportCommandError("MANYOBS");
        return std::nullopt;
    }
    merged_values m{lo, hi, std::move(SpareMergedRoom)};
    SpareMergedRoom = {};
    m.values.assign(static_cast<std::size_t>(std::max<std::int64_t>(hi - lo + 1, 0)), NA);
    if (stored.last >= stored.first)
        ReadStoredValues(std::span(m.values).subspan(
            static_cast<std::size_t>(stored.first - lo),
            static_cast<std::size_t>(std::int64_t{stored.last} - stored.first + 1)));
    const bool extract = CommandLoop.current_code == CmdEXTRACT;
    for (std::int64_t t = range.first; t <= range.last && !keep_only; ++t) {
        double& kept = m.values[static_cast<std::size_t>(t - lo)];
        const double new_value = series.value_at(t);
        const bool keep_stored = mode == ModifyExtend ? kept < NA : extract && new_value == NA;
        if (!keep_stored) kept = new_value;
    }
    return m;
}

// Whether a rewrite can keep a stored value: it writes nothing new, or it merges (the same
// frequency, not REPLACE) and the stored range reaches outside the written one, or EXTEND or
// EXTRACT may keep a value inside it. When it cannot, the merge (MergeStoredValues) would write
// every period of the range from the values handed down, as a write without a merge does. An
// empty stored range still widens the merge by its ends, and a range longer than a merge may
// hold is refused by it (MANYOBS): both count as kept.
bool KeepsStoredValues(const stored_series& stored, write_range range, std::int32_t frequency,
                       std::uint8_t mode) {
    if (range.last < range.first || range.last - range.first + 1 > MaxSeriesValues) return true;
    if (stored.frequency != frequency || mode == ModifyReplace) return false;
    return mode == ModifyExtend || CommandLoop.current_code == CmdEXTRACT ||
           stored.first < range.first || stored.last > range.last;
}

// The old record of a rewrite as the load of this command read it, when that still stands
// (read_series_texts): its range, and its texts as views of the kept ones.
bool TakeReadTexts(int slot, std::int32_t record_block, stored_series& stored,
                   std::string_view& label, std::string_view& source) {
    const read_series_texts& texts = ObjectBodies.texts;
    const bank_type* bank = BankAt(slot);
    if (!texts.valid || bank == nullptr || texts.slot != slot ||
        texts.record_block != record_block || texts.command_stamp != SeriesPool.use_stamp ||
        texts.rewrites != bank->rewrite_counter || texts.index_changes != IndexChanges)
        return false;
    label = texts.label;
    source = texts.source;
    stored.frequency = texts.frequency;
    stored.first = texts.first;
    stored.last = texts.last;
    return true;
}

}  // namespace

void InitObjectBodies() {
    ObjectBodies = object_bodies_type{};
}

void DefineDatabankOptions(settings_request_type& request) {
    static const Key8 modify_choices[3] = {MakeKey8("OVERLAY"), MakeKey8("EXTEND"),
                                           MakeKey8("REPLACE")};
    write_modes_type& modes = Settings.write_modes;
    SettingBool(request, MakeKey8("OVERWRIT"), modes.OVERWRIT, true);
    SettingBool(request, MakeKey8("CREATE"), modes.CREATE, false);
    SettingBool(request, MakeKey8("UPDATE"), modes.UPDATE, false);
    SettingChoice(request, MakeKey8("MODIFY"), modes.MODIFY, ModifyOverlay, modify_choices, 3);
}

void ResetDatabankOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineDatabankOptions(request);
}

bool CheckStoredCount(std::int64_t count, int width) {
    if (CommandStatus == 0) return false;
    std::int64_t fit = 0;
    if (width > 0) {
        fit = std::max(0, BlockDataSize - BankIo.position) / width;
        if (BankIo.next_block > 0) {
            // The chain list already holds the next block.
            const std::int64_t after =
                MaxChainBlocks - static_cast<std::int64_t>(BankIo.chain.size()) + 1;
            fit += std::max<std::int64_t>(after, 0) * (BlockDataSize / width);
        }
    }
    if (count < 0 || count > fit) {
        ReportDamagedBank(BankIo.read_slot);
        return false;
    }
    return true;
}

// ---- Series ------------------------------------------------------------------------------

put_series_result put_series(target_node& target, const series_write& series,
                             const write_modes_type& modes) {
    if (CommandStatus == 0) return {};
    if (series.bank_slot > BankTable.count)
        return PutSeriesFailure("DF NOT SET IN PSERIES FOR put_series");
    const int slot = series.bank_slot != 0 ? series.bank_slot : PrimarySlot();
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr) {
        ReportWriteError(slot);
        return {};
    }
    if (!bank->external) return WriteSeriesRecord(target, series, modes);
    series_write w = series;
    bool moved = false;
    if (bank->is_protected || series.protect_bank) {
        // The stored copy stays: the series becomes a new object of the primary bank.
        w.bank_slot = 0;
        w.record_block = 0;
        w.protect_bank = false;
        moved = true;
        target.bank_slot = 0;
        target.record = 0;
        target.found = 0;
        const bank_type* primary = BankAt(PrimarySlot());
        if (primary != nullptr && !primary->external) {
            put_series_result result = WriteSeriesRecord(target, w, modes);
            result.moved = true;
            return result;
        }
    }
    const database_series_write written = WriteExternalSeries(target, w, modes);
    put_series_result result;
    result.written = written.written;
    result.created = written.created;
    result.refused = written.refused;
    result.first = written.first;
    result.last = written.last;
    result.missing = written.missing;
    const write_range range = WrittenRange(w, modes.MODIFY);
    result.written_first = static_cast<std::int32_t>(range.first);
    result.written_last = static_cast<std::int32_t>(range.last);
    result.bank_slot = static_cast<std::uint8_t>(w.bank_slot != 0 ? w.bank_slot : PrimarySlot());
    result.record_block = target.record;
    result.moved = moved;
    result.stale = !written.written || !w.read_back;
    result.copies_stale = written.written && !w.read_back;
    return result;
}

void GiveBackMergedRoom(std::vector<double>& merged) {
    merged.clear();
    if (merged.capacity() > SpareMergedRoom.capacity()) SpareMergedRoom = std::move(merged);
    merged = {};
}

bool WriteAllowedByModes(const write_modes_type& modes, bool exists) {
    if (exists && modes.CREATE) {
        ReportCommandError("CREATE");
    } else if (exists && !modes.OVERWRIT) {
        ReportCommandError("EXISTS");
    } else if (!exists && modes.UPDATE) {
        ReportCommandError("UPDATE");
    } else {
        return true;
    }
    return false;
}

put_series_result WriteSeriesRecord(target_node& target, const series_write& series,
                                    const write_modes_type& modes) {
    if (CommandStatus == 0) return {};
    const int slot = series.bank_slot != 0 ? series.bank_slot : PrimarySlot();
    const bool exists = series.bank_slot != 0 && series.record_block > 0;
    target.bank_slot = static_cast<std::uint8_t>(slot);
    target.record = exists ? series.record_block : 0;
    target.found = exists ? 1 : 0;

    const std::uint8_t mode = modes.MODIFY;
    const write_range range = WrittenRange(series, mode);
    if (!WriteAllowedByModes(modes, exists)) {
        put_series_result refused;
        refused.refused = true;
        refused.stale = true;
        return refused;
    }

    // The record to write: the range, its frequency, and where its values come from.
    std::int64_t write_first = range.first;
    std::int64_t write_last = range.last;
    std::int32_t frequency = Settings.session.frequency_code;
    std::optional<merged_values> merged;
    bool keep_only = false;
    stored_series stored;
    std::string_view stored_label;
    std::string_view stored_source;
    // The old record is not read again when the load of this command read it and none of its
    // values can be kept: the values handed down are then written as they are.
    const bool known =
        exists && TakeReadTexts(slot, series.record_block, stored, stored_label, stored_source) &&
        !KeepsStoredValues(stored, range, frequency, mode);
    if (exists && !known) {
        stored = stored_series{};
        OpenObjectStream(BankIo.read_header, target.key, target.record, !series.label.has_value(),
                         slot);
        stored.label = BankIo.read_header.label;
        if (series.source.has_value()) {
            SkipRecordText();
        } else {
            stored.source = ReadRecordString();
        }
        const series_range head = ReadSeriesRange();
        if (CommandStatus != 0 && head.width != ValueWidth) ReportDamagedBank(slot);
        stored.frequency = head.frequency;
        stored.first = head.first;
        stored.last = head.last;
        const std::int64_t stored_count =
            stored.last >= stored.first ? std::int64_t{stored.last} - stored.first + 1 : 0;
        CheckStoredCount(stored_count, ValueWidth);
        stored_label = stored.label;
        stored_source = stored.source;
    }
    if (exists && !known) {
        keep_only = range.last < range.first;
        if (CommandStatus != 0 &&
            (keep_only || (stored.frequency == frequency && mode != ModifyReplace))) {
            // Nothing new: the stored series goes back as it was, its frequency included.
            if (keep_only) frequency = stored.frequency;
            merged = MergeStoredValues(series, stored, range, keep_only, mode);
            if (merged.has_value()) {
                write_first = merged->first;
                write_last = merged->last;
            }
        }
    }

    put_series_result result;
    if (CommandStatus != 0) {
        const bank_type* bank = BankAt(slot);
        if (bank != nullptr && (bank->is_protected || series.protect_bank)) {
            result.moved = true;
            // A protected bank keeps its copy: the series becomes a new object of the
            // primary bank, which a reference naming no bank then finds first.
            target.bank_slot = 0;
            target.found = 0;
            target.record = 0;
        }
        const std::string_view label_text = series.label.has_value() ? *series.label : stored_label;
        const std::string_view source_text =
            series.source.has_value() ? *series.source : stored_source;
        const std::int32_t wf = static_cast<std::int32_t>(write_first);
        const std::int32_t wl = static_cast<std::int32_t>(write_last);
        const std::int64_t count = wl >= wf ? std::int64_t{wl} - wf + 1 : 0;
        const WholeRecordWrite whole;
        if (SeriesRecordBlocks(label_text.size(), source_text.size(), count) > MaxChainBlocks) {
            ReportWriteError(slot);
        } else {
            BeginObjectWrite(target, label_text);
        }
        result.missing =
            merged.has_value()
                ? WriteSeriesBody(source_text, frequency, wf, wl, merged->first, merged->values)
                : WriteSeriesBody(source_text, frequency, wf, wl, series.held_first, series.values);
        if (CommandStatus != 0) {
            result.written_first = wf;
            result.written_last = wl;
            result.record_block = target.record;
            result.bank_slot = target.bank_slot;
            target.found = 1;
        }
    }
    BankIo.write_header_fresh = true;
    if (CommandStatus == 0) {
        put_series_result failed;
        failed.moved = result.moved;
        failed.stale = true;
        return failed;
    }
    result.written = true;
    result.created = !exists || result.moved;
    result.first = result.written_first;
    result.last = result.written_last;
    if (merged.has_value() && !keep_only) {
        result.merged_first = static_cast<std::int32_t>(merged->first);
        result.merged = std::move(merged->values);
    }
    return result;
}

namespace {

void KeepReadTexts(const target_node& target, const std::string& label, const std::string& source,
                   const series_range& head) {
    const bank_type* bank = BankAt(target.bank_slot);
    // A stamp that has stopped at its limit no longer tells one command from the next.
    if (bank == nullptr || SeriesPool.use_stamp == std::numeric_limits<std::int32_t>::max()) return;
    read_series_texts& texts = ObjectBodies.texts;
    texts.valid = true;
    texts.slot = target.bank_slot;
    texts.record_block = target.record;
    texts.command_stamp = SeriesPool.use_stamp;
    texts.rewrites = bank->rewrite_counter;
    texts.index_changes = IndexChanges;
    texts.label = label;
    texts.source = source;
    texts.frequency = head.frequency;
    texts.first = head.first;
    texts.last = head.last;
}

}  // namespace

void ReadObjectHeader(const target_node& target, std::string& label, std::string& source,
                      bool read_source, bool read_label, bool open, std::int32_t& frequency,
                      std::int32_t& first, std::int32_t& last) {
    ObjectBodies.head = stored_series_head{};
    frequency = 0;
    first = 0;
    last = 0;
    if (CommandStatus == 0) return;
    if (InDatabaseBank(target)) {
        ReadExternalSeriesHeader(target, read_label ? &label : nullptr,
                                 read_source ? &source : nullptr, first, last, frequency);
        if (CommandStatus != 0)
            ObjectBodies.head = stored_series_head{true, frequency, first, last};
        return;
    }
    if (open) {
        OpenObjectStream(BankIo.read_header, target.key, target.record, read_label,
                         target.bank_slot);
        if (read_label) label = BankIo.read_header.label;
    }
    if (read_source) {
        source = ReadRecordString();
    } else {
        SkipRecordText();
    }
    const series_range head = ReadSeriesRange();
    if (CommandStatus == 0) return;
    if (head.width != ValueWidth) {
        ReportDamagedBank(BankIo.read_slot);
        return;
    }
    const std::int64_t count =
        head.last >= head.first ? std::int64_t{head.last} - head.first + 1 : 0;
    if (!CheckStoredCount(count, ValueWidth)) return;
    frequency = head.frequency;
    first = head.first;
    last = head.last;
    ObjectBodies.head = stored_series_head{true, head.frequency, head.first, head.last};
    if (open && read_label && read_source) KeepReadTexts(target, label, source, head);
}

void ReadSeriesValues(const target_node& target, std::int32_t first, std::int32_t last) {
    if (CommandStatus == 0 || !ObjectBodies.head.valid) return;
    series_type* record = SeriesRecord(target.pool_slot);
    const stored_series_head head = ObjectBodies.head;
    // The values are read once: a second call would start in the middle of them.
    ObjectBodies.head.valid = false;
    if (InDatabaseBank(target)) {
        ReadExternalSeriesValues(target, first, last);
        return;
    }
    const std::int64_t from = std::max(first, head.first);
    const std::int64_t to = std::min(last, head.last);
    if (from <= to) {
        if (from > head.first)
            SkipRecordItems(ValueWidth, static_cast<std::int32_t>(from - head.first));
        ReadValuesInto(record, from, to);
    }
    if (record == nullptr) return;
    // Periods asked for before and after the stored range, as far as the record holds them.
    const std::int64_t held_first = std::max<std::int64_t>(first, record->first_held);
    const std::int64_t held_last = std::min<std::int64_t>(last, record->last_held);
    for (std::int64_t t = held_first; t <= std::min(held_last, from - 1); ++t)
        SetPoolValue(*record, t, NA);
    for (std::int64_t t = std::max(held_first, to + 1); t <= held_last; ++t)
        SetPoolValue(*record, t, NA);
}

void OpenObjectRecord(const target_node& target, std::string& label, std::int32_t& date) {
    if (InDatabaseBank(target)) {
        ReadExternalObjectHeader(target, label, date);
        return;
    }
    OpenObjectWithLabel(target, label, date);
}

// ---- Matrices ----------------------------------------------------------------------------

void WriteMatrixValues(target_node& target, std::string_view label, std::int32_t rows, bool forget,
                       std::span<const double> values, std::int32_t columns) {
    if (CommandStatus != 0) {
        const std::int64_t count = std::int64_t{rows} * columns;
        if (rows < 0 || columns < 0 || rows > INT16_MAX || columns > INT16_MAX ||
            count > static_cast<std::int64_t>(values.size())) {
            ReportWriteError(BankSlotOf(target));
        } else if (InDatabaseBank(target)) {
            WriteExternalMatrix(target, label, rows, columns,
                                values.first(static_cast<std::size_t>(count)));
        } else {
            BeginObjectWrite(target, label);
            WriteRecordShort(static_cast<std::int16_t>(rows));
            WriteRecordShort(static_cast<std::int16_t>(columns));
            for (std::int64_t i = 0; i < count && CommandStatus != 0; ++i)
                WriteRecordReal(values[static_cast<std::size_t>(i)]);
            FlushRecordBlock(false);
            BankIo.write_header_fresh = true;
        }
    }
    if (forget) DropTargetPoolCopy(target);
}

void ReadMatrixSize(const target_node& target, std::int32_t& rows, std::int32_t& columns) {
    rows = 0;
    columns = 0;
    if (CommandStatus == 0) return;
    if (InDatabaseBank(target)) {
        ReadExternalMatrixSize(target, rows, columns);
        return;
    }
    const std::int32_t r = ReadRecordShort();
    const std::int32_t c = ReadRecordShort();
    if (CommandStatus == 0) return;
    if (r < 0 || c < 0) {
        ReportDamagedBank(BankIo.read_slot);
        return;
    }
    if (!CheckStoredCount(std::int64_t{r} * c, ValueWidth)) return;
    rows = r;
    columns = c;
}

void ReadMatrixValues(const target_node& target, std::int32_t rows, std::int32_t columns,
                      int matrix_slot) {
    if (CommandStatus == 0 || rows < 0 || columns < 0) return;
    const std::int64_t count = std::int64_t{rows} * columns;
    if (InDatabaseBank(target)) {
        std::vector<double> cells(static_cast<std::size_t>(count));
        ReadExternalMatrix(target, cells);
        series_type* matrix = SeriesRecord(matrix_slot);
        if (CommandStatus == 0 || matrix == nullptr) return;
        std::copy_n(cells.begin(), std::min<std::int64_t>(count, matrix->value_count),
                    matrix->values());
        return;
    }
    if (!CheckStoredCount(count, ValueWidth)) return;
    series_type* matrix = SeriesRecord(matrix_slot);
    for (std::int64_t i = 0; i < count && CommandStatus != 0; ++i) {
        const double value = ReadRecordReal();
        if (matrix != nullptr && i < matrix->value_count) matrix->values()[i] = value;
    }
}

void FindMatrixSlot(int& slot, std::int32_t rows, std::int32_t columns) {
    const std::int64_t cells = std::int64_t{rows} * columns;
    FindSeriesSlot(slot,
                   static_cast<std::int32_t>(std::min<std::int64_t>(cells, MaxSeriesValues + 1)));
}

void LoadMatrixRecord(target_node& target, int slot, std::int32_t version_index, std::int32_t rows,
                      std::int32_t columns) {
    series_type& matrix = *SeriesRecord(slot);
    matrix.key = target.key;
    matrix.version_index = version_index;
    matrix.use_stamp = SeriesPool.use_stamp;
    matrix.record_block = target.record;
    matrix.bank_slot = target.bank_slot;
    matrix.rows = rows;
    matrix.columns = columns;
    target.pool_slot = static_cast<std::int16_t>(slot);
    ReadMatrixValues(target, rows, columns, slot);
}

void ReadMatrix(target_node& target, std::string& label, std::int32_t& date) {
    if (CommandStatus == 0) return;
    OpenObjectRecord(target, label, date);
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    ReadMatrixSize(target, rows, columns);
    if (CommandStatus == 0) return;
    int slot = 0;
    FindMatrixSlot(slot, rows, columns);
    if (CommandStatus == 0) return;
    // Stamped before the version lookup, which may take pool slots that are not in use.
    SeriesRecord(slot)->use_stamp = SeriesPool.use_stamp;
    const std::int32_t version_index = TargetVersionIndex(target);
    if (CommandStatus == 0) return;
    LoadMatrixRecord(target, slot, version_index, rows, columns);
}

// ---- Lists, documents, structures --------------------------------------------------------

std::string_view WriteList(target_node& target, std::string_view label, std::string_view list) {
    if (CommandStatus == 0) return {};
    if (target.bank_slot > BankTable.count)
        return FailPutSeries("DF NOT SET IN PSERIES FOR put_series");
    if (InDatabaseBank(target)) {
        WriteExternalList(target, label, list);
        return {};
    }
    BeginObjectWrite(target, label);
    WriteRecordString(list);
    FlushRecordBlock(false);
    BankIo.write_header_fresh = true;
    return {};
}

void ReadList(const target_node& target, text_type& text, bool keep) {
    text = nullptr;
    if (CommandStatus == 0) return;
    if (InDatabaseBank(target)) {
        std::string list;
        ReadExternalList(target, list);
        if (CommandStatus == 0) return;
        text = StringToText(list);
        if (keep) DetachText(text);
        return;
    }
    OpenObjectNoLabel(target);
    text = ReadRecordText();
    if (CommandStatus == 0) {
        text = nullptr;
        return;
    }
    if (keep) DetachText(text);
}

void WriteDocument(target_node& target, std::span<const std::string> lines) {
    if (CommandStatus == 0) return;
    if (lines.size() > static_cast<std::size_t>(MaxDocumentLines)) {
        ReportWriteError(BankSlotOf(target));
        return;
    }
    if (InDatabaseBank(target)) {
        WriteExternalDocument(target, lines);
        return;
    }
    BeginObjectWrite(target, "");
    WriteRecordShort(static_cast<std::int16_t>(lines.size()));
    for (const std::string& line : lines)
        WriteRecordString(line);
    FlushRecordBlock(false);
    BankIo.write_header_fresh = true;
}

void ReadDocument(const target_node& target, std::vector<std::string>& lines) {
    lines.clear();
    if (CommandStatus == 0) return;
    if (InDatabaseBank(target)) {
        ReadExternalDocument(target, lines);
        return;
    }
    OpenObjectNoLabel(target);
    const std::int32_t count = ReadRecordShort();
    // Each line takes at least its 4-byte length.
    if (!CheckStoredCount(count, 4)) return;
    lines.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count && CommandStatus != 0; ++i)
        lines.push_back(ReadRecordString());
    if (CommandStatus == 0) lines.clear();
}

void WriteStructure(target_node& target, std::span<const structure_field> fields) {
    if (CommandStatus == 0) return;
    if (fields.size() > static_cast<std::size_t>(MaxStructureFields)) {
        ReportWriteError(BankSlotOf(target));
        return;
    }
    if (InDatabaseBank(target)) {
        std::vector<database_field> crossing;
        for (const structure_field& field : fields)
            crossing.push_back({field.name, field.label, field.length, field.format});
        WriteExternalStructure(target, crossing);
        return;
    }
    BeginObjectWrite(target, "");
    WriteRecordShort(static_cast<std::int16_t>(4 * fields.size()));
    for (const structure_field& field : fields) {
        WriteRecordString(std::string_view(field.name.data(), field.name.size()));
        WriteRecordString(field.label);
        std::array<char, 4> length{};
        std::snprintf(length.data(), length.size(), "%03d", std::clamp(field.length, 0, 999));
        WriteRecordString(std::string_view(length.data(), 3));
        WriteRecordString(std::string_view(&field.format, 1));
    }
    FlushRecordBlock(false);
    BankIo.write_header_fresh = true;
}

void ReadStructure(const target_node& target, std::vector<structure_field>& fields) {
    fields.clear();
    if (CommandStatus == 0) return;
    if (InDatabaseBank(target)) {
        std::vector<database_field> crossing;
        ReadExternalStructure(target, crossing);
        for (database_field& field : crossing)
            fields.push_back({field.name, std::move(field.label), field.length, field.format});
        return;
    }
    OpenObjectNoLabel(target);
    const std::int32_t stored = ReadRecordShort();
    if (CommandStatus == 0) return;
    if (stored < 0) {
        ReportDamagedBank(BankIo.read_slot);
        return;
    }
    const std::int32_t count = stored / 4;
    // A field is four texts of at least their 4-byte lengths.
    if (!CheckStoredCount(count, 16)) return;
    fields.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count && CommandStatus != 0; ++i) {
        structure_field field;
        field.name = MakeName16(ReadRecordString());
        field.label = ReadRecordString();
        const std::string length = ReadRecordString();
        std::int32_t value = 0;
        std::from_chars(length.data(), length.data() + length.size(), value);
        field.length = std::clamp(value, 0, 999);
        const std::string format = ReadRecordString();
        field.format = format.empty() ? ' ' : format.front();
        fields.push_back(std::move(field));
    }
    if (CommandStatus == 0) fields.clear();
}

// ---- Database banks ----------------------------------------------------------------------

bool RefuseIfExternal(const target_node& target, const Key8& key) {
    if (CommandStatus == 0) return false;
    const bank_type* bank = BankAt(BankSlotOf(target));
    if (bank == nullptr || !bank->external) return false;
    ReportTargetError(key, target);
    return true;
}

bool CheckExternalType(const target_node& target) {
    const std::uint8_t type = target.type;
    if (type % 2 == 1 && type < TypeAny) return false;  // documentation of any type
    const char* key = "EXTWUNK";
    switch (type) {
        case TypeSeries:
        case TypeMatrix:
        case TypeList:
        case TypeStructure:
            return false;
        case TypeVersion:
            key = "EXTWVERS";
            break;
        case TypeModel:
            key = "EXTMODEL";
            break;
        case TypeEquation:
            key = "EXTWTEQ";
            break;
        case TypeMetric:
            key = "EXTWMETR";
            break;
        case TypeProcedure:
            key = "EXTWPROC";
            break;
        case TypeFunction:
            key = "EXTFUNC";
            break;
        case TypeTemplate:
            key = "EXTTEMPL";
            break;
        case TypeSyntax:
            key = "EXTWSYNT";
            break;
        case TypeError:
            key = "EXTWERR";
            break;
        case TypeHelp:
            key = "EXTWHELP";
            break;
        case TypeMsg:
            key = "EXTWMSG";
            break;
        default:
            break;
    }
    return RefuseIfExternal(target, MakeKey8(key));
}

}  // namespace quorin
