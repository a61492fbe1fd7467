// Reading and writing the series of database banks.
#include "banks/database_link_series.h"

#include <algorithm>
#include <vector>

#include "banks/database_link_headers.h"
#include "banks/database_link_library.h"
#include "banks/database_link_search.h"
#include "banks/database_link_texts.h"
#include "banks/database_link_transaction.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/object_lists.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/settings.h"

namespace quorin {

using namespace dblink;

// Fills the range and frequency from the series header the target points to. The outputs are set
// first, so a failed command, a header that cannot be had or a release that is not accepted leaves
// the empty range 1..0 and frequency 0, with label and source untouched. Either text pointer may
// be null when the caller has no use for it.
void ReadExternalSeriesHeader(const target_node& target, std::string* label, std::string* source,
                              std::int32_t& first, std::int32_t& last, std::int32_t& frequency) {
    first = 1;
    last = 0;
    frequency = 0;
    if (CommandStatus == 0) return;
    const series_header_record* header = SeriesHeaderOf(target);
    if (header == nullptr || !CheckRelease(header->release, TypeSeries, target)) return;
    frequency = header->frequency;
    // A header without both dates keeps the range 1..0, though its frequency is still handed back.
    // Callers must therefore not take a nonzero frequency as a sign that the series holds periods.
    if (header->first.year > 0 && header->last.year > 0) {
        first = TimestampToPeriod(header->first, frequency);
        last = TimestampToPeriod(header->last, frequency);
    }
    if (label != nullptr) *label = HeaderText(header->label);
    if (source != nullptr) *source = HeaderText(header->image);
}

// Fills values with consecutive periods from first on, in one driver call; the length of the span
// sets the number of periods. On an early return the span is left as it was, not set to missing.
void ReadExternalObservations(const target_node& target, std::int32_t first,
                              std::span<double> values) {
    if (CommandStatus == 0 || values.empty()) return;
    const series_header_record* header = SeriesHeaderOf(target);
    const bank_type* bank = DatabaseBank(target.bank_slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (header == nullptr || r == nullptr) return;
    // Periods the database holds nothing for read as missing, as in a native bank.
    std::fill(values.begin(), values.end(), NA);
    // The last period is inclusive: first 5 with 12 values gives 16.
    const std::int32_t last = first + static_cast<std::int32_t>(values.size()) - 1;
    CvnTimestamp first_time = PeriodToTimestamp(first, header->frequency, 0, 0, 0);
    // The end of the last period: the day before the next one starts.
    CvnTimestamp last_time = PeriodToTimestamp(last + 1, header->frequency, 0, 0, 0);
    // For a monthly series ending in January, last + 1 gives 1 February and this step gives 31
    // January. The time is then moved to 23:59:59 so that the request covers the whole of that
    // last day.
    last_time = DayBefore(last_time);
    last_time.hour = 23;
    last_time.minute = 59;
    last_time.second = 59;
    CvnObsRequest request{&first_time, &last_time, header->frequency, values.data(),
                          static_cast<std::int32_t>(values.size())};
    message_buffer messages;
    const std::int32_t result = r->read_values(bank->connection, header->series_number, &request,
                                               messages.data(), messages.size());
    Succeeded("CvnGetSeriesObs", result, messages);
}

// Reads into the memory of the pool series itself, so the range is cut to what that series holds
// before anything is written there.
void ReadExternalSeriesValues(const target_node& target, std::int32_t first, std::int32_t last) {
    if (CommandStatus == 0) return;
    series_type* record = SeriesRecord(target.pool_slot);
    if (record == nullptr) return;
    // Only the periods both asked for and held by the pool series.
    const std::int64_t from = std::max<std::int64_t>(first, record->first_held);
    const std::int64_t to = std::min<std::int64_t>(last, record->last_held);
    // The offset turns a period into a 1-based position, and the 1 taken off makes it an index.
    // With first_held 10 and offset -9, period 10 is at index 0 and period 21 at index 11, which
    // needs a value_count of at least 12.
    const std::int64_t at = from + record->offset - 1;
    // An empty overlap, or one not wholly inside the value array, reads nothing and gives no
    // message. The sums are 64-bit, so periods near the 32-bit limits do not wrap.
    if (from > to || at < 0 || to + record->offset - 1 >= record->value_count) return;
    ReadExternalObservations(
        target, static_cast<std::int32_t>(from),
        std::span<double>(record->values() + at, static_cast<std::size_t>(to - from + 1)));
}

namespace {

// The driver's modification mode of a stored series under the write modes; 0 (reported,
// the command failed) for a mode it does not know.
std::int32_t ModificationMode(const write_modes_type& modes, const target_node& target) {
    switch (modes.MODIFY) {
        case ModifyOverlay:
            // Overlay is the one mode that depends on the running command: EXTRACT asks the driver
            // for 4, other commands for 1.
            return CommandLoop.current_code == CmdEXTRACT ? 4 : 1;
        case ModifyExtend:
            return 2;
        case ModifyReplace:
            return 3;
        default:
            ReportErrorLine(
                {" ** Unknown Series Modification Mode ", std::to_string(modes.MODIFY)});
            ReportErrorLine({" ** Cannot modify ", EntryText(target)});
            CommandStatus = 0;
            return 0;
    }
}

// The label and source texts of a write: a text not given keeps the stored one.
struct series_texts {
    // The record made by Record points into these arrays, so this object must stay in place and
    // alive until the driver call is over. They start zeroed, so a new series with no text given
    // gets an empty one.
    char label[256] = {};
    char image[256] = {};
    std::int32_t none[4] = {};
    char empty[2][1] = {{'\0'}, {'\0'}};

    series_texts(std::optional<std::string_view> label_given,
                 std::optional<std::string_view> source_given, const series_header_record* stored) {
        // A text given as empty still counts as given, and so clears the stored one; only an
        // absent text keeps it.
        if (label_given.has_value()) {
            CopyText(label, *label_given);
        } else if (stored != nullptr) {
            CopyText(label, HeaderText(stored->label));
        }
        if (source_given.has_value()) {
            CopyText(image, *source_given);
        } else if (stored != nullptr) {
            CopyText(image, HeaderText(stored->image));
        }
    }
    // The lengths are measured here, so the texts must be final before this is called.
    CvnSeriesText Record() {
        return CvnSeriesText{label,    static_cast<std::int32_t>(std::strlen(label)),
                             &none[0], &none[1],
                             &none[2], &none[3],
                             empty[0], 0,
                             empty[1], 0,
                             image,    static_cast<std::int32_t>(std::strlen(image))};
    }
};

// The values of f..l as handed down (missing where none is held).
std::vector<double> ValuesToWrite(const series_write& series, std::int64_t f, std::int64_t l,
                                  std::int32_t& missing) {
    // An empty range (l below f) gives no values and a missing count of 0. The count covers values
    // at or above NA, not just those equal to it.
    std::vector<double> values;
    missing = 0;
    for (std::int64_t t = f; t <= l; ++t) {
        values.push_back(series.value_at(t));
        if (values.back() >= NA) ++missing;
    }
    return values;
}

// One call of the driver: a stored series modified under mode, a new one put. A failure is
// reported and fails the command.
void CallSeriesWriter(const cvn_routines& r, const bank_type& bank, target_node& target,
                      bool exists, std::int32_t mode, CvnSeriesText& texts, CvnObsData& data,
                      std::int32_t frequency) {
    // The names are held in local buffers because CvnNames only points at them; they must last
    // through either driver call.
    name_text object(Trimmed(ObjectName(target)));
    name_text version(Trimmed(VersionName(target)));
    CvnNames names{object.data(), version.data()};
    message_buffer messages;
    if (exists) {
        const std::int32_t result = r.modify_series(bank.connection, &names, &texts, 8, &data, mode,
                                                    messages.data(), messages.size());
        ShowMessages(result, messages);
        if (result != 0) {
            // A denied change gets no rc line, but it fails the command like any other error.
            if (result != CVN_DENIED_MODIFY) RcLine("CvnModifySeries", result);
            ReportErrorLine({" ** Cannot modify ", EntryText(target)});
            CommandStatus = 0;
        }
        return;
    }
    const CvnNewSeriesInfo info{3, frequency};
    const std::int32_t result = r.put_new_series(bank.connection, &names, &info, &texts, 8, &data,
                                                 messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        if (result != CVN_DENIED_CREATE) RcLine("CvnPutNewSeries", result);
        ReportTargetError(MakeKey8("NOCREATE"), target);
    }
}

}  // namespace

// Works out the bank, range and mode, joins the command's transaction, makes one driver call and,
// when asked, finds the new header again. Returns before the driver call carry the default
// outcome, apart from the refused flag.
database_series_write WriteExternalSeries(target_node& target, const series_write& series,
                                          const write_modes_type& modes) {
    database_series_write outcome;
    if (CommandStatus == 0) return outcome;
    const int slot = series.bank_slot != 0 ? series.bank_slot : BankTable.order[1];
    bank_type* bank = DatabaseBank(slot);
    // The routines are asked for only when the slot has a database bank, so the single null test
    // on r covers both cases.
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) {
        ReportExternalBank(slot);
        return outcome;
    }
    if (bank->is_protected) {
        ReportErrorName(MakeKey8("BADWRITE"), bank->bank_name);
        return outcome;
    }
    // A slot alone does not make a series stored: without a record block it is written as new.
    // With slot 0 the series is also new and goes to the bank at order[1].
    const bool exists = series.bank_slot != 0 && series.record_block > 0;
    target.bank_slot = static_cast<std::uint8_t>(slot);
    target.record = exists ? series.record_block : 0;
    target.found = exists ? 1 : 0;

    std::int64_t f = series.first;
    std::int64_t l = series.last;
    // Except under replace, the range grows to take in the values already held: a request for 5..8
    // with 3..6 held writes 3..8. An empty request is not widened.
    if (l >= f && modes.MODIFY != ModifyReplace && series.holds_values()) {
        f = std::min<std::int64_t>(f, series.held_first);
        l = std::max<std::int64_t>(l, series.held_last());
    }
    if (!WriteAllowedByModes(modes, exists)) {
        outcome.refused = true;
        return outcome;
    }
    if (!exists) target.found = 0;
    const std::int32_t mode = exists ? ModificationMode(modes, target) : 0;
    // The mode is tested first, so an unknown one stops before the transaction is joined.
    if ((exists && mode == 0) || !JoinCommandTransaction(slot)) return outcome;

    series_texts texts(series.label, series.source,
                       exists ? SeriesHeaderAt(series.record_block) : nullptr);
    CvnSeriesText text_record = texts.Record();
    // A copied series keeps the frequency it was read at.
    const std::int32_t frequency =
        series.frequency != 0 ? series.frequency : Settings.session.frequency_code;
    std::vector<double> values = ValuesToWrite(series, f, l, outcome.missing);
    CvnTimestamp first_time = PeriodToTimestamp(static_cast<std::int32_t>(f), frequency);
    CvnTimestamp last_time = PeriodToTimestamp(static_cast<std::int32_t>(l), frequency);
    // The data record only points at the two timestamps and the values, so none of them may go or
    // be resized before the driver call returns.
    CvnObsData data{&first_time, &last_time, frequency, values.data(),
                    static_cast<std::int32_t>(values.size())};
    CallSeriesWriter(*r, *bank, target, exists, mode, text_record, data, frequency);
    // Done even when the call failed, and before FindWrittenObject, so that the lookup is not
    // answered from a series directory made before the write.
    NoteSeriesWritten(slot, ObjectName(target));
    if (CommandStatus == 0) {
        outcome.missing = 0;
        return outcome;
    }
    // Until a header is read back, the range reported is the one sent to the driver.
    outcome.created = !exists;
    outcome.first = static_cast<std::int32_t>(f);
    outcome.last = static_cast<std::int32_t>(l);
    if (!series.read_back) {
        // No header is read back: the target forgets the stored object, so whatever reads it
        // next looks it up again.
        target.record = 0;
        target.found = 0;
        outcome.written = true;
        return outcome;
    }
    FindWrittenObject(target, slot);
    // The driver call succeeded but finding the header failed the command: only the missing count
    // is kept, and written stays unset.
    if (CommandStatus == 0) return database_series_write{.missing = outcome.missing};
    outcome.written = true;
    if (const series_header_record* now = SeriesHeaderAt(target.record)) {
        // The stored range can be wider than the one sent, so the header's dates take over.
        // Without a header or without both dates, f..l stands.
        if (now->first.year > 0 && now->last.year > 0) {
            outcome.first = TimestampToPeriod(now->first, now->frequency);
            outcome.last = TimestampToPeriod(now->last, now->frequency);
        }
    }
    return outcome;
}

}  // namespace quorin
