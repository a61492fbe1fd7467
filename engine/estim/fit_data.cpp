// The data of one fit: see fit_data.h.
#include "estim/fit_data.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "banks/bank_format.h"
#include "banks/object_bodies.h"
#include "banks/targets.h"
#include "estim/equation_terms.h"
#include "estim/linear_algebra.h"
#include "estim/vectors.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

namespace {

// Turns an equation's terms into columns an estimator can read, each a pool series plus an offset
// that carries the lag. PrepareEquationData puts the series into the pool; BuildCoefficientTable
// then points columns at them, and CommonFitRange narrows the sample by their data ranges. In a
// two-stage fit FindEndogenousTerms picks coefficient positions and FirstStageFit puts fitted
// series there, so the table must be built before the first stage runs. All of this is handed on
// through fit_data_type, and the loading, table and first-stage steps do nothing once the command
// status has left 1.
bool Ok() {
    return CommandStatus == 1;
}

// How far back the dummy series reach before the range: as far as any lag can.
constexpr std::int32_t DummyReach = 99;

// Drops every space, inner ones too, so "my x" gives "MYX". The cast to unsigned char is needed
// because toupper is undefined for negative char values.
std::string TrimmedUpper(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string NameText(const Name16& name) {
    return TrimmedUpper(TrimRightName(name));
}

// The series and data range of one term: a plain name's pool copy, or an expression
// evaluated over the range its lags need.
void LoadTerm(equation_term_type& term, fit_term_data& out, std::int32_t reach) {
    // Reset first, so that a term which fails below keeps a null series and the empty range 0..-1,
    // not what an earlier load left.
    out = fit_term_data{};
    if (!Ok()) return;
    if (term.plain_name != 0) {
        if (term.link == nullptr) return;
        out.slot = term.link->pool_slot;
        out.series = SeriesRecord(out.slot);
    } else {
        std::int32_t frequency = 0;
        // Periods count from 1, hence the floor. With first_period 20 and a reach of 6 evaluation
        // starts at 14; with first_period 3 it starts at 1.
        const std::int32_t from = std::max(1, Settings.session.first_period - reach);
        EvaluateToPool(term.code, out.slot, from, frequency, Settings.session.last_period);
        if (!Ok()) return;
        out.series = SeriesRecord(out.slot);
    }
    if (out.series == nullptr) return;
    // Frequency 0 fits any session. The test reads the series record, so named series and
    // evaluated expressions are held to the same rule.
    if (out.series->frequency != 0 && out.series->frequency != Settings.session.frequency_code) {
        ReportCommandError("MIXFREQ");
        return;
    }
    out.first_data = out.series->first_data;
    out.last_data = out.series->last_data;
    // Set only here, after the frequency check; each early return above leaves the flag as it was.
    term.loaded = 1;
}

void LoadTerms(std::vector<equation_term_type>& terms, std::vector<fit_term_data>& data,
               std::int32_t presample) {
    // data runs parallel to terms, which is why later code can pair terms[i] with data[i]. If
    // loading stops at an error, the remaining entries are already there in their empty state.
    data.assign(terms.size(), fit_term_data{});
    for (std::size_t i = 0; i < terms.size() && Ok(); ++i)
        LoadTerm(terms[i], data[i], terms[i].last_lag + presample);
}

// One fewer than the periods of a year, as MakeDummies starts at season 2: quarterly data gives 3.
// A full set of dummies would add up to the constant and be collinear with it.
std::int32_t SeasonCount() {
    return std::max(PeriodsPerYearOf(Settings.session.frequency_code) - 1, 0);
}

// The dummies: a constant of 1.0, and per season 2..s a series of 1.0 in its periods.
void MakeDummies(fit_data_type& data, bool constant, bool seasonal) {
    const std::int32_t start = std::max(1, Settings.session.first_period - DummyReach);
    const std::int32_t end = Settings.session.last_period;
    if (constant) data.constant = RangeSeries(start, end, 1.0);
    // Cleared even when no seasons are wanted, so no series of an earlier call stays in the list.
    data.seasons.clear();
    if (!seasonal) return;
    const std::int32_t s = PeriodsPerYearOf(Settings.session.frequency_code);
    for (std::int32_t season = 2; season <= s && Ok(); ++season) {
        series_type* series = RangeSeries(start, end, 0.0);
        if (series == nullptr) return;
        // Seasons follow from the period number alone. With s = 4, periods 1, 5 and 9 give 1 % 4 +
        // 1 = 2 and belong to season 2, while period 4 gives season 1 and gets no dummy.
        for (std::int32_t t = start; t <= end; ++t)
            if (t % s + 1 == season) series->values()[t + series->offset - 1] = 1.0;
        data.seasons.push_back(series);
    }
}

// Taking the lag off the offset makes period t read the value of t - lag. A series starting at
// period 51 has offset -50; at lag 2 that becomes -52, so t = 60 reads index 7, which is period
// 58. A null series still takes its place, keeping later positions unchanged.
void AddColumn(std::vector<fit_column>& table, series_type* series, std::int32_t lag) {
    table.push_back({series, series != nullptr ? series->offset - lag : 0});
}

// The columns of one term list: every lag of every term (the left-hand side's lag 0 left
// out), then the dummies.
void TermColumns(std::vector<fit_column>& table, const std::vector<equation_term_type>& terms,
                 const std::vector<fit_term_data>& data, bool skip_first_lag0) {
    // Terms in order and lags ascending within each: FindEndogenousTerms counts positions in the
    // same order, so the two loops must change together.
    for (std::size_t i = 0; i < terms.size() && i < data.size(); ++i)
        for (std::int32_t lag = NextLag(terms[i].lags, terms[i].first_lag);
             lag >= 0 && lag <= terms[i].last_lag; lag = NextLag(terms[i].lags, lag + 1)) {
            // The left-hand side is term 0. Its value at lag 0 is what the fit explains; its other
            // lags are ordinary regressors.
            if (i == 0 && skip_first_lag0 && lag == 0) continue;
            AddColumn(table, data[i].series, lag);
        }
}

}  // namespace

void GatherColumn(const fit_column& column, std::int32_t first, std::int32_t n, double* out) {
    // Filling first covers both the early return and the gaps on either side of the copied
    // stretch.
    std::fill_n(out, n, NA);
    if (column.series == nullptr || n <= 0) return;
    // Worked in 64 bits so that adding period and offset cannot overflow. For 10 held values,
    // offset 0, first = 8 and n = 5, base is 7: indexes 7 to 9 go to out[0..2], and out[3..4] stay
    // NA. A negative base shifts the start of the copy in out instead.
    const std::int64_t base = std::int64_t{first} + column.offset - 1;
    const std::int64_t lo = std::max<std::int64_t>(base, 0);
    const std::int64_t hi = std::min<std::int64_t>(base + n, column.series->value_count);
    if (lo < hi)
        std::copy(column.series->values() + lo, column.series->values() + hi, out + (lo - base));
}

bool HoldsSpan(const fit_column& column, std::int32_t first, std::int32_t n) {
    if (column.series == nullptr || n <= 0) return false;
    const std::int64_t base = std::int64_t{first} + column.offset - 1;
    return base >= 0 && base + n <= column.series->value_count;
}

const double* HeldSpan(const fit_column& column, std::int32_t first, std::int32_t n) {
    if (!HoldsSpan(column, first, n)) return nullptr;
    return column.series->values() + (std::int64_t{first} + column.offset - 1);
}

// The result may point into the series itself, so it is for reading only and follows that series'
// storage. spare is written only when the span is not wholly held, and must then have n places.
const double* ColumnSpan(const fit_column& column, std::int32_t first, std::int32_t n,
                         double* spare) {
    if (const double* held = HeldSpan(column, first, n)) return held;
    GatherColumn(column, first, n, spare);
    return spare;
}

namespace {

// A fresh pool series over first..last, stamped for the command, whose first values are given
// and the rest fill.
series_type* NewRangeSeries(std::int32_t first, std::int32_t last, std::span<const double> values,
                            int* slot_out, double fill = NA) {
    if (!Ok()) return nullptr;
    int slot = 0;
    // The given values are placed from first onward; with an empty span the whole series takes
    // fill, which is how RangeSeries makes a constant one.
    FindBornSeriesSlotFor(
        slot, first, last,
        series_birth{.key = BlankPoolKey, .stamp = SeriesPool.use_stamp, .fill = fill}, values);
    series_type* record = Ok() ? SeriesRecord(slot) : nullptr;
    if (record == nullptr) return nullptr;
    record->bank_slot = 0;
    record->frequency = Settings.session.frequency_code;
    // Puts period first at index 0: for first = 51 the offset is -50, and 51 - 50 - 1 = 0.
    record->offset = 1 - first;
    record->first_held = first;
    // With last before first the held range still covers one period, while last_data keeps the
    // value given and so marks the data as empty.
    record->last_held = std::max(first, last);
    record->first_data = first;
    record->last_data = last;
    if (slot_out != nullptr) *slot_out = slot;
    return record;
}

}  // namespace

series_type* RangeSeries(std::int32_t first, std::int32_t last, double value, int* slot_out) {
    return NewRangeSeries(first, last, {}, slot_out, value);
}

series_type* RangeSeriesOf(const fit_column& column, std::int32_t first, std::int32_t last,
                           int* slot_out) {
    const std::int32_t n = std::max(last - first + 1, 0);
    // The column's own values where it holds the whole range, as it does for FIT's results.
    std::vector<double> spare;
    // Uses the same test as ColumnSpan, so spare has room exactly when ColumnSpan will write to
    // it.
    if (!HoldsSpan(column, first, n)) spare.resize(static_cast<std::size_t>(n));
    const double* values = ColumnSpan(column, first, n, spare.data());
    return NewRangeSeries(first, last, std::span<const double>(values, static_cast<std::size_t>(n)),
                          slot_out);
}

void PrepareEquationData(fit_data_type& data, equation_workspace_type& w,
                         const Name16& weight_name) {
    if (!Ok()) return;
    bool not_loaded = false;
    // Terms and weight are all registered before the single LoadCommandSeries call; their pool
    // slots are read only after it.
    PrepareTerms(w.terms, not_loaded, data.presample);
    // Depends on instruments being set before this call: METRIC terms are neither prepared nor
    // loaded when it is false.
    if (data.instruments && Ok()) PrepareTerms(w.metric_terms, not_loaded, data.presample);
    target_node* weight = nullptr;
    data.weighted = !IsBlankName(weight_name);
    if (data.weighted && Ok()) {
        AddTarget(BlankName16, weight_name, BlankName16, weight, true, true, ObjectTypeSeries);
        // The weight is needed as far back as the presample, matching the presample that
        // CommonFitRange adds to the weight's first period.
        if (weight != nullptr) WidenTargetLags(*weight, 0, data.presample);
    }
    if (!Ok()) return;
    std::int32_t first = Settings.session.first_period;
    std::int32_t last = Settings.session.last_period;
    LoadCommandSeries(first, last, UnionRange);
    if (!Ok()) return;
    LoadTerms(w.terms, data.terms, data.presample);
    if (data.instruments) LoadTerms(w.metric_terms, data.metric_terms, data.presample);
    if (!Ok()) return;
    // One set of dummies serves both lists, so it is made when either asks; the column tables
    // decide separately which of them to use.
    MakeDummies(data, w.constant || (data.instruments && w.metric_constant),
                w.seasonal || (data.instruments && w.metric_seasonal));
    if (weight != nullptr && Ok()) {
        series_type* series = SeriesRecord(weight->pool_slot);
        if (series != nullptr && series->frequency != 0 &&
            series->frequency != Settings.session.frequency_code) {
            ReportCommandError("MIXFREQ");
            return;
        }
        // A weight without a series gets the range 0..-1, which leaves CommonFitRange with an
        // empty fit range.
        data.weight = {series, series != nullptr ? series->offset : 0};
        data.weight_first = series != nullptr ? series->first_data : 0;
        data.weight_last = series != nullptr ? series->last_data : -1;
    }
    // The residual series reach back before the sample: the presample of AR lags and the
    // backcast of MA terms (at most 99 periods each) are kept there.
    const std::int32_t from = std::max(1, Settings.session.first_period - 2 * 99);
    const std::int32_t to = Settings.session.last_period;
    data.residuals = RangeSeries(from, to, NA, &data.residual_slot);
    if (!data.process_series) return;
    // Made over the same range as the residuals, so all three have the same offset and a period
    // has the same index in each.
    data.spare1 = RangeSeries(from, to, NA);
    data.spare2 = RangeSeries(from, to, NA);
}

void BuildCoefficientTable(fit_data_type& data, equation_workspace_type& w) {
    if (!Ok()) return;
    std::vector<fit_column>& table = data.coefficients;
    table.clear();
    TermColumns(table, w.terms, data.terms, true);
    // Taken before the dummies are added, whereas total is taken after them. With y at lags 0 and
    // 1, x at lags 0 to 2, a constant and quarterly seasons, linear is 1 + 3 = 4 and total is 4 +
    // 1 + 3 = 8.
    data.linear = static_cast<std::int32_t>(table.size());
    if (w.constant) AddColumn(table, data.constant, 0);
    if (w.seasonal)
        for (std::int32_t s = 0; s < SeasonCount(); ++s)
            AddColumn(table,
                      s < static_cast<std::int32_t>(data.seasons.size())
                          ? data.seasons[static_cast<std::size_t>(s)]
                          : nullptr,
                      0);
    data.total = static_cast<std::int32_t>(table.size());
    // Checked before the left-hand side is appended, so that column does not count towards the
    // limit.
    if (data.total > CoefficientLimit) {
        ReportCommandError("MANYCOEF");
        return;
    }
    // The left-hand side lands at index total, just behind the coefficients.
    AddColumn(table, data.terms.empty() ? nullptr : data.terms[0].series, 0);
    // Both tables start out equal. Building again discards any first-stage series put into the
    // regression table.
    data.regression = table;
}

void CommonFitRange(fit_data_type& data, const equation_workspace_type& w,
                    std::int32_t last_bound) {
    std::int32_t first = Settings.session.first_period;
    std::int32_t last = Settings.session.last_period;
    auto narrow = [&](const std::vector<equation_term_type>& terms,
                      const std::vector<fit_term_data>& loaded) {
        for (std::size_t i = 0; i < terms.size() && i < loaded.size(); ++i) {
            // The deepest lag limits the start and the shallowest the end. With data over 10..100,
            // lags 1 to 4 and presample 2, first is at least 10 + 4 + 2 = 16 and last at most 100
            // + 1 = 101, within the session's period.
            first = std::max(first, loaded[i].first_data + terms[i].last_lag + data.presample);
            last = std::min(last, loaded[i].last_data + terms[i].first_lag);
        }
    };
    narrow(w.terms, data.terms);
    if (data.instruments) narrow(w.metric_terms, data.metric_terms);
    if (data.weighted) {
        first = std::max(first, data.weight_first + data.presample);
        last = std::min(last, data.weight_last);
    }
    // first may end up beyond last; the loops over the fit range then run no rows.
    data.first = first;
    data.last = std::min(last, last_bound);
}

void FindEndogenousTerms(fit_data_type& data, const equation_workspace_type& w,
                         const Name16& endo_list) {
    // Comes before the status check, so positions from an earlier call do not survive a failure.
    data.endogenous.clear();
    if (!Ok()) return;
    target_node* list = nullptr;
    AddTarget(BlankName16, endo_list, MakeName16("ENDOGENOUS"), list, true, true, TypeList);
    if (list == nullptr || !Ok()) return;
    LocateTarget(*list);
    if (!Ok()) return;
    text_type text = nullptr;
    ReadList(*list, text, false);
    if (!Ok()) return;
    std::vector<std::string> names;
    const std::string whole = text != nullptr ? TextToString(text) : std::string();
    std::size_t start = 0;
    // The test is <= so that the piece after the last comma is read too; start then becomes size +
    // 1 and ends the loop. Empty pieces, as from "X,,Y" or an empty list, are skipped.
    while (start <= whole.size()) {
        std::size_t comma = whole.find(',', start);
        if (comma == std::string::npos) comma = whole.size();
        std::string name = TrimmedUpper(whole.substr(start, comma - start));
        // Cut to 15 characters because series keys are compared by their first 15 below; a longer
        // entry could not match.
        if (name.size() > 15) name.resize(15);
        if (!name.empty()) names.push_back(name);
        start = comma + 1;
    }
    auto marked = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // Positions of lag 0 of each term from the second on.
    std::int32_t position = 0;
    // position is the 1-based place in the coefficient table, so each set lag counts even when it
    // cannot be endogenous. With y at lags 0 and 1, x at 0 and 1 and z at 0, the places are y lag
    // 1, x, x lag 1, z; marking X and Z gives 2 and 4.
    for (std::size_t i = 0; i < w.terms.size(); ++i) {
        const equation_term_type& term = w.terms[i];
        for (std::int32_t lag = term.first_lag; lag <= term.last_lag; ++lag) {
            if (i == 0 && lag == 0) continue;
            if (!LagIsSet(term.lags, lag)) continue;
            ++position;
            if (i == 0 || lag != 0) continue;
            bool endogenous = false;
            if (term.plain_name != 0) {
                endogenous = marked(NameText(term.name));
            } else {
                // An expression counts as endogenous as soon as one series inside it is on the
                // list.
                for (expr_node_type* node = term.code; node != nullptr; node = NextExprNode(node)) {
                    if (node->kind == ExprSeries) {
                        const auto& s = NodeAs<expr_series_node>(node);
                        if (s.target != nullptr &&
                            marked(TrimmedUpper(std::string_view(
                                reinterpret_cast<const char*>(s.target->key.data()), 15))))
                            endogenous = true;
                    }
                    if (node->kind == ExprEnd) break;
                }
            }
            if (endogenous) data.endogenous.push_back(position);
        }
    }
    if (static_cast<int>(data.endogenous.size()) > EndogenousLimit) {
        ReportCommandError("MANYENDO");
        return;
    }
    // With nothing marked the fit becomes a single-stage one, and FirstStageFit returns at once.
    data.instruments = !data.endogenous.empty();
}

void ReportTooManyMissing(notice_sink& sink, std::int32_t missing) {
    sink.Error("LOTSMISS");
    sink.MarkErrorLine();
    sink.Integer(missing, -7);
    sink.EndLine();
}

void FirstStageFit(fit_data_type& data, const equation_workspace_type& w, std::int32_t tolerate,
                   notice_sink& sink) {
    if (!Ok() || !data.instruments) return;
    std::vector<fit_column> instruments;
    TermColumns(instruments, w.metric_terms, data.metric_terms, false);
    // The equation's own constant and seasons join the instruments even when METRIC does not ask
    // for them, since they are exogenous regressors of the second stage.
    if (w.metric_constant || w.constant) AddColumn(instruments, data.constant, 0);
    if (w.metric_seasonal || w.seasonal)
        for (series_type* season : data.seasons)
            AddColumn(instruments, season, 0);
    const std::int32_t p = static_cast<std::int32_t>(instruments.size());
    const std::int32_t sides = static_cast<std::int32_t>(data.endogenous.size());
    // The last retain periods stay out of both the first-stage fit and its fitted values.
    const std::int32_t end = data.last - data.retain;
    data.first_stage.clear();
    for (std::int32_t e = 0; e < sides && Ok(); ++e) {
        series_type* series =
            RangeSeries(Settings.session.first_period, Settings.session.last_period, NA);
        data.first_stage.push_back(series);
        // Positions are 1-based, hence the minus 1. Only the regression table changes; the
        // coefficient table keeps the actual series, which is read below as the left-hand side.
        data.regression[static_cast<std::size_t>(data.endogenous[static_cast<std::size_t>(e)] -
                                                 1)] = {series,
                                                        series != nullptr ? series->offset : 0};
    }
    if (!Ok() || p == 0) return;
    std::vector<double> theta(static_cast<std::size_t>(p) * DenseSides, 0.0);
    // Room for the part of a p by p triangle above its diagonal: 6 places for p = 4, plus one so
    // that the vector is not empty when p is 1.
    std::vector<double> rbar(static_cast<std::size_t>(p) * (p - 1) / 2 + 1, 0.0);
    std::vector<double> d(static_cast<std::size_t>(p), 0.0);
    std::vector<double> x(static_cast<std::size_t>(p)), y(DenseSides, 0.0);
    std::int32_t missing = 0;
    // All endogenous terms are fitted in one pass on shared rows, so a value missing in one of
    // them drops that period for the others as well.
    for (std::int32_t t = data.first; t <= end; ++t) {
        bool present = true;
        for (std::int32_t j = 0; j < p; ++j) {
            x[static_cast<std::size_t>(j)] =
                ColumnValue(instruments[static_cast<std::size_t>(j)], t);
            present = present && !IsMissing(x[static_cast<std::size_t>(j)]);
        }
        for (std::int32_t e = 0; e < sides; ++e) {
            const std::size_t place =
                static_cast<std::size_t>(data.endogenous[static_cast<std::size_t>(e)] - 1);
            // Must read the coefficient table: the regression table already holds the new series
            // here, and those are still all NA.
            y[static_cast<std::size_t>(e)] = ColumnValue(data.coefficients[place], t);
            present = present && !IsMissing(y[static_cast<std::size_t>(e)]);
        }
        if (!present) {
            ++missing;
            continue;
        }
        GivensIncludeDense(p, sides, x.data(), theta.data(), rbar.data(), d.data(), y.data());
    }
    // Leaving here keeps the first-stage series in the regression table with all values NA.
    if (missing > tolerate) {
        ReportTooManyMissing(sink, missing);
        return;
    }
    std::vector<double> beta(static_cast<std::size_t>(p));
    for (std::int32_t e = 0; e < sides; ++e) {
        // One triangular factor serves every endogenous term; e + 1 picks the right-hand side,
        // counted from 1.
        GivensSolveDense(p, rbar.data(), theta.data(), e + 1, beta.data());
        series_type* out = data.first_stage[static_cast<std::size_t>(e)];
        if (out == nullptr) continue;
        // Fitted values need only the instruments, so a period dropped above because an endogenous
        // value was missing can still get one.
        for (std::int32_t t = data.first; t <= end; ++t) {
            double fitted = 0.0;
            bool present = true;
            for (std::int32_t j = 0; j < p && present; ++j) {
                const double v = ColumnValue(instruments[static_cast<std::size_t>(j)], t);
                present = !IsMissing(v);
                fitted += v * beta[static_cast<std::size_t>(j)];
            }
            const std::int64_t index = std::int64_t{t} + out->offset - 1;
            if (index >= 0 && index < out->value_count)
                out->values()[index] = present ? fitted : NA;
        }
    }
}

void CheckWeights(const fit_data_type& data) {
    if (!Ok() || !data.weighted) return;
    // A start far above the threshold means that a range whose weights are all missing raises no
    // error here; missing weights are left to the row checks of the fit.
    double smallest = 1e10;
    for (std::int32_t t = data.first; t <= data.last - data.retain; ++t) {
        const double w = ColumnValue(data.weight, t);
        if (!IsMissing(w)) smallest = std::min(smallest, w);
    }
    if (smallest <= 1e-6) ReportCommandError("ZEROWGHT");
}

}  // namespace quorin
