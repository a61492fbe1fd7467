// SPLICE. The last series of the chain is taken as it is; walking back along the chain,
// each series is scaled by the ratio of the sums of the built part and of itself over the
// link window, and fills the periods before the built part.
#include "datacmd/splice_command.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "banks/object_bodies.h"
#include "banks/series_store.h"
#include "datacmd/series_command.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/expressions.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/scanner.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

namespace {

// A link sum below this is taken for zero.
constexpr double SpliceZero = 1e-5;

bool Present(double v) {
    return v < NA;
}

double ValueAt(const series_type& record, std::int32_t t) {
    if (t < record.first_held || t > record.last_held) return NA;
    return record.values()[t + record.offset - 1];
}

struct chain_link {
    target_node* series = nullptr;
    period_date_type pivot;  // before this series; the null date when none was given
};

// The series' data range cut to the command range; from > to when they do not meet.
void DataWindow(const series_type& record, std::int32_t first, std::int32_t last,
                std::int32_t& from, std::int32_t& to) {
    from = std::max(first, record.first_data);
    to = std::min(last, record.last_data);
}

// The command line: TARGET, LABEL, "=", then the chain of series with their pivots.
struct splice_line {
    target_node* target = nullptr;
    text_type label = nullptr;
    // chain[0] is the first series; chain[k].pivot stands between series k - 1 and k.
    std::vector<chain_link> chain;
};

// Reads the line up to the end of the command; false after an error.
bool ReadSpliceLine(splice_line& line) {
    ReadObjectOption(MakeKey8("TARGET"), ObjectTypeSeries, false, false, line.target);
    ReadTextOption(MakeKey8("LABEL"), line.label);
    bool equals = false;
    AcceptSymbol('=', equals);
    if (CommandStatus != 1) return false;
    if (!equals) {
        EnsureToken();
        if (tokenBuffer.kind != TokEndLine) {
            ReportCommandError("NOEQUALS");
            return false;
        }
    }
    std::vector<chain_link>& chain = line.chain;
    chain.resize(1);
    ReadObjectOption(MakeKey8("CHAIN"), ObjectTypeSeries, true, true, chain[0].series);
    for (int links = 0; links < MaxSpliceLinks && CommandStatus == 1; ++links) {
        chain_link link;
        // The word PIVOT may stand before a splice date.
        bool named = false;
        ReadYesNoOption(MakeKey8("PIVOTW"), named, false);
        bool found = false;
        ReadDateValue(MakeKey8("PIVOT"), link.pivot, found);
        if (CommandStatus != 1) return false;
        if (!found) link.pivot = period_date_type{};
        ReadObjectOption(MakeKey8("LINK"), ObjectTypeSeries, true, true, link.series);
        if (CommandStatus != 1) return false;
        chain.push_back(link);
        EnsureToken();
        if (tokenBuffer.kind == TokEndLine || tokenBuffer.kind == TokEndCommand) break;
    }
    if (CommandStatus != 1) return false;
    ExpectEndOfCommand();
    return CommandStatus == 1 && line.target != nullptr;
}

// The built part a..b of the target over the command range first..last.
struct splice_span {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
};

// Joins chain[k] before the built part, scaled over the link window; widens span.a.
// False after an error.
bool JoinLink(const std::vector<chain_link>& chain, std::size_t k, const target_node& target,
              splice_span& span) {
    assert(k + 1 < chain.size());
    const target_node& joining = *chain[k].series;
    const series_type* series = SeriesRecord(joining.pool_slot);
    series_type* built = SeriesRecord(target.pool_slot);
    if (series == nullptr || built == nullptr) return false;
    std::int32_t d = 0;
    std::int32_t c = 0;
    DataWindow(*series, span.first, span.last, d, c);
    const period_date_type& pivot = chain[k + 1].pivot;
    std::int32_t e = span.a;
    std::int32_t f = c;
    if (pivot.year != 0) {
        e = DateToPeriod(pivot, true);
        f = DateToPeriod(pivot, false);
    }
    if (e > f || e < span.a || f > span.b || e < d || f > c) {
        ReportErrorName(MakeKey8("SPLIPERI"), TargetKeyName(joining.key));
        return false;
    }
    double built_sum = 0.0;
    double series_sum = 0.0;
    std::int64_t count = 0;
    for (std::int32_t t = e; t <= f; ++t) {
        const double x = ValueAt(*built, t);
        const double y = ValueAt(*series, t);
        if (!Present(x) || !Present(y)) continue;
        built_sum += x;
        series_sum += y;
        ++count;
    }
    if (count + Expressions.G_MAX < std::int64_t{f} - e + 1) {
        ReportErrorName(MakeKey8("SPLIMISS"), TargetKeyName(joining.key));
        return false;
    }
    if (std::fabs(series_sum) < SpliceZero) {
        ReportErrorName(MakeKey8("SPLIZERO"), TargetKeyName(joining.key));
        return false;
    }
    const double ratio = built_sum / series_sum;
    for (std::int32_t t = d; t < e; ++t) {
        const double y = ValueAt(*series, t);
        const double scaled = Present(y) ? y * ratio : NA;
        built->values()[t + built->offset - 1] =
            std::isfinite(scaled) && Present(scaled) ? scaled : NA;
    }
    // A series that starts inside the built part does not cut it short.
    span.a = std::min(span.a, d);
    return true;
}

}  // namespace

void RunSpliceCommand() {
    ParseCommandOptions();
    splice_line line;
    if (!ReadSpliceLine(line)) return;
    target_node* target = line.target;
    const std::vector<chain_link>& chain = line.chain;

    splice_span span;
    span.first = Settings.session.first_period;
    span.last = Settings.session.last_period;
    LoadCommandSeries(span.first, span.last, UnionRange);
    if (CommandStatus != 1) return;
    for (const chain_link& link : chain) {
        const series_type* record = SeriesRecord(link.series->pool_slot);
        if (record == nullptr || record->frequency != Settings.session.frequency_code) {
            ReportCommandError("MIXFREQ");
            return;
        }
    }
    ReserveSeriesRange(*target, span.first, span.last);
    const target_slot_lease lease(*target);
    if (CommandStatus != 1) return;

    // The built part a..b starts as the last series of the chain.
    {
        const series_type* tail = SeriesRecord(chain.back().series->pool_slot);
        series_type* built = SeriesRecord(target->pool_slot);
        if (tail == nullptr || built == nullptr) return;
        DataWindow(*tail, span.first, span.last, span.a, span.b);
        if (span.a > span.b) {
            ReportCommandError("NODATA");
            return;
        }
        for (std::int32_t t = span.a; t <= span.b; ++t)
            built->values()[t + built->offset - 1] = ValueAt(*tail, t);
    }
    for (std::size_t k = chain.size() - 1; k-- > 0;)
        if (!JoinLink(chain, k, *target, span)) return;

    std::optional<std::string> label;
    if (line.label != nullptr) label = TextToString(line.label);
    std::optional<std::string_view> label_view;
    if (label) label_view = *label;
    const put_series_result stored = StorePoolSeries(*target, span.a, span.b, std::string_view{},
                                                     label_view, Settings.write_modes, false);
    ShowPutSeries(stored, *target);
}

}  // namespace quorin
