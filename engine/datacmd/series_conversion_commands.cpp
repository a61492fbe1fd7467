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
#include "banks/series_store.h"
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

// NA acts as an upper bound on data, so a value is present only when strictly below it. A NaN
// fails the comparison as well and is treated as missing.
bool Present(double v) {
    return v < NA;
}

// Any period may be asked for: outside first_held..last_held the answer is NA and the array is not
// touched. Inside, period t lies at index t + offset - 1, so with offset -959 period 960 is
// element 0.
double ValueAt(const series_type& record, std::int32_t t) {
    if (t < record.first_held || t > record.last_held) return NA;
    return record.values()[t + record.offset - 1];
}

// The pool copy of an existing new series must be at the session frequency: NEWFREQ.
bool NewSeriesFrequencyFits(const target_node& target) {
    // With no record in the slot, or a target whose found flag is 0, there is no frequency to
    // clash with and the check passes.
    const series_type* existing = SeriesRecord(target.pool_slot);
    if (existing != nullptr && target.found != 0 &&
        existing->frequency != Settings.session.frequency_code) {
        ReportCommandError("NEWFREQ");
        return false;
    }
    return true;
}

// Keeps "no label given" (a null text, nullopt) apart from a label that was given; StoreResult
// passes the difference on to StorePoolSeries.
std::optional<std::string> LabelOf(text_type text) {
    if (text == nullptr) return std::nullopt;
    return TextToString(text);
}

// Stores first..last of the new series' pool copy with the label and no source text.
void StoreResult(target_node& target, std::int32_t first, std::int32_t last,
                 const std::optional<std::string>& label) {
    // The view borrows the characters of label, so that string must outlive the store. The
    // callers' temporary from LabelOf lives until this function has returned.
    std::optional<std::string_view> label_view;
    if (label) label_view = *label;
    const put_series_result stored = StorePoolSeries(target, first, last, std::string_view{},
                                                     label_view, Settings.write_modes, false);
    ShowPutSeries(stored, target);
}

// The words common to the three commands: NEWNAME, LABEL, "=", OLDNAME.
struct conversion_line {
    // Both pointers stay null until their option is read. EndAndLoadSeries and RunSmoothCommand
    // stop on a null one, which lets the code after them dereference both without a check.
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
    // The end of the command is checked before any loading, so a leftover word on the line stops
    // the command while the pool is still untouched by it.
    ExpectEndOfCommand();
    if (CommandStatus != 1 || line.new_series == nullptr || line.old_series == nullptr)
        return false;
    first = Settings.session.first_period;
    last = Settings.session.last_period;
    LoadCommandSeries(first, last, IntersectionRange);
    if (CommandStatus != 1) return false;
    // Comes after loading because it judges the pool copy of the new series, found through the
    // target's pool slot.
    return NewSeriesFrequencyFits(*line.new_series);
}

// With need_equals, a missing "=" is NOEQUALS unless the line ends there.
void ReadNewAndOld(conversion_line& line, bool need_equals) {
    ReadObjectOption(MakeKey8("NEWNAME"), ObjectTypeSeries, false, false, line.new_series);
    ReadTextOption(MakeKey8("LABEL"), line.label);
    AcceptSymbol('=', line.equals);
    if (CommandStatus != 1) return;
    // Only SMOOTH passes need_equals; for COLLAPSE and INTERPOLATE the "=" may be left out.
    // EnsureToken has to run before tokenBuffer.kind is looked at, so that the kind belongs to the
    // token that follows.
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
    // first and last go in as the wanted range and come back narrowed to the present values of the
    // result. Everything below reserves, copies and stores that narrowed range.
    ConvertSeriesFrequency(*source, slot, request, first, last, false, failed);
    if (failed || slot == 0) {
        // A conversion that raised its own command error has already moved CommandStatus off 1,
        // and a second message would only hide the reason. BADCFREQ is for failures that left the
        // status at 1, such as a direction the request does not allow.
        if (CommandStatus == 1) ReportCommandError("BADCFREQ");
        return;
    }
    // The converted copy is only needed until its values are in the new series.
    struct slot_release {
        // The destructor frees the converted copy on each way out below, the early returns
        // included. It is set up only after slot is known to be nonzero.
        int slot;
        ~slot_release() { FreeSeriesSlot(slot); }
    } converted{slot};

    target_node& target = *line.new_series;
    ReserveSeriesRange(target, first, last);
    // The lease is taken before the status is tested, so it also covers the target when the
    // reservation above has failed.
    const target_slot_lease lease(target);
    if (CommandStatus != 1) return;
    // Both records are looked up after the reservation, so the pointers belong to the slots as
    // they stand when the copying starts.
    series_type* result = SeriesRecord(target.pool_slot);
    const series_type* values = SeriesRecord(slot);
    if (result == nullptr || values == nullptr) return;
    // The two series have their own offsets, so each period is translated separately: ValueAt does
    // it for the source and the index expression for the result.
    for (std::int32_t t = first; t <= last; ++t)
        result->values()[t + result->offset - 1] = ValueAt(*values, t);
    StoreResult(target, first, last, LabelOf(line.label));
}

}  // namespace

// Reads the line, loads both series and asks for a collapse only. Without a METHOD the method
// stays CollapseEMPTY, which the conversion replaces by the session's COLLAPSE, or TOTAL when that
// is empty too.
void RunCollapseCommand() {
    // PARTIAL given in the command line holds for this command only.
    const scoped_restore<bool> partial(SeriesConversion.collapse.PARTIAL);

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
    // With this one direction allowed, an old series of a lower or the same frequency fails in the
    // conversion and ends as BADCFREQ instead of being interpolated.
    request.directions = ConvertCollapse;
    // How many missing values a group may pass over: the months 1, NA, 3 total NA with a tolerance
    // of 0 and 4 with a tolerance of 1.
    request.tolerance = Expressions.G_MAX;
    request.pattern_slot = 0;
    request.partial = SeriesConversion.collapse.PARTIAL ? 1 : 0;
    ConvertAndStore(line, request, first, last);
}

// The order of reading follows the command line: names, METHOD, an optional pattern series,
// LINEUP. The method must be known before the rest, since it decides whether a pattern may follow
// and which lineups are offered.
void RunInterpolateCommand() {
    ParseCommandOptions();
    conversion_line line;
    ReadNewAndOld(line, false);
    std::uint8_t method = InterpolEMPTY;
    ReadInterpolateOption(MakeKey8("METHOD"), method);
    if (CommandStatus != 1) return;

    target_node* pattern = nullptr;
    if (method == InterpolLAGRANGE || method == InterpolPATTERN) {
        // For LAGRANGE a name is taken as the pattern only after a "=", while for PATTERN the sign
        // may be left out.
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
        // The chosen word's position, counted from 1, becomes the lineup, so the words must stand
        // in the order of ConversionLineup: AVERAGE is third and LineupAVERAGE is 3.
        static const Key8 four[] = {MakeKey8("FIRST"), MakeKey8("LAST"), MakeKey8("AVERAGE"),
                                    MakeKey8("CENTER")};
        ReadChoiceOption(MakeKey8("LINEUP"), four, 4, LineupAVERAGE, lineup);
    } else if (method == InterpolLAGRANGE || method == InterpolPATTERN) {
        // CENTER is not offered here. As it is the last of the four, dropping it leaves the
        // positions of the other three in step with ConversionLineup. REPEAT and PRORATE read no
        // LINEUP and keep AVERAGE.
        static const Key8 three[] = {MakeKey8("FIRST"), MakeKey8("LAST"), MakeKey8("AVERAGE")};
        ReadChoiceOption(MakeKey8("LINEUP"), three, 3, LineupAVERAGE, lineup);
    }
    if (CommandStatus != 1) return;
    std::int32_t first = 0;
    std::int32_t last = 0;
    if (!EndAndLoadSeries(line, first, last)) return;
    // The pattern can be judged only after loading, when its pool slot is filled. It must be at
    // the session frequency because it is matched period by period with the result.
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
    // n is the distance between the two present periods, so n - 1 values are missing between them;
    // neighbours (n = 1) leave nothing to fill. From 2 at period 10 to 16 at period 13, n is 3:
    // LINEAR gives 6.67 and 11.33, GEOMETRIC 4 and 8.
    const std::int32_t n = state.current_period - state.previous_period;
    if (n < 2) return;
    const double prev = state.previous_value;
    const double cur = state.current_value;
    double q = 0.0;
    bool fillable = true;
    if (state.method == SmoothGEOMETRIC) {
        // Equal signs make cur / prev positive, so its n-th root is real, and they rule out a zero
        // prev as divisor. Two negative values work too: -2 to -16 over three periods also has q =
        // 2 and gives -4 and -8.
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
        // A result that overflowed, or that reaches NA or beyond, is stored as NA so that it
        // cannot pass for data.
        values[state.previous_period + k - first] = std::isfinite(v) && Present(v) ? v : NA;
    }
}

namespace {

// What SMOOTH was asked: the method and, for REPLACE, PATTERN and OVERLAY, its value.
struct smooth_request {
    // 0 means no method named yet; ReadSmoothMethod replaces it before it returns without an
    // error.
    int method = 0;
    double number = 0.0;
    target_node* value_series = nullptr;
};

// Reads METHOD and the value after the old series; a value chooses the method by its kind.
void ReadSmoothMethod(smooth_request& request) {
    // The position in this list, counted from 1, is the SmoothMethod value, so list and enum must
    // be changed together.
    static const Key8 methods[] = {MakeKey8("GEOMETRI"), MakeKey8("LINEAR"),  MakeKey8("REPEAT"),
                                   MakeKey8("SPLINE"),   MakeKey8("REPLACE"), MakeKey8("PATTERN"),
                                   MakeKey8("OVERLAY"),  MakeKey8("TRUNCATE")};
    int& method = request.method;
    ReadChoiceOption(MakeKey8("METHODS"), methods, 8, 0, method);
    if (CommandStatus != 1) return;

    // Without a method word the next token decides and is left in place for the reader below: "-5"
    // selects REPLACE with -5, a series name selects PATTERN. OVERLAY takes a series as well and
    // so has to be named. At the end of the line the method becomes SPLINE.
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
        ReadRealOption(MakeKey8("VALUE"), request.number, 0.0, -1e38, 1e38);
    } else if (method == SmoothPATTERN || method == SmoothOVERLAY) {
        ReadObjectOption(MakeKey8("VALUE"), ObjectTypeSeries, true, true, request.value_series);
    }
}

// The old series over the working range and the smoothed copy being built.
struct smooth_work {
    std::int32_t from = 0;
    std::int32_t to = 0;
    // x keeps the old values unchanged while y, which starts as a copy of it, receives the filled
    // ones. FillLinearOrGeometric relies on this: it looks for present values in x and writes to
    // y.
    std::vector<double> x;
    std::vector<double> y;
    // The range that gets stored. It equals from..to except under TRUNCATE, which narrows it.
    std::int32_t store_first = 0;
    std::int32_t store_last = 0;

    // Does no range check; t must lie within from..to.
    double& At(std::int32_t t) { return y[static_cast<std::size_t>(t - from)]; }
};

// Walks the present values and hands each neighbouring pair to FillSmoothGap. Gaps before the
// first and after the last present value have no pair and stay NA: NA 2 NA NA 16 NA becomes NA 2 4
// 8 16 NA under GEOMETRIC.
void FillLinearOrGeometric(int method, smooth_work& work) {
    smooth_state_type state;
    state.method = method;
    bool seen = false;
    for (std::int32_t t = work.from; t <= work.to; ++t) {
        const double v = work.x[static_cast<std::size_t>(t - work.from)];
        if (!Present(v)) continue;
        state.current_period = t;
        state.current_value = v;
        if (seen) FillSmoothGap(state, work.y.data(), work.from);
        state.previous_period = t;
        state.previous_value = v;
        seen = true;
    }
}

// Carries the last present value forwards. As the carried value starts as NA, a leading gap stays
// missing: NA 3 NA 5 gives NA 3 3 5.
void FillRepeat(smooth_work& work) {
    double last_present = NA;
    for (double& v : work.y) {
        if (Present(v))
            last_present = v;
        else
            v = last_present;
    }
}

// False when no scratch series could be had or the spline failed.
bool FillSpline(smooth_work& work) {
    // SplineFillSeries works on pool series, so the values go through a temporary one over the
    // working range.
    int scratch_slot = 0;
    bool failed = false;
    NewMissingSeries(scratch_slot, work.from, work.to, failed);
    series_type* scratch = failed ? nullptr : SeriesRecord(scratch_slot);
    if (scratch == nullptr) return false;
    struct scratch_release {
        int slot;
        ~scratch_release() { FreeSeriesSlot(slot); }
    } release{scratch_slot};
    for (std::int32_t t = work.from; t <= work.to; ++t)
        scratch->values()[t + scratch->offset - 1] =
            work.x[static_cast<std::size_t>(t - work.from)];
    // The scratch series is both input and output. A shift of 1 puts the knots exactly on the
    // periods, (1 - 1) / 2 = 0, and ending at the last knot means nothing is extended beyond it.
    SplineFillSeries(*scratch, *scratch, work.from, work.to, work.to, 1.0);
    if (CommandStatus != 1) return false;
    for (std::int32_t t = work.from; t <= work.to; ++t) {
        double& v = work.At(t);
        // Only missing values are taken from the spline, so present ones are stored exactly as
        // they were and not as recomputed.
        if (!Present(v)) v = ValueAt(*scratch, t);
    }
    return true;
}

// Moves each missing value in step with the pattern's change from the period before. It reads y,
// so a filled value feeds the next one: 10 NA NA with pattern 2 3 6 gives 10 * 3 / 2 = 15, then 15
// * 6 / 3 = 30. The first period has no predecessor and is left as it is.
void FillPattern(const series_type& pattern, smooth_work& work) {
    for (std::int32_t t = work.from + 1; t <= work.to; ++t) {
        double& v = work.At(t);
        if (Present(v)) continue;
        const double before = work.At(t - 1);
        const double p0 = ValueAt(pattern, t - 1);
        const double p1 = ValueAt(pattern, t);
        if (Present(before) && Present(p0) && Present(p1) && p0 != 0.0) {
            const double filled = before * p1 / p0;
            v = std::isfinite(filled) && Present(filled) ? filled : NA;
        }
    }
}

// Where the overlay is missing too, or does not reach, ValueAt gives NA and the gap stays.
void FillOverlay(const series_type& overlay, smooth_work& work) {
    for (std::int32_t t = work.from; t <= work.to; ++t) {
        double& v = work.At(t);
        if (!Present(v)) v = ValueAt(overlay, t);
    }
}

// Narrows the stored range to the present values; ALLMISS when there are none.
bool TruncateToPresent(const conversion_line& line, smooth_work& work) {
    // Gaps inside the kept range are not touched. With from 100, to 105 and values NA NA 5 NA 7
    // NA, head is at index 2 and tail at reverse index 1, so 102..104 is stored with 103 still
    // missing.
    auto present = [](double v) { return Present(v); };
    const auto head = std::find_if(work.y.begin(), work.y.end(), present);
    if (head == work.y.end()) {
        ReportErrorName(MakeKey8("ALLMISS"), TargetKeyName(line.old_series->key));
        return false;
    }
    const auto tail = std::find_if(work.y.rbegin(), work.y.rend(), present);
    work.store_first = work.from + static_cast<std::int32_t>(head - work.y.begin());
    work.store_last = work.to - static_cast<std::int32_t>(tail - work.y.rbegin());
    return true;
}

// Builds the smoothed copy by the chosen method; false when nothing may be stored.
bool SmoothValues(const smooth_request& request, const conversion_line& line, smooth_work& work) {
    switch (request.method) {
        case SmoothGEOMETRIC:
        case SmoothLINEAR:
            FillLinearOrGeometric(request.method, work);
            break;
        case SmoothREPEAT:
            FillRepeat(work);
            break;
        case SmoothSPLINE:
            if (!FillSpline(work)) return false;
            break;
        case SmoothREPLACE:
            for (double& v : work.y)
                if (!Present(v)) v = request.number;
            break;
        case SmoothPATTERN:
        case SmoothOVERLAY: {
            // value_series is set here because ReadSmoothMethod reads it for exactly these two
            // methods.
            const series_type* p = SeriesRecord(request.value_series->pool_slot);
            if (p == nullptr) return false;
            if (request.method == SmoothPATTERN)
                FillPattern(*p, work);
            else
                FillOverlay(*p, work);
            break;
        }
        case SmoothTRUNCATE:
            if (!TruncateToPresent(line, work)) return false;
            break;
        default:
            break;
    }
    return CommandStatus == 1;
}

}  // namespace

void RunSmoothCommand() {
    ParseCommandOptions();
    conversion_line line;
    ReadNewAndOld(line, true);
    if (CommandStatus != 1) return;
    smooth_request request;
    ReadSmoothMethod(request);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1 || line.new_series == nullptr || line.old_series == nullptr) return;

    std::int32_t first = Settings.session.first_period;
    std::int32_t last = Settings.session.last_period;
    LoadCommandSeries(first, last, IntersectionRange);
    // Brings read series of another frequency to the session's and may give their nodes a new pool
    // slot. The old series' record must therefore be looked up after this call and not before.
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
    smooth_work work;
    work.from = std::max(first, old_record->first_data);
    work.to = std::min(last, old_record->last_data);
    if (work.from > work.to) {
        ReportCommandError("NODATA");
        return;
    }
    // The width is worked out in 64 bits, so the subtraction and the + 1 cannot overflow 32-bit
    // period numbers.
    const auto width = static_cast<std::size_t>(std::int64_t{work.to} - work.from + 1);
    work.x.resize(width);
    for (std::int32_t t = work.from; t <= work.to; ++t)
        work.x[static_cast<std::size_t>(t - work.from)] = ValueAt(*old_record, t);
    work.y = work.x;
    work.store_first = work.from;
    work.store_last = work.to;
    if (!SmoothValues(request, line, work)) return;

    // Space is reserved only once smoothing has succeeded, because TRUNCATE decides the range
    // there. From here on the values come from work and the old series is not read again.
    ReserveSeriesRange(target, work.store_first, work.store_last);
    const target_slot_lease lease(target);
    if (CommandStatus != 1) return;
    series_type* result = SeriesRecord(target.pool_slot);
    if (result == nullptr) return;
    for (std::int32_t t = work.store_first; t <= work.store_last; ++t)
        result->values()[t + result->offset - 1] = work.At(t);
    StoreResult(target, work.store_first, work.store_last, LabelOf(line.label));
}

}  // namespace quorin
