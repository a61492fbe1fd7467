// COLLAPSE, INTERPOLATE and SMOOTH. Each reads its command line, loads its series, builds the
// result in the pool copy of the new series and stores it; after an error nothing is stored
// and the pool copy of the new series is let go.
#include "datacmd/series_conversion_commands.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "banks/object_bodies.h"
#include "datacmd/series_command.h"
#include "datacmd/series_conversion.h"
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

bool Present(double v) {
    return v < NA;
}

double ValueAt(const series_type& record, std::int32_t t) {
    if (t < record.first_held || t > record.last_held) return NA;
    return record.values()[t + record.offset - 1];
}

// The pool copy of an existing new series must be at the session frequency: NEWFREQ.
bool NewSeriesFrequencyFits(const target_node& target) {
    const series_type* existing = SeriesRecord(target.pool_slot);
    if (existing != nullptr && target.found != 0 &&
        existing->frequency != Settings.session.frequency_code) {
        ReportCommandError("NEWFREQ");
        return false;
    }
    return true;
}

std::optional<std::string> LabelOf(text_type text) {
    if (text == nullptr) return std::nullopt;
    return TextToString(text);
}

// Stores first..last of the new series' pool copy with the label and no source text.
void StoreResult(target_node& target, std::int32_t first, std::int32_t last,
                 const std::optional<std::string>& label) {
    std::optional<std::string_view> label_view;
    if (label) label_view = *label;
    const put_series_result stored = put_series(target, first, last, std::string_view{}, label_view,
                                                Settings.write_modes, false);
    ShowPutSeries(stored, target);
}

// The words common to the three commands: NEWNAME, LABEL, "=", OLDNAME.
struct conversion_line {
    target_node* new_series = nullptr;
    target_node* old_series = nullptr;
    text_type label = nullptr;
    bool equals = false;
};

// What COLLAPSE and INTERPOLATE do once their options are read: the command must end there
// with both series named; the series are loaded over the session's range, narrowed to where
// they hold data (first and last). False after an error, and when the new series' pool copy
// is at another frequency.
bool EndAndLoadSeries(const conversion_line& line, std::int32_t& first, std::int32_t& last) {
    ExpectEndOfCommand();
    if (CommandStatus != 1 || line.new_series == nullptr || line.old_series == nullptr)
        return false;
    first = Settings.session.first_period;
    last = Settings.session.last_period;
    LoadCommandSeries(first, last, IntersectionRange);
    if (CommandStatus != 1) return false;
    return NewSeriesFrequencyFits(*line.new_series);
}

// With need_equals, a missing "=" is NOEQUALS unless the line ends there.
void ReadNewAndOld(conversion_line& line, bool need_equals) {
    ReadObjectOption(MakeKey8("NEWNAME"), ObjectTypeSeries, false, false, line.new_series);
    ReadTextOption(MakeKey8("LABEL"), line.label);
    AcceptSymbol('=', line.equals);
    if (CommandStatus != 1) return;
    if (need_equals && !line.equals) {
        EnsureToken();
        if (tokenBuffer.kind != TokEndLine) {
            ReportCommandError("NOEQUALS");
            return;
        }
    }
    ReadObjectOption(MakeKey8("OLDNAME"), ObjectTypeSeries, true, true, line.old_series);
}

// Runs the conversion of the old series and stores the result as the new series.
void ConvertAndStore(conversion_line& line, conversion_request_type& request, std::int32_t first,
                     std::int32_t last) {
    const series_type* source = SeriesRecord(line.old_series->pool_slot);
    if (source == nullptr) {
        ReportCommandError("NODATA");
        return;
    }
    int slot = 0;
    bool failed = false;
    ConvertSeriesFrequency(*source, slot, request, first, last, false, failed);
    if (failed || slot == 0) {
        if (CommandStatus == 1) ReportCommandError("BADCFREQ");
        return;
    }
    // The converted copy is only needed until its values are in the new series.
    struct slot_release {
        int slot;
        ~slot_release() { FreeSeriesSlot(slot); }
    } converted{slot};

    target_node& target = *line.new_series;
    ReserveSeriesRange(target, first, last);
    const target_slot_lease lease(target);
    if (CommandStatus != 1) return;
    series_type* result = SeriesRecord(target.pool_slot);
    const series_type* values = SeriesRecord(slot);
    if (result == nullptr || values == nullptr) return;
    for (std::int32_t t = first; t <= last; ++t)
        result->values()[t + result->offset - 1] = ValueAt(*values, t);
    StoreResult(target, first, last, LabelOf(line.label));
}

}  // namespace

void RunCollapseCommand() {
    // PARTIAL given in the command line holds for this command only.
    const bool saved_partial = SeriesConversion.collapse.PARTIAL;
    struct restore_partial {
        bool value;
        ~restore_partial() { SeriesConversion.collapse.PARTIAL = value; }
    } restore{saved_partial};

    ParseCommandOptions();
    conversion_line line;
    ReadNewAndOld(line, false);
    std::uint8_t method = CollapseEMPTY;
    ReadCollapseOption(MakeKey8("METHOD"), method);
    if (CommandStatus != 1) return;
    std::int32_t first = 0;
    std::int32_t last = 0;
    if (!EndAndLoadSeries(line, first, last)) return;

    conversion_request_type request;
    request.collapse_method = method;
    request.interpolation_method = Dates.calendar.INTERPOL;
    request.lineup = LineupAVERAGE;
    request.directions = ConvertCollapse;
    request.tolerance = Expressions.G_MAX;
    request.pattern_slot = 0;
    request.partial = SeriesConversion.collapse.PARTIAL ? 1 : 0;
    ConvertAndStore(line, request, first, last);
}

void RunInterpolateCommand() {
    ParseCommandOptions();
    conversion_line line;
    ReadNewAndOld(line, false);
    std::uint8_t method = InterpolEMPTY;
    ReadInterpolateOption(MakeKey8("METHOD"), method);
    if (CommandStatus != 1) return;

    target_node* pattern = nullptr;
    if (method == InterpolLAGRANGE || method == InterpolPATTERN) {
        bool equals = false;
        AcceptSymbol('=', equals);
        if (CommandStatus != 1) return;
        // Without a pattern series PATTERN cannot convert, which the conversion reports.
        if ((method == InterpolPATTERN || equals) && !AtLineOrCommandEnd())
            ReadObjectOption(MakeKey8("PATTERN"), ObjectTypeSeries, true, true, pattern);
        if (CommandStatus != 1) return;
    }

    int lineup = LineupAVERAGE;
    if (method == InterpolSPLINE || method == InterpolLINEAR || method == InterpolGEOMETRIC ||
        method == InterpolEMPTY) {
        static const Key8 four[] = {MakeKey8("FIRST"), MakeKey8("LAST"), MakeKey8("AVERAGE"),
                                    MakeKey8("CENTER")};
        ReadChoiceOption(MakeKey8("LINEUP"), four, 4, LineupAVERAGE, lineup);
    } else if (method == InterpolLAGRANGE || method == InterpolPATTERN) {
        static const Key8 three[] = {MakeKey8("FIRST"), MakeKey8("LAST"), MakeKey8("AVERAGE")};
        ReadChoiceOption(MakeKey8("LINEUP"), three, 3, LineupAVERAGE, lineup);
    }
    if (CommandStatus != 1) return;
    std::int32_t first = 0;
    std::int32_t last = 0;
    if (!EndAndLoadSeries(line, first, last)) return;
    if (pattern != nullptr) {
        const series_type* p = SeriesRecord(pattern->pool_slot);
        if (p == nullptr || p->frequency != Settings.session.frequency_code) {
            ReportCommandError("BADCFREQ");
            return;
        }
    }

    conversion_request_type request;
    request.collapse_method = Dates.calendar.COLLAPSE;
    request.interpolation_method = method;
    request.lineup = lineup;
    request.directions = ConvertInterpolate;
    request.tolerance = Expressions.G_MAX;
    request.pattern_slot = pattern != nullptr ? pattern->pool_slot : 0;
    request.partial = Dates.calendar.PARTIAL ? 1 : 0;
    ConvertAndStore(line, request, first, last);
}

void FillSmoothGap(const smooth_state_type& state, double* values, std::int32_t first) {
    const std::int32_t n = state.current_period - state.previous_period;
    if (n < 2) return;
    const double prev = state.previous_value;
    const double cur = state.current_value;
    double q = 0.0;
    bool fillable = true;
    if (state.method == SmoothGEOMETRIC) {
        fillable = (prev > 0.0 && cur > 0.0) || (prev < 0.0 && cur < 0.0);
        if (fillable) q = std::pow(cur / prev, 1.0 / n);
    }
    for (std::int32_t k = 1; k < n; ++k) {
        double v = NA;
        if (state.method == SmoothLINEAR) {
            v = prev + k * (cur - prev) / n;
        } else if (fillable) {
            v = prev * std::pow(q, k);
        }
        values[state.previous_period + k - first] = std::isfinite(v) && Present(v) ? v : NA;
    }
}

void RunSmoothCommand() {
    ParseCommandOptions();
    conversion_line line;
    ReadNewAndOld(line, true);
    if (CommandStatus != 1) return;
    static const Key8 methods[] = {MakeKey8("GEOMETRI"), MakeKey8("LINEAR"),  MakeKey8("REPEAT"),
                                   MakeKey8("SPLINE"),   MakeKey8("REPLACE"), MakeKey8("PATTERN"),
                                   MakeKey8("OVERLAY"),  MakeKey8("TRUNCATE")};
    int method = 0;
    ReadChoiceOption(MakeKey8("METHODS"), methods, 8, 0, method);
    if (CommandStatus != 1) return;

    // A value right after the old series chooses the method by its kind.
    double number = 0.0;
    target_node* value_series = nullptr;
    if (method == 0 && !AtLineOrCommandEnd()) {
        if (tokenBuffer.kind == TokInteger || tokenBuffer.kind == TokReal ||
            tokenBuffer.kind == TokMinus) {
            method = SmoothREPLACE;
        } else if (tokenBuffer.kind == TokWord || tokenBuffer.kind == TokQualified) {
            method = SmoothPATTERN;
        }
    }
    if (method == 0) method = SmoothSPLINE;
    if (method == SmoothREPLACE) {
        ReadRealOption(MakeKey8("VALUE"), number, 0.0, -1e38, 1e38);
    } else if (method == SmoothPATTERN || method == SmoothOVERLAY) {
        ReadObjectOption(MakeKey8("VALUE"), ObjectTypeSeries, true, true, value_series);
    }
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1 || line.new_series == nullptr || line.old_series == nullptr) return;

    std::int32_t first = Settings.session.first_period;
    std::int32_t last = Settings.session.last_period;
    LoadCommandSeries(first, last, IntersectionRange);
    CheckTargetPeriods(first, last, false, true, true);
    if (CommandStatus != 1) return;
    if (!NewSeriesFrequencyFits(*line.new_series)) return;

    target_node& target = *line.new_series;
    const series_type* old_record = SeriesRecord(line.old_series->pool_slot);
    if (old_record == nullptr) {
        ReportCommandError("NODATA");
        return;
    }
    // The working range: the old series' data cut to the command range.
    const std::int32_t from = std::max(first, old_record->first_data);
    const std::int32_t to = std::min(last, old_record->last_data);
    if (from > to) {
        ReportCommandError("NODATA");
        return;
    }
    const auto width = static_cast<std::size_t>(std::int64_t{to} - from + 1);
    std::vector<double> x(width);
    for (std::int32_t t = from; t <= to; ++t)
        x[static_cast<std::size_t>(t - from)] = ValueAt(*old_record, t);
    std::vector<double> y(x);

    std::int32_t store_first = from;
    std::int32_t store_last = to;
    switch (method) {
        case SmoothGEOMETRIC:
        case SmoothLINEAR: {
            smooth_state_type state;
            state.method = method;
            bool seen = false;
            for (std::int32_t t = from; t <= to; ++t) {
                const double v = x[static_cast<std::size_t>(t - from)];
                if (!Present(v)) continue;
                state.current_period = t;
                state.current_value = v;
                if (seen) FillSmoothGap(state, y.data(), from);
                state.previous_period = t;
                state.previous_value = v;
                seen = true;
            }
            break;
        }
        case SmoothREPEAT: {
            double last_present = NA;
            for (double& v : y) {
                if (Present(v))
                    last_present = v;
                else
                    v = last_present;
            }
            break;
        }
        case SmoothSPLINE: {
            int scratch_slot = 0;
            bool failed = false;
            NewMissingSeries(scratch_slot, from, to, failed);
            series_type* scratch = failed ? nullptr : SeriesRecord(scratch_slot);
            if (scratch == nullptr) return;
            struct scratch_release {
                int slot;
                ~scratch_release() { FreeSeriesSlot(slot); }
            } release{scratch_slot};
            for (std::int32_t t = from; t <= to; ++t)
                scratch->values()[t + scratch->offset - 1] = x[static_cast<std::size_t>(t - from)];
            SplineFillSeries(*scratch, *scratch, from, to, to, 1.0);
            if (CommandStatus != 1) return;
            for (std::int32_t t = from; t <= to; ++t) {
                double& v = y[static_cast<std::size_t>(t - from)];
                if (!Present(v)) v = ValueAt(*scratch, t);
            }
            break;
        }
        case SmoothREPLACE:
            for (double& v : y)
                if (!Present(v)) v = number;
            break;
        case SmoothPATTERN: {
            const series_type* p = SeriesRecord(value_series->pool_slot);
            if (p == nullptr) return;
            for (std::int32_t t = from + 1; t <= to; ++t) {
                double& v = y[static_cast<std::size_t>(t - from)];
                if (Present(v)) continue;
                const double before = y[static_cast<std::size_t>(t - 1 - from)];
                const double p0 = ValueAt(*p, t - 1);
                const double p1 = ValueAt(*p, t);
                if (Present(before) && Present(p0) && Present(p1) && p0 != 0.0) {
                    const double filled = before * p1 / p0;
                    v = std::isfinite(filled) && Present(filled) ? filled : NA;
                }
            }
            break;
        }
        case SmoothOVERLAY: {
            const series_type* p = SeriesRecord(value_series->pool_slot);
            if (p == nullptr) return;
            for (std::int32_t t = from; t <= to; ++t) {
                double& v = y[static_cast<std::size_t>(t - from)];
                if (!Present(v)) v = ValueAt(*p, t);
            }
            break;
        }
        case SmoothTRUNCATE: {
            auto present = [](double v) { return Present(v); };
            const auto head = std::find_if(y.begin(), y.end(), present);
            if (head == y.end()) {
                ReportErrorName(MakeKey8("ALLMISS"), TargetKeyName(line.old_series->key));
                return;
            }
            const auto tail = std::find_if(y.rbegin(), y.rend(), present);
            store_first = from + static_cast<std::int32_t>(head - y.begin());
            store_last = to - static_cast<std::int32_t>(tail - y.rbegin());
            break;
        }
        default:
            break;
    }
    if (CommandStatus != 1) return;

    ReserveSeriesRange(target, store_first, store_last);
    const target_slot_lease lease(target);
    if (CommandStatus != 1) return;
    series_type* result = SeriesRecord(target.pool_slot);
    if (result == nullptr) return;
    for (std::int32_t t = store_first; t <= store_last; ++t)
        result->values()[t + result->offset - 1] = y[static_cast<std::size_t>(t - from)];
    StoreResult(target, store_first, store_last, LabelOf(line.label));
}

}  // namespace quorin
