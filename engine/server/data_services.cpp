// The data services of the request loop: series lists for grids (5), matrices (7), the value
// of an expression (8), series headers (18), storing a series (19), equation headers (20), the
// batch of a graph's series (32), and the session's frequency and period (33, 34). Each reads
// its request, checks the end of it, runs in a service scope (34 changes the session for
// good) and writes its reply in the protocol's order. The wire items are the client's
// contract; the engine work is done by the kernel and bank units.
#include "server/data_services.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banks/equation_bodies.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/series_store.h"
#include "banks/targets.h"
#include "datacmd/series_command.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/scanner.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "server/service_support.h"

namespace quorin {

namespace {

constexpr std::uint8_t ObjectTypeEquation = 8;
constexpr std::size_t SeriesFieldLimit = 80;
// The twenty-first compute sub-request of a batch is not compiled but sets the batch status to 1.
// Later ones are still read off the channel and ignored, and the reply then carries the status
// without results.
constexpr int MaxBatchItems = 20;

// A value as it travels: anything beyond the missing value in magnitude (or no number at
// all) is the missing value.
double WireValue(double value) {
    // NaN compares false with every number, so the magnitude test alone would let it through; it
    // needs its own check. The absolute value makes a huge negative number count as missing just
    // as a huge positive one does.
    return std::isnan(value) || std::fabs(value) > NA ? NA : value;
}

// The wire's sense is the reverse of CommandStatus: 0 tells the client that the service succeeded
// and 1 that it failed, while inside the engine 1 is the good state.
void SendStatus(RpcHandle* channel, bool ok) {
    RpcSWord(channel, ok ? 0 : 1);
}

void FinishReply(RpcHandle* channel) {
    std::uint8_t status = 0;
    RpcSFlush(channel, &status);
}

// The Receive helpers below return no status, and start from zero so that a read which sets
// nothing still gives a defined value. A service therefore reads a run of fields and asks here
// once, before it acts on them.
bool ChannelFailed(RpcHandle* channel) {
    return ServiceChannelStatus(channel) != RpcOk;
}

std::int32_t ReceiveLong(RpcHandle* channel) {
    std::int32_t value = 0;
    RpcRLInt(channel, &value);
    return value;
}

std::uint16_t ReceiveWord(RpcHandle* channel) {
    std::uint16_t value = 0;
    RpcRWord(channel, &value);
    return value;
}

bool ReceiveBool(RpcHandle* channel) {
    std::uint8_t value = 0;
    RpcRBoolean(channel, &value);
    return value != 0;
}

// The result is a view into the caller's text, which has to outlive it. Blanks alone are cut, not
// tabs, and a text of blanks comes back empty. For " GDP " first is 1 and last is 3, so three
// characters remain. After the npos check the second search cannot fail.
std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Codes SetFrequency can take without dividing by zero or reading a weekday set of nothing.
bool IsFrequencyCode(std::int32_t code) {
    // Frequencies arrive from the client as plain numbers, so they pass through here before
    // ChangeFrequency gets them. Zero and negative codes fail each test. The limits are inclusive:
    // 401 and 527 are taken, 400 and 528 are not.
    if (code >= 1 && code <= 99) return true;  // periodic
    if (code == 100 || code == 200 || code == 300 || code == 600 || code == 800) return true;
    if (code >= 700 && code <= 702) return true;
    if (code >= 401 && code <= 527) return true;
    return code >= 900 && code <= 927;
}

// The value of period t of a pool record, the missing value where it holds no data.
double PoolValueAt(const series_type& record, std::int64_t t) {
    // A period must lie both in the range held in memory and in the range that carries data. The
    // index test after that guards the array itself, and the sum is made in 64 bits so that an
    // extreme period or offset cannot wrap round into a valid index.
    if (t < record.first_held || t > record.last_held) return NA;
    if (t < record.first_data || t > record.last_data) return NA;
    const std::int64_t index = t + record.offset - 1;
    if (index < 0 || index >= record.value_count) return NA;
    return record.values()[index];
}

// What a service changes besides the session: the command code seen by the loaders (the
// last command's code must not steer them) and the compiler's per-command lists.
class DataServiceScope {
  public:
    // The initializers save the old values before the body changes them. The context is saved
    // although it is not changed here, because compiling an expression inside the scope may change
    // it. Where a service also has a ServiceScope, this object is declared after it and so is
    // undone first.
    DataServiceScope()
        : code_(CommandLoop.current_code),
          context_(Expressions.context),
          new_command_(Expressions.new_command) {
        CommandLoop.current_code = CmdEXEC;
        Expressions.new_command = true;
    }
    // Runs on each way out of a service, the early returns included, which is why the services can
    // simply return when something fails.
    ~DataServiceScope() {
        // A silent failure raises the break flag; left standing it would stop the next command.
        BreakFlag.store(0);
        CommandLoop.current_code = code_;
        Expressions.context = context_;
        Expressions.new_command = new_command_;
    }
    DataServiceScope(const DataServiceScope&) = delete;
    DataServiceScope& operator=(const DataServiceScope&) = delete;

  private:
    std::uint8_t code_;
    expression_context_type context_;
    bool new_command_;
};

// The session override of 5 and 8: a positive frequency becomes the session's, and with a
// positive first period the PERIOD runs from the first day of first to the last of last.
bool OverrideSession(std::int32_t frequency, std::int32_t first, std::int32_t last) {
    // No override asked for counts as success. An unusable code gives false without reporting a
    // command error, so callers must look at the result and not at CommandStatus alone.
    if (frequency <= 0) return true;
    if (!IsFrequencyCode(frequency)) return false;
    ChangeFrequency(frequency);
    // The frequency has to change first, because first and last are period numbers at the new
    // frequency and PeriodToDate turns them into dates there. With first at zero or below, the
    // PERIOD that ChangeFrequency left is kept.
    if (CommandStatus == 1 && first > 0) {
        period_date_type from;
        period_date_type to;
        PeriodToDate(first, true, from);
        PeriodToDate(last, false, to);
        ChangePeriod(from, to);
    }
    return CommandStatus == 1;
}

// Takes the session to another frequency with its PERIOD recomputed there.
void MoveSessionTo(std::int32_t frequency) {
    // Zero is what ExportSeriesList passes when it found no series at all; the session then stays
    // where it is.
    if (frequency == 0 || frequency == Settings.session.frequency_code) return;
    std::int32_t first = Settings.session.first_period;
    std::int32_t last = Settings.session.last_period;
    ConvertPeriodRange(frequency, first, last);
    SetSessionPeriod();
}

// The date code of a period's first day at the session frequency: yymmdd for the calendar
// frequencies, yyyypp for the others (years counted from 1900).
double DateCode(std::int32_t period) {
    period_date_type date;
    PeriodToDate(period, true, date);
    const std::uint8_t kind = Settings.session.frequency_kind;
    // The year counts from 1900, so 1 June 1995 gives 95 * 10000 + 6 * 100 + 1 = 950601, and the
    // same day in 2020 gives 1200601, a digit longer.
    if (kind >= FreqLUNAR && kind <= FreqDAILY)
        return static_cast<double>(date.year) * 10000.0 + date.month * 100.0 + date.day;
    // A notation year of 0 means that none was set, and the plain year serves instead. Adding
    // 190000 turns the short year into a full one: year 120, period 2 gives 12000 + 2 + 190000 =
    // 202002. An annual date is sent as period 1.
    const std::int32_t year = date.notation_year != 0 ? date.notation_year : date.year;
    const std::int32_t sub = kind == FreqANNUAL ? 1 : date.period;
    return static_cast<double>(year) * 100.0 + sub + 190000.0;
}

// ---- 5: series list -----------------------------------------------------------------------

struct export_request {
    std::string list;
    // When set, the reply covers the session's whole PERIOD; otherwise it shrinks to the part
    // where each found series has data.
    bool current_range = false;
    // When set, a single missing series fails the whole export.
    bool all_found = false;
    bool date_row = false;
    // When set, a missing series travels as a row of missing values, so that rows still match the
    // names of the list; otherwise it is left out and takes up no capacity.
    bool keep_missing = false;
    // Counted in values, not rows, with the date row included. A negative number is treated as
    // zero.
    std::int32_t capacity = 0;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// The rows are sent straight from the pool records: a list of many names over a long range
// may ask for more values than are worth holding twice.
struct export_reply {
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    bool date_row = false;
    // These pointers are borrowed from the series pool, so the reply has to be sent before
    // anything can move or free the records.
    std::vector<const series_type*> rows;  // nullptr: a row of missing values
    bool ok = false;
};

// Enters a field as a SERIES target for reading; nullptr when the name cannot be entered
// (a bank that is not open): such a series counts as missing.
target_node* EnterReadTarget(std::string_view field) {
    // A blank field, as between two commas, is no error either: it gives nullptr and is treated
    // like a series that was not found.
    const parsed_object_name name = ParseObjectName(TrimBlanks(field));
    if (IsBlankName(name.name)) return nullptr;
    target_node* node = nullptr;
    AddTarget(name.bank, name.name, name.version, node, true, false, ObjectTypeSeries);
    // AddTarget's error is wiped so that one bad name does not stop the rest of the list. This
    // relies on CommandStatus being 1 on entry, since an earlier error would be wiped along with
    // it.
    if (CommandStatus != 1) {
        CommandStatus = 1;
        return nullptr;
    }
    return node;
}

const series_type* FoundRecord(const target_node* node) {
    // Folds the two kinds of missing, a name that could not be entered and one that was not found,
    // into a single nullptr. ExportSeriesList asks after LoadCommandSeries has run.
    if (node == nullptr || node->found == 0) return nullptr;
    return SeriesRecord(node->pool_slot);
}

void ExportSeriesList(const export_request& in, export_reply& out) {
    // The session is noted before the override and again after it, because a refused override
    // leaves at once and the reply still carries a frequency and a range.
    out.frequency = Settings.session.frequency_code;
    out.first = Settings.session.first_period;
    out.last = Settings.session.last_period;
    if (!OverrideSession(in.frequency, in.first, in.last)) return;
    out.frequency = Settings.session.frequency_code;
    out.first = Settings.session.first_period;
    out.last = Settings.session.last_period;

    const int fields = CountCommaFields(in.list);
    if (fields == 0) return;
    // One entry for each field in the order of the list, nullptr included, because the order of
    // this vector becomes the order of the rows.
    std::vector<target_node*> targets;
    targets.reserve(static_cast<std::size_t>(fields));
    for (int i = 0; i < fields; ++i)
        targets.push_back(EnterReadTarget(CommaField(in.list, i, SeriesFieldLimit)));

    std::int32_t first = 0;
    std::int32_t last = 0;
    // Loads the entered targets in one go. The range it returns is not used here; the range to
    // send is worked out further down, once the session stands at the frequency of the series.
    LoadCommandSeries(first, last, IntersectionRange);
    if (CommandStatus != 1) return;

    std::int32_t frequency = 0;
    bool missing = false;
    for (const target_node* node : targets) {
        const series_type* record = FoundRecord(node);
        if (record == nullptr) {
            missing = true;
            continue;
        }
        // The first series found sets the frequency that the others must share, with zero meaning
        // that none has been seen yet. Missing series are passed over and do not take part in the
        // comparison.
        if (frequency == 0) {
            frequency = record->frequency;
        } else if (record->frequency != frequency) {
            ReportCommandError("MIXFREQ");
            return;
        }
    }
    if (missing && in.all_found) return;
    // Must come before the ranges are compared: first_data and last_data are period numbers at the
    // series' own frequency, and the session's numbers can be set against them only once it stands
    // there too.
    MoveSessionTo(frequency);
    if (CommandStatus != 1) return;

    std::int64_t range_first = Settings.session.first_period;
    std::int64_t range_last = Settings.session.last_period;
    if (!in.current_range) {
        // Narrows the range to what the found series have in common. With a session of 10 to 50,
        // one series with data from 12 to 60 and another from 5 to 40, the result is 12 to 40.
        // Series that do not overlap leave last below first, and the export fails.
        for (const target_node* node : targets) {
            if (const series_type* record = FoundRecord(node)) {
                range_first = std::max<std::int64_t>(range_first, record->first_data);
                range_last = std::min<std::int64_t>(range_last, record->last_data);
            }
        }
    }
    if (range_last < range_first) return;
    const std::int64_t periods = range_last - range_first + 1;
    const std::int64_t capacity = std::max<std::int32_t>(in.capacity, 0);

    std::int64_t rows = 0;
    // Takes rows by reference, so each call sees the rows accepted so far. With 29 periods and a
    // capacity of 60, the first row needs 29 and the second 58, but a third would need 87 and is
    // refused.
    const auto room_for_row = [&] { return (rows + 1) * periods <= capacity; };
    // The date row comes first; without room for it no row can travel.
    if (in.date_row) {
        if (!room_for_row()) return;
        ++rows;
    }
    for (const target_node* node : targets) {
        const series_type* record = FoundRecord(node);
        if (record == nullptr && !in.keep_missing) continue;
        // Running out of room ends the list without failing the export: the client gets the
        // leading rows that fit and a good status.
        if (!room_for_row()) break;
        out.rows.push_back(record);
        ++rows;
    }
    if (CommandStatus != 1) return;
    out.frequency = Settings.session.frequency_code;
    out.first = static_cast<std::int32_t>(range_first);
    out.last = static_cast<std::int32_t>(range_last);
    out.date_row = in.date_row;
    out.ok = true;
}

// Sends the reply while the session still stands at the export's frequency, which the date
// codes need. A failed export carries no values: the counts that tell the client how many
// follow are zero.
void SendExport(RpcHandle* channel, const export_reply& out) {
    const std::int64_t periods = out.ok ? std::int64_t{out.last} - out.first + 1 : 0;
    RpcSLInt(channel, out.frequency);
    RpcSLInt(channel, out.first);
    RpcSLInt(channel, out.last);
    // The date row is not part of this count. The client knows from its own request whether one
    // comes before the series rows.
    RpcSWord(channel, static_cast<std::uint16_t>(out.ok ? out.rows.size() : 0));
    RpcSWord(channel, static_cast<std::uint16_t>(periods));
    if (out.ok) {
        if (out.date_row) {
            // The counter is 64 bits wide so that it can pass a last period at the very top of the
            // 32-bit range; a 32-bit counter would overflow there and the loop would have no
            // proper end.
            for (std::int64_t t = out.first; t <= out.last; ++t)
                RpcSLReal(channel, DateCode(static_cast<std::int32_t>(t)));
        }
        for (const series_type* record : out.rows) {
            for (std::int64_t t = out.first; t <= out.last; ++t)
                RpcSLReal(channel, record != nullptr ? WireValue(PoolValueAt(*record, t)) : NA);
        }
    }
    SendStatus(channel, out.ok);
    FinishReply(channel);
}

bool ServeExport(RpcHandle* channel) {
    export_request in;
    in.list = ReceiveCountedText(channel);
    in.current_range = ReceiveBool(channel);
    in.all_found = ReceiveBool(channel);
    in.date_row = ReceiveBool(channel);
    in.keep_missing = ReceiveBool(channel);
    in.capacity = ReceiveLong(channel);
    in.frequency = ReceiveLong(channel);
    in.first = ReceiveLong(channel);
    in.last = ReceiveLong(channel);
    // A broken or overlong request is dropped before any engine work, and this service writes no
    // reply to it. The result is still true, since false is kept for requests this unit does not
    // know.
    if (ChannelFailed(channel) || !EndOfRequest(channel)) return true;

    ServiceScope scope;
    DataServiceScope data;
    export_reply out;
    ExportSeriesList(in, out);
    out.ok = out.ok && CommandStatus == 1;
    // Sent while both scopes are still open, unlike the other services, which close them first:
    // the rows point into the pool and have not been copied.
    SendExport(channel, out);
    return true;
}

// ---- 7: matrix ----------------------------------------------------------------------------

struct matrix_reply {
    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
    std::vector<double> values;
    bool ok = false;
};

void ExportMatrix(const std::string& text, std::int32_t capacity, matrix_reply& out) {
    std::uint8_t kind = ObjectTypeMatrix;
    target_node* node = LocateObject(ParseObjectName(TrimBlanks(text)), kind);
    if (node == nullptr) return;
    std::string label;
    std::int32_t date = 0;
    ReadMatrix(*node, label, date);
    const series_type* record = SeriesRecord(node->pool_slot);
    if (CommandStatus != 1 || record == nullptr) return;
    const std::int64_t rows = record->rows;
    const std::int64_t columns = record->columns;
    // The wire counts rows and columns in words.
    if (rows < 0 || columns < 0 || rows > 0xFFFF || columns > 0xFFFF) return;
    const std::int64_t cells = rows * columns;
    // A matrix is sent whole or not at all, unlike a series list, which is cut to the client's
    // capacity. The comparison with value_count keeps the loop below inside the values the record
    // really has.
    if (cells > record->value_count || cells > std::max<std::int32_t>(capacity, 0)) return;
    out.values.reserve(static_cast<std::size_t>(cells));
    for (std::int64_t i = 0; i < cells; ++i)
        out.values.push_back(WireValue(record->values()[i]));
    out.rows = static_cast<std::uint16_t>(rows);
    out.columns = static_cast<std::uint16_t>(columns);
    out.ok = true;
}

bool ServeMatrix(RpcHandle* channel) {
    const std::string name = ReceiveCountedText(channel);
    const std::int32_t capacity = ReceiveLong(channel);
    if (ChannelFailed(channel) || !EndOfRequest(channel)) return true;
    matrix_reply out;
    {
        // The values are copied into the reply, so the scopes can close and put the session back
        // before anything is sent.
        ServiceScope scope;
        DataServiceScope data;
        ExportMatrix(name, capacity, out);
        out.ok = out.ok && CommandStatus == 1;
    }
    // A failed matrix goes out as zero rows and columns with no values, so the client can read the
    // reply in the same way and finds the status right after the counts.
    if (!out.ok) out = matrix_reply{};
    RpcSWord(channel, out.rows);
    RpcSWord(channel, out.columns);
    for (double v : out.values)
        RpcSLReal(channel, v);
    SendStatus(channel, out.ok);
    FinishReply(channel);
    return true;
}

// ---- 8: expression value ------------------------------------------------------------------

struct compute_request {
    std::string expression;
    std::int32_t capacity = 0;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

struct compute_reply {
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    // The place of the expression's own range within the session's PERIOD, counted from 1. The
    // starting pair of 1 and 0 stands for an empty range.
    std::int16_t first_index = 1;
    std::int16_t last_index = 0;
    std::vector<double> values;
    bool ok = false;
};

// ComputeExpression calls this before and after the override, so that a refused override still
// answers with the session as it stood.
void SetComputeDefaults(compute_reply& out) {
    const session_type& s = Settings.session;
    out.frequency = s.frequency_code;
    out.first = s.first_period;
    out.last = s.last_period;
    out.first_index = 1;
    out.last_index = static_cast<std::int16_t>(std::int64_t{s.last_period} - s.first_period + 1);
}

// A series handed to the bank is held in memory as any series of a command is: one longer
// than the pool allows is refused (MANYOBS), whatever the command's state.
bool FitsAsASeries(std::int32_t first, std::int32_t last) {
    // The count includes both ends, and a range that runs backwards is counted as one value. The
    // subtraction is done in 64 bits because two extreme 32-bit periods could overflow it.
    const std::int64_t n = last < first ? 1 : std::int64_t{last} - first + 1;
    if (n <= MaxSeriesValues) return true;
    ReportCommandError("MANYOBS");
    return false;
}

// Stores the result under WQCOMPUTE.NULL of the primary bank, so that clients can use it.
void StoreComputeResult(const std::vector<double>& values, std::int32_t first,
                        std::int32_t data_first, std::int32_t data_last) {
    // With an empty range or no primary bank nothing is stored, and CommandStatus is left alone:
    // the client still gets its values.
    if (data_first > data_last) return;
    const bank_type* primary = BankAt(BankTable.order[1]);
    if (primary == nullptr) return;
    target_node* node = nullptr;
    AddTarget(primary->bank_name, MakeName16("WQCOMPUTE"), MakeName16("NULL"), node, false, false,
              ObjectTypeSeries);
    if (CommandStatus != 1 || node == nullptr) return;
    // Each compute reuses the same name, so the target may stand for an earlier result. The found
    // mark and the slot are cleared to have the new values put without reference to it.
    node->found = 0;
    node->pool_slot = 0;
    ForgetPoolSeries(MakeName16("WQCOMPUTE"), MakeName16("NULL"), BankTable.order[1]);
    // The index itself is not used here. The call is made for its check, whose outcome shows in
    // the CommandStatus tested on the next line.
    std::int32_t version_index = 0;
    VersionIndex(MakeName16("NULL"), version_index);
    if (!FitsAsASeries(data_first, data_last) || CommandStatus != 1) return;
    // Only the expression's range is kept: the periods around it hold nothing.
    std::vector<double> held(static_cast<std::size_t>(std::int64_t{data_last} - data_first + 1),
                             NA);
    // Two origins are at work: values starts at the period first, held at data_first. With first
    // 100 and data_first 103, period 103 is taken from values[3] and lands in held[0]. A period
    // outside values keeps the missing value.
    for (std::int64_t t = data_first; t <= data_last; ++t) {
        const std::int64_t from = t - first;
        if (from >= 0 && from < static_cast<std::int64_t>(values.size()))
            held[static_cast<std::size_t>(t - data_first)] = values[static_cast<std::size_t>(from)];
    }
    series_write series;
    series.first = data_first;
    series.last = data_last;
    series.held_first = data_first;
    // This is a view of held, not a copy, so held must live until put_series has returned.
    series.values = held;
    series.frequency = Settings.session.frequency_code;
    ShowPutSeries(put_series(*node, series, Settings.write_modes), *node);
}

void ComputeExpression(const compute_request& in, compute_reply& out) {
    SetComputeDefaults(out);
    if (!OverrideSession(in.frequency, in.first, in.last)) return;
    SetComputeDefaults(out);

    // Compiled after the override, so that compiling, loading and evaluating work under the same
    // frequency and PERIOD.
    expr_node_type* code = nullptr;
    text_type text = StringToText(in.expression);
    CompileExpressionText(code, text, 0, 0);
    if (CommandStatus != 1 || code == nullptr) return;
    std::int32_t first = 0;
    std::int32_t last = 0;
    LoadCommandSeries(first, last, UnionRange);
    if (CommandStatus != 1) return;

    std::int32_t frequency = 0;
    std::int32_t expr_first = Settings.session.first_period;
    std::int32_t expr_last = Settings.session.last_period;
    // Mind the order of the arguments: the last period comes before the first. Both go in holding
    // the session's range and come back as the range of the expression.
    ExpressionRange(code, frequency, expr_last, expr_first);
    if (CommandStatus != 1) return;
    // The values answer the session's periods: series of another frequency cannot.
    if (frequency != Settings.session.frequency_code) {
        ReportCommandError("MIXFREQ");
        return;
    }

    const std::int32_t session_first = Settings.session.first_period;
    const std::int32_t session_last = Settings.session.last_period;
    const std::int64_t periods = std::int64_t{session_last} - session_first + 1;
    // One place for each period of the session, missing until computed. The lower bound of zero
    // matters because a negative count would turn into an enormous size.
    std::vector<double> values(static_cast<std::size_t>(std::max<std::int64_t>(periods, 0)), NA);
    if (expr_first <= expr_last) {
        int slot = 0;
        // A pool slot serves as scratch space for the evaluation. It is filled in below as a
        // series that covers the session's whole PERIOD.
        FindSeriesSlotFor(slot, session_first, session_last);
        series_type* record = CommandStatus == 1 ? SeriesRecord(slot) : nullptr;
        if (record == nullptr) return;
        record->use_stamp = SeriesPool.use_stamp;
        record->frequency = Settings.session.frequency_code;
        record->bank_slot = 0;
        // Puts the session's first period at index 0. With a first period of 100 the offset is
        // -99, and PoolValueAt reads period 103 at 103 - 99 - 1 = 3.
        record->offset = 1 - session_first;
        record->first_held = session_first;
        record->last_held = session_last;
        record->first_data = session_first;
        record->last_data = session_last;
        std::int32_t missing = 0;
        EvaluateIntoSeries(code, record, expr_first, missing, expr_last);
        for (std::int64_t t = expr_first; t <= expr_last; ++t) {
            const std::int64_t i = t - session_first;
            if (i >= 0 && i < static_cast<std::int64_t>(values.size()))
                values[static_cast<std::size_t>(i)] = PoolValueAt(*record, t);
        }
        // The values have been copied out by now, as the record must not be read after its slot is
        // given back. CommandStatus is tested after this line and not before it, so that a failed
        // evaluation frees the slot too.
        FreeSeriesSlot(slot);
    }
    if (CommandStatus != 1) return;
    // For a session starting at period 100 and an expression covering 103 to 110, the indexes are
    // 4 and 11.
    out.first_index = static_cast<std::int16_t>(std::int64_t{expr_first} - session_first + 1);
    out.last_index = static_cast<std::int16_t>(std::int64_t{expr_last} - session_first + 1);
    // Stored before the values are cut to the client's capacity and cleaned for the wire, so the
    // bank receives the full range of the expression. A store that fails also fails the whole
    // compute.
    StoreComputeResult(values, session_first, expr_first, expr_last);
    if (CommandStatus != 1) return;
    // With 120 periods and a capacity of 100, the first 100 values travel. The indexes are not
    // adjusted, so the last one may lie beyond the values sent.
    const std::size_t take = std::min<std::size_t>(
        values.size(), static_cast<std::size_t>(std::max<std::int32_t>(in.capacity, 0)));
    values.resize(take);
    for (double& v : values)
        v = WireValue(v);
    out.values = std::move(values);
    out.ok = true;
}

bool ServeCompute(RpcHandle* channel) {
    compute_request in;
    in.expression = ReceiveCountedText(channel);
    in.capacity = ReceiveLong(channel);
    in.frequency = ReceiveLong(channel);
    in.first = ReceiveLong(channel);
    in.last = ReceiveLong(channel);
    if (ChannelFailed(channel) || !EndOfRequest(channel)) return true;
    compute_reply out;
    {
        ServiceScope scope;
        DataServiceScope data;
        ComputeExpression(in, out);
        out.ok = out.ok && CommandStatus == 1;
    }
    // Only the values are dropped on failure; the frequency, range and indexes still go out,
    // followed by a count of zero.
    if (!out.ok) out.values.clear();
    RpcSLInt(channel, out.frequency);
    RpcSLInt(channel, out.first);
    RpcSLInt(channel, out.last);
    RpcSWord(channel, static_cast<std::uint16_t>(out.first_index));
    RpcSWord(channel, static_cast<std::uint16_t>(out.last_index));
    RpcSWord(channel, static_cast<std::uint16_t>(out.values.size()));
    for (double v : out.values)
        RpcSLReal(channel, v);
    SendStatus(channel, out.ok);
    FinishReply(channel);
    return true;
}

// ---- 18: series header --------------------------------------------------------------------

struct header_reply {
    std::int32_t stamp = 0;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::string label;
    std::string source;
    bool ok = false;
};

void SeriesHeaderInfo(const std::string& text, std::uint16_t size, std::int32_t frequency,
                      header_reply& out) {
    // Zero leaves the session's frequency alone. A code that cannot be used, negative ones
    // included, fails the request before the object is looked up.
    if (frequency != 0) {
        if (!IsFrequencyCode(frequency)) return;
        ChangeFrequency(frequency);
        if (CommandStatus != 1) return;
    }
    std::uint8_t kind = ObjectTypeSeries;
    target_node* node = LocateObject(ParseObjectName(TrimBlanks(text)), kind);
    if (node == nullptr) return;
    std::string label;
    std::string source;
    std::int32_t stamp = 0;
    OpenObjectRecord(*node, label, stamp);
    std::string ignored;
    std::int32_t series_frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    // The label that is sent comes from OpenObjectRecord, so the one returned here is put aside.
    // The status check below covers both calls, and nothing is copied into the reply before it.
    ReadObjectHeader(*node, ignored, source, true, false, false, series_frequency, first, last);
    if (CommandStatus != 1) return;
    out.stamp = stamp;
    out.frequency = series_frequency;
    out.first = first;
    out.last = last;
    // The size is the client's and is given to both reply texts. With 0 or 1 the texts stay empty
    // and the numbers are still returned.
    if (size > 1) {
        ReplyText label_text(size);
        label_text.PutString(label);
        ReplyText source_text(size);
        source_text.PutString(source);
        out.label = label_text.Text();
        out.source = source_text.Text();
    }
    out.ok = true;
}

bool ServeHeader(RpcHandle* channel) {
    const std::string name = ReceiveCountedText(channel);
    const std::uint16_t size = ReceiveWord(channel);
    const std::int32_t frequency = ReceiveLong(channel);
    if (ChannelFailed(channel) || !EndOfRequest(channel)) return true;
    header_reply out;
    {
        ServiceScope scope;
        DataServiceScope data;
        SeriesHeaderInfo(name, size, frequency, out);
        out.ok = out.ok && CommandStatus == 1;
    }
    // Wipes whatever was filled in before the failure, so the client sees zeros, two empty texts
    // and a bad status.
    if (!out.ok) out = header_reply{};
    RpcSLInt(channel, out.stamp);
    RpcSLInt(channel, out.frequency);
    RpcSLInt(channel, out.first);
    RpcSLInt(channel, out.last);
    SendCountedText(channel, out.label);
    SendCountedText(channel, out.source);
    SendStatus(channel, out.ok);
    FinishReply(channel);
    return true;
}

// ---- 19: store a series -------------------------------------------------------------------

struct store_request {
    std::string name;
    std::string label;
    std::string source;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int64_t n = 0;
    std::vector<double> values;  // at most the range's worth; the rest was read past
    // Zero keeps the session's own MODIFY setting; another value replaces it for this one store.
    std::uint16_t write_mode = 0;
};

bool StoreSeries(store_request& in) {
    const session_type& s = Settings.session;
    // A single zero among the three replaces all of them. A first period given without a frequency
    // would otherwise be read at the session's frequency while its number was counted at another.
    if (in.frequency == 0 || in.first == 0 || in.last == 0) {
        in.frequency = s.frequency_code;
        in.first = s.first_period;
        in.last = s.last_period;
    }
    // The mode arrives as a word and is narrowed to a byte further down. Without this limit 257
    // would turn into 1 there and pass for a valid mode.
    if (!IsFrequencyCode(in.frequency) || in.write_mode > ModifyReplace) return false;
    if (in.last < in.first) return false;
    ChangeFrequency(in.frequency);
    if (CommandStatus != 1) return false;

    const parsed_object_name name = ParseObjectName(TrimBlanks(in.name));
    if (IsBlankName(name.name)) return false;
    target_node* node = nullptr;
    AddTarget(name.bank, name.name, name.version, node, false, false, ObjectTypeSeries);
    if (CommandStatus != 1 || node == nullptr) return false;
    // Done before the series is filled in below, which takes the target's found mark, bank slot
    // and record.
    LocateTarget(*node);
    if (CommandStatus != 1) return false;
    ForgetObjectSeries(*node);

    // A series named without a version is stored under the session's default series version.
    Name16 version = DefaultVersion(ObjectTypeSeries);
    if (node->version != nullptr) version = TargetKeyName(node->version->key);
    std::int32_t version_index = 0;
    // As in StoreComputeResult, the call matters for its effect on CommandStatus and the index
    // goes unused.
    VersionIndex(version, version_index);
    if (!FitsAsASeries(in.first, in.last) || CommandStatus != 1) return false;
    // The smaller of this and the number of values kept decides what is stored. For 12 periods, 8
    // values sent are all used and leave four periods missing, while of 20 sent the first 12 are
    // used.
    const std::int64_t periods = std::int64_t{in.last} - in.first + 1;
    series_write series;
    series.first = in.first;
    series.last = in.last;
    series.held_first = in.first;
    // The client's values for in.first on; periods it sent none for are missing.
    series.values = std::span<const double>(in.values).first(static_cast<std::size_t>(
        std::min<std::int64_t>(periods, static_cast<std::int64_t>(in.values.size()))));
    series.frequency = in.frequency;
    // A stored series of that name is rewritten in its bank under the write mode; a new one
    // goes to the bank its name gives (the primary bank when it gives none).
    series.bank_slot = node->bank_slot;
    // Zero tells put_series that there is no stored record to rewrite.
    series.record_block = node->found != 0 ? node->record : 0;
    series.source = in.source;
    // An empty label is left unset, whereas the source is passed on even when it is empty.
    if (!in.label.empty()) series.label = in.label;

    // Works on a copy, so the client's write mode does not stay behind in the session's settings.
    write_modes_type modes = Settings.write_modes;
    if (in.write_mode != 0) modes.MODIFY = static_cast<std::uint8_t>(in.write_mode);
    ShowPutSeries(put_series(*node, series, modes), *node);
    return CommandStatus == 1;
}

bool ServeStore(RpcHandle* channel) {
    store_request in;
    in.name = ReceiveCountedText(channel);
    in.label = ReceiveCountedText(channel);
    in.source = ReceiveCountedText(channel);
    in.frequency = ReceiveLong(channel);
    in.first = ReceiveLong(channel);
    in.last = ReceiveLong(channel);
    in.n = ReceiveLong(channel);
    // Checked before the loop because n decides how much is read. A count of zero or below reads
    // nothing and goes straight on to the write mode.
    if (ChannelFailed(channel)) return true;
    // Every value sent is read to keep the stream in step; only what a series can hold is kept.
    for (std::int64_t i = 0; i < in.n; ++i) {
        double v = NA;
        RpcRLReal(channel, &v);
        // Without a check inside the loop, a channel that breaks early would still be asked for
        // the rest of a count that may run into the billions.
        if (ChannelFailed(channel)) return true;
        // Bounds the memory that a large count can claim, since the values past the limit are read
        // and let go.
        if (i < MaxSeriesValues) in.values.push_back(v);
    }
    in.write_mode = ReceiveWord(channel);
    if (ChannelFailed(channel) || !EndOfRequest(channel)) return true;
    bool ok = false;
    {
        ServiceScope scope;
        DataServiceScope data;
        ok = StoreSeries(in) && CommandStatus == 1;
    }
    SendStatus(channel, ok);
    FinishReply(channel);
    return true;
}

// ---- 20: equation header ------------------------------------------------------------------

struct equation_reply {
    std::string name;
    std::array<std::int32_t, 3> longs{};
    std::array<std::int16_t, 9> words{};
    bool ok = false;
};

void EquationHeader(const std::string& text, std::uint16_t size, equation_reply& out) {
    parsed_object_name name = ParseObjectName(TrimBlanks(text));
    // The session keeps no current equation yet: a blank name finds nothing.
    if (IsBlankName(name.name)) return;
    std::uint8_t kind = ObjectTypeEquation;
    target_node* node = LocateObject(name, kind);
    if (node == nullptr) return;
    std::string label;
    std::int32_t stamp = 0;
    OpenObjectRecord(*node, label, stamp);
    equation_head_type head;
    // The head has to be read first, because the body is read with its help. The status is tested
    // once after both, before anything enters the reply.
    ReadEquationHead(true, head);
    equation_body_type body;
    ReadEquationBody(false, head, body);
    if (CommandStatus != 1) return;
    ReplyText reply(size);
    reply.PutName(body.lhs_name);
    out.name = reply.Text();
    out.longs = {head.frequency, head.fit_first, head.fit_last};
    // The words are sent in this order and without names, so the list is itself the layout of the
    // reply. The coefficient count may exceed a word and is held to its limit: 40000 would be sent
    // as 32767.
    out.words = {
        head.fit_status,
        static_cast<std::int16_t>(head.term_count),
        static_cast<std::int16_t>(std::clamp<std::int32_t>(body.coefficient_count, 0, INT16_MAX)),
        static_cast<std::int16_t>(body.ar_lags.size()),
        static_cast<std::int16_t>(body.ma_lags.size()),
        static_cast<std::int16_t>(body.matrix_parameters),
        static_cast<std::int16_t>(body.normalized ? 1 : 0),
        static_cast<std::int16_t>(head.constant ? 1 : 0),
        static_cast<std::int16_t>(head.seasonal ? 1 : 0)};
    out.ok = true;
}

bool ServeEquationHeader(RpcHandle* channel) {
    const std::string name = ReceiveCountedText(channel);
    const std::uint16_t size = ReceiveWord(channel);
    if (ChannelFailed(channel) || !EndOfRequest(channel)) return true;
    equation_reply out;
    {
        ServiceScope scope;
        DataServiceScope data;
        EquationHeader(name, size, out);
        out.ok = out.ok && CommandStatus == 1;
    }
    if (!out.ok) out = equation_reply{};
    SendCountedText(channel, out.name);
    for (std::int32_t v : out.longs)
        RpcSLInt(channel, v);
    for (std::int16_t v : out.words)
        RpcSWord(channel, static_cast<std::uint16_t>(v));
    SendStatus(channel, out.ok);
    FinishReply(channel);
    return true;
}

// ---- 32: the batch ------------------------------------------------------------------------

struct batch_item {
    std::int16_t id = 0;
    std::string name;
    expr_node_type* code = nullptr;
    // Set once the item has a range and a value in the pool. Items without it are passed over in
    // the reply, not reported.
    bool evaluated = false;
    // Zero means that the item holds no slot, and EndBatch depends on that.
    int slot = 0;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

struct batch_state {
    std::vector<batch_item> items;
    std::size_t position = 0;
    std::uint16_t text_size = 0;
    std::int32_t capacity = 0;
    std::uint16_t flags = 0;
    // Sent in place of an item's zero word when CommandStatus is not 1 by the time the results go
    // out.
    std::int16_t error_code = 0;
    // Concerns the batch as a whole: anything but zero is sent alone, with no items after it.
    std::uint16_t status = 0;
};

// The batch runs with wildcards off, as the compiler of a command would see them.
class WildcardsOff {
  public:
    // There is no separate flag to save, so the earlier state is read from whether the scanner
    // takes '*' as part of a word.
    WildcardsOff() : on_(Scanner.modes.word_chars.test('*')) { SetWildcardMode(false); }
    ~WildcardsOff() { SetWildcardMode(on_); }
    WildcardsOff(const WildcardsOff&) = delete;
    WildcardsOff& operator=(const WildcardsOff&) = delete;

  private:
    bool on_;
};

// The two walks below read a node of these kinds as an expr_series_node, so a kind may be added
// here only if it has that layout.
bool IsSeriesOperand(const expr_node_type* node) {
    return node->kind == ExprFixedPeriod || node->kind == ExprFixedRange ||
           node->kind == ExprSeries || node->kind == ExprLagged;
}

// Items are loaded together: a series one item lacks must not fail the others.
void MakeOperandsOptional(expr_node_type* code) {
    for (expr_node_type* node = code; node != nullptr && node->kind != ExprEnd;
         node = NextExprNode(node)) {
        if (!IsSeriesOperand(node)) continue;
        if (target_node* target = NodeAs<expr_series_node>(node).target) target->must_exist = 0;
    }
}

// Makes up for MakeOperandsOptional: since a missing series no longer fails the loading, each item
// has to be checked before it is evaluated. An expression without series passes.
bool OperandsFound(expr_node_type* code) {
    for (expr_node_type* node = code; node != nullptr && node->kind != ExprEnd;
         node = NextExprNode(node)) {
        if (!IsSeriesOperand(node)) continue;
        const target_node* target = NodeAs<expr_series_node>(node).target;
        if (target == nullptr || target->found == 0 || SeriesRecord(target->pool_slot) == nullptr)
            return false;
    }
    return true;
}

void AddBatchItem(batch_state& batch, std::int16_t id, std::string name,
                  const std::string& expression) {
    // After the first failure the remaining items are ignored, though ServeBatch goes on reading
    // them to keep the stream in step.
    if (batch.status != 0 || CommandStatus != 1) return;
    if (batch.items.size() >= MaxBatchItems) {
        batch.status = 1;
        return;
    }
    batch_item item;
    item.id = id;
    item.name = std::move(name);
    text_type text = StringToText(expression);
    CompileExpressionText(item.code, text, 0, 0);
    // A failed compile sets no batch status here. It leaves CommandStatus bad, and SatisfyBatch
    // then evaluates nothing, so the reply is a zero status followed directly by the end mark.
    if (CommandStatus != 1 || item.code == nullptr) return;
    MakeOperandsOptional(item.code);
    batch.items.push_back(std::move(item));
}

void SatisfyBatch(batch_state& batch) {
    batch.position = 0;
    if (batch.status != 0) return;
    if (CommandStatus != 1) {
        batch.error_code = 2;
        return;
    }
    std::int32_t first = 0;
    std::int32_t last = 0;
    // One load serves the targets of the whole batch, which is why the items are compiled first
    // and evaluated afterwards.
    LoadCommandSeries(first, last, UnionRange);
    if (CommandStatus != 1) {
        batch.status = 3;
        return;
    }
    const std::int32_t session_first = Settings.session.first_period;
    const std::int32_t session_last = Settings.session.last_period;
    for (batch_item& item : batch.items) {
        // An item that lacks a series is left unevaluated and the loop goes on, whereas an
        // evaluation error below stops the batch.
        if (!OperandsFound(item.code)) continue;
        std::int32_t frequency = 0;
        std::int32_t item_first = session_first;
        std::int32_t item_last = session_last;
        // Each item starts again from the session's range, so one expression's range does not
        // narrow the next. The last period comes before the first in the arguments here as well.
        ExpressionRange(item.code, frequency, item_last, item_first);
        if (CommandStatus == 1 && item_first <= item_last)
            EvaluateToPool(item.code, item.slot, session_first, frequency, session_last);
        if (CommandStatus != 1) {
            batch.error_code = 4;
            return;
        }
        if (item_first > item_last || SeriesRecord(item.slot) == nullptr) continue;
        item.evaluated = true;
        item.frequency = frequency;
        item.first = item_first;
        item.last = item_last;
    }
}

void EndBatch(batch_state& batch) {
    for (batch_item& item : batch.items) {
        // Goes by the slot and not by the evaluated mark, so a slot taken by an item that failed
        // later is released too. Clearing it keeps a second call from releasing it again. This has
        // to follow the sending, which reads the records.
        if (item.slot != 0) ReleaseExprSeries(item.code, item.slot);
        item.slot = 0;
        item.evaluated = false;
    }
}

void SendBatchSeries(RpcHandle* channel, const batch_state& batch, const batch_item& item) {
    const series_type* record = SeriesRecord(item.slot);
    RpcSWord(channel, 0);
    RpcSLInt(channel, item.frequency);
    RpcSLInt(channel, item.first);
    RpcSLInt(channel, item.last);
    const std::int64_t periods = std::int64_t{item.last} - item.first + 1;
    // The capacity applies to each item separately. An item from 100 to 119 with a capacity of 12
    // sends the values for 100 to 111, while the range sent before them still gives 119 as its
    // end.
    const std::int64_t n =
        std::min<std::int64_t>(periods, std::max<std::int32_t>(batch.capacity, 0));
    RpcSLInt(channel, static_cast<std::int32_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t t = item.first + i;
        // A plain series reference keeps its own data range; a computed one holds the item's.
        double v = NA;
        if (record != nullptr) {
            // Looks at the held range and the index alone; PoolValueAt would also test the
            // record's data range.
            const std::int64_t index = t + record->offset - 1;
            if (t >= record->first_held && t <= record->last_held && index >= 0 &&
                index < record->value_count)
                v = record->values()[index];
        }
        RpcSLReal(channel, WireValue(v));
    }
}

void SendBatchResults(RpcHandle* channel, batch_state& batch) {
    RpcSWord(channel, batch.status);
    if (batch.status != 0) return;
    for (;;) {
        while (batch.position < batch.items.size() && !batch.items[batch.position].evaluated)
            ++batch.position;
        if (batch.position >= batch.items.size()) {
            // The word 0xFFFF stands where the next item's status would and marks the end of the
            // items.
            RpcSWord(channel, static_cast<std::uint16_t>(-1));
            return;
        }
        const batch_item& item = batch.items[batch.position];
        const std::int16_t item_status = CommandStatus == 1 ? 0 : batch.error_code;
        RpcSWord(channel, static_cast<std::uint16_t>(item_status));
        RpcSWord(channel, static_cast<std::uint16_t>(item.id));
        RpcSWord(channel, ObjectTypeSeries);
        ReplyText text(batch.text_size);
        text.PutString(item.name);
        SendCountedText(channel, text.Text());
        // An item with an error ends the reply after its name: neither its series nor the end mark
        // follows.
        if (item_status != 0) return;
        SendBatchSeries(channel, batch, item);
        ++batch.position;
    }
}

bool ServeBatch(RpcHandle* channel) {
    // The scopes open before the first sub-request is read, because expressions are compiled as
    // they arrive and have to stay usable until the results are sent.
    ServiceScope scope;
    DataServiceScope data;
    WildcardsOff wildcards;
    batch_state batch;
    for (;;) {
        std::uint8_t sub = 0;
        RpcRByte(channel, &sub);
        if (ChannelFailed(channel)) return true;
        if (sub == CodeByte(BatchRequest::Compute)) {
            const std::int16_t id = static_cast<std::int16_t>(ReceiveWord(channel));
            std::string name = ReceiveCountedText(channel);
            const std::string expression = ReceiveCountedText(channel);
            // A compute sub-request carries a third text, which is read past so that the next
            // sub-request starts at the right place.
            ReceiveCountedText(channel);
            if (ChannelFailed(channel)) return true;
            AddBatchItem(batch, id, std::move(name), expression);
            continue;
        }
        // No such sub-request: the channel is reset.
        if (sub != CodeByte(BatchRequest::Satisfy)) return false;
        batch.text_size = ReceiveWord(channel);
        batch.capacity = ReceiveLong(channel);
        batch.flags = ReceiveWord(channel);
        if (ChannelFailed(channel) || !EndOfRequest(channel)) return true;
        break;
    }
    SatisfyBatch(batch);
    SendBatchResults(channel, batch);
    EndBatch(batch);
    // Closes the reply in each case, whether the results ended with a batch status, an item error
    // or the end mark.
    RpcSWord(channel, 0);
    FinishReply(channel);
    return true;
}

// ---- 33, 34: frequency and period ---------------------------------------------------------

void SendPeriodGroup(RpcHandle* channel, const period_date_type& date) {
    // A calendar date takes four words and the others three, so the client has to look at the kind
    // first. Months and periods are sent counted from 0: 1 June 2020 goes out as 2020, 5, 1 after
    // its kind. An annual date sends 0 as its period.
    const bool calendar = date.kind == CalendarDateKind;
    const std::int32_t year = calendar || date.notation_year == 0 ? date.year : date.notation_year;
    RpcSWord(channel, date.kind);
    RpcSWord(channel, static_cast<std::uint16_t>(year + 1900));
    std::int32_t sub = 0;
    if (calendar)
        sub = date.month - 1;
    else if (date.kind != FreqANNUAL)
        sub = date.period - 1;
    RpcSWord(channel, static_cast<std::uint16_t>(std::max(sub, 0)));
    if (calendar) RpcSWord(channel, static_cast<std::uint16_t>(date.day));
}

bool ServeReportFreqPeriod(RpcHandle* channel) {
    // Nothing is changed here, so no scope is needed, and the reply has no status word.
    if (!EndOfRequest(channel)) return true;
    const session_type& s = Settings.session;
    RpcSLInt(channel, s.frequency_code);
    SendPeriodGroup(channel, Dates.period_start);
    RpcSLInt(channel, s.first_period);
    SendPeriodGroup(channel, Dates.period_end);
    RpcSLInt(channel, s.last_period);
    FinishReply(channel);
    return true;
}

struct period_group {
    std::uint16_t type = 0;
    std::int16_t year = 0;
    std::int16_t sub = 0;
    std::int16_t day = 0;
};

period_group ReceivePeriodGroup(RpcHandle* channel) {
    period_group g;
    g.type = ReceiveWord(channel);
    g.year = static_cast<std::int16_t>(ReceiveWord(channel));
    g.sub = static_cast<std::int16_t>(ReceiveWord(channel));
    // The fourth word is present for calendar dates alone. Reading it for another kind would
    // swallow the start of the next field.
    if (g.type == CalendarDateKind) g.day = static_cast<std::int16_t>(ReceiveWord(channel));
    return g;
}

// A group as a date of its notation, checked as the first or last day of its period.
period_date_type DateOfGroup(const period_group& g, bool start) {
    period_date_type date;
    // Tested before the type is narrowed to a byte, which would turn 256 into 0. Errors are
    // reported through CommandStatus, so a caller must check that before it uses the returned
    // date.
    if (g.type >= FrequencyKinds) {
        ReportCommandError("BADDATE");
        return date;
    }
    date.kind = static_cast<std::uint8_t>(g.type);
    // The client may send a full year or one counted from 1900: 2020 becomes 120, and 95 stays 95.
    date.year = static_cast<std::int16_t>(g.year > 1900 ? g.year - 1900 : g.year);
    if (g.type == CalendarDateKind) {
        date.month = static_cast<std::int16_t>(g.sub + 1);
        date.day = g.day;
    } else {
        date.period = static_cast<std::int16_t>(g.sub + 1);
        date.notation_year = date.year;
    }
    if (date.year < FirstValidYear || date.year > LastValidYear) {
        ReportCommandError("BADDATE");
        return date;
    }
    ValidateDate(date, start);
    return date;
}

bool ApplyFreqPeriod(std::uint16_t flags, std::int32_t frequency, const period_group& from,
                     const period_group& to) {
    // Bit 1 of the flags asks for a frequency and bit 2 for a period. A frequency equal to the
    // session's is treated as not asked for, and with nothing left to do the request succeeds.
    const bool set_frequency = (flags & 1) != 0 && frequency != Settings.session.frequency_code;
    const bool set_period = (flags & 2) != 0;
    if (set_frequency && !IsFrequencyCode(frequency)) return false;
    bool frequency_first = false;
    if (set_frequency) {
        // Decides whether the dates are applied under the new frequency or the old one. Exactly
        // one of the two ChangeFrequency calls below can run.
        frequency_first = IsCoarserFrequency(Settings.session.frequency_code, frequency);
        // Frequencies that do not convert into each other simply change after the dates.
        if (CommandStatus != 1) {
            CommandStatus = 1;
            frequency_first = false;
        }
    }
    if (set_frequency && frequency_first) ChangeFrequency(frequency);
    if (set_period && CommandStatus == 1) {
        const period_date_type start = DateOfGroup(from, true);
        const period_date_type end = CommandStatus == 1 ? DateOfGroup(to, false) : start;
        if (CommandStatus == 1) ChangePeriod(start, end);
    }
    if (set_frequency && !frequency_first && CommandStatus == 1) ChangeFrequency(frequency);
    return CommandStatus == 1;
}

bool ServeApplyFreqPeriod(RpcHandle* channel) {
    const std::uint16_t flags = ReceiveWord(channel);
    std::int32_t frequency = 0;
    period_group from;
    period_group to;
    // The flags say which fields follow, so the fields are read under the same bits that
    // ApplyFreqPeriod tests.
    if ((flags & 1) != 0) frequency = ReceiveLong(channel);
    if ((flags & 2) != 0) {
        from = ReceivePeriodGroup(channel);
        to = ReceivePeriodGroup(channel);
    }
    if (ChannelFailed(channel) || !EndOfRequest(channel)) return true;

    // There is no ServiceScope here, so the break flag and the status left by an earlier command
    // are cleared by hand.
    BreakFlag.store(0);
    CommandStatus = 1;
    frequency_state_type saved_frequency;
    SaveFrequency(saved_frequency);
    {
        DataServiceScope data;
        // The change is taken whole or not at all. A frequency already changed when a date proves
        // bad is put back together with the session settings.
        if (ApplyFreqPeriod(flags, frequency, from, to)) {
            SaveSessionSettings();
        } else {
            RestoreSessionSettings();
            RestoreFrequency(saved_frequency);
        }
    }
    CommandStatus = 1;
    // The reply has no status word. After a failure these are the restored period numbers, which
    // are sent only if a period was asked for.
    if ((flags & 2) != 0) {
        RpcSLInt(channel, Settings.session.first_period);
        RpcSLInt(channel, Settings.session.last_period);
    }
    FinishReply(channel);
    return true;
}

}  // namespace

// False means that the code is not one of these services, or that a batch held an unknown
// sub-request. Requests that broke off while being read still give true.
bool RunDataService(std::uint8_t code, RpcHandle* channel) {
    switch (static_cast<RequestCode>(code)) {
        case RequestCode::Export:
            return ServeExport(channel);
        case RequestCode::Matrix:
            return ServeMatrix(channel);
        case RequestCode::Compute:
            return ServeCompute(channel);
        case RequestCode::Header:
            return ServeHeader(channel);
        case RequestCode::PutSeries:
            return ServeStore(channel);
        case RequestCode::EqnHeader:
            return ServeEquationHeader(channel);
        case RequestCode::GetBatch:
            return ServeBatch(channel);
        case RequestCode::QueryFreqPeriod:
            return ServeReportFreqPeriod(channel);
        case RequestCode::SetFreqPeriod:
            return ServeApplyFreqPeriod(channel);
        default:
            return false;
    }
}

}  // namespace quorin
