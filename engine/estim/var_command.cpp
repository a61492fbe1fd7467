// VAR: see var_command.h.
#include "estim/var_command.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "banks/targets.h"
#include "estim/equation_record.h"
#include "estim/equation_terms.h"
#include "estim/equation_workspace.h"
#include "estim/estimation_notices.h"
#include "estim/estimation_results.h"
#include "estim/fit_data.h"
#include "estim/least_squares.h"
#include "estim/regression_statistics.h"
#include "estim/var_prior.h"
#include "estim/vectors.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expression_text.h"
#include "kernel/expressions.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

// Reads a VAR command, fits its equations one by one by least squares and stores their results.
// RunVarCommand parses into one var_system_type, which the later steps share: coefficients are
// counted, equation targets registered, data loaded, and then each equation is fitted and stored.
// With BAYESIAN the scale factors of all the endogenous variables come first, as the prior rows
// need them. Item i is the variable of equation i for i below n, and the exogenous items follow.
// Errors travel through the command status, so a step must test Ok() before it uses what an
// earlier one produced.
var_options_type VarOptions;

namespace {

bool Ok() {
    return CommandStatus == 1;
}

// Option words are cut to the eight characters of a Key8, hence GEOMETRI.
constexpr Key8 DecayWords[] = {MakeKey8("HARMONIC"), MakeKey8("GEOMETRI")};
// The order matters: ReadExogenousItems takes flag 0 as the constant and flag 1 as the seasonal
// dummies.
const Key8 ItemChoices[] = {MakeKey8("CONSTANT"), MakeKey8("SEASONAL")};

std::int32_t SeasonCount() {
    // One dummy fewer than the periods of a year: 3 for quarterly data, 0 for yearly. It must
    // agree with the number of series MakeVarDummies creates, since the coefficient count is built
    // on it.
    return std::max(PeriodsPerYearOf(Settings.session.frequency_code) - 1, 0);
}

// ---- Parsing ------------------------------------------------------------------------------

// The endogenous variable of an equation given without ENDO: the series named like it.
void ReadEquationVariable(var_system_type& s, const Name16& name) {
    // The term is appended first and compared afterwards, so that the comparison uses the name as
    // stored in the item. A duplicate is taken off again. Items that are expressions are passed
    // over.
    NewTerm(s.items, TrimRightName(name), nullptr);
    const Name16 added = s.items.back().name;
    for (std::size_t j = 0; j + 1 < s.items.size(); ++j)
        if (s.items[j].plain_name != 0 && s.items[j].name == added) {
            s.items.pop_back();
            ReportCommandError("DUPENDOS");
            return;
        }
}

// ENDO's term, and for an expression its normalization.
void ReadEndogenousTerm(var_system_type& s, var_equation& e) {
    bool equals = false;
    AcceptSymbol('=', equals);
    // The size tells a new term from a repeated one: a valid index without growth of items means
    // that an earlier equation already has this variable.
    const std::size_t before = s.items.size();
    std::int32_t index = -1;
    ReadTermOption(MakeKey8("LHSVBLE"), nullptr, 0, nullptr, true, s.items, true, index);
    if (!Ok()) return;
    if (index < 0) {
        ReportCommandError("BADEXPRS");
        return;
    }
    if (s.items.size() == before) {
        ReportCommandError("DUPENDOS");
        return;
    }
    // From here on back() is the term just read, because the size check has shown that one was
    // added.
    if (s.items.back().pdl.flag != 0) {
        ReportCommandError("VARPDL");
        return;
    }
    // A plain series needs no normalization; only an expression goes on to look for NORM, which
    // may be left out.
    if (s.items.back().plain_name != 0) return;
    // After "NORM =", "EXOG =" and "ENDO =" a series named Y or N is a name, not an answer.
    if (!ReadLeadOption(MakeKey8("NORM"))) return;
    AcceptSymbol('=', equals);
    text_type quoted = nullptr;
    {
        // The recorder lives just for this block, so it captures the text of this one expression.
        // The compiled form is evaluated for the NORMALIZE series, while the text goes into the
        // stored equation.
        ExpressionTextRecorder recorder;
        ReadExpressionOption(MakeKey8("NORMEXP"), e.normalization, quoted, 0, 0);
        e.normalization_text = recorder.Text();
    }
    if (Ok() && e.normalization == nullptr) ReportCommandError("BADEXPRS");
}

// The common lags: FROM and TO pairs while the command holds them; without any, lag 1.
void ReadCommonLags(var_system_type& s) {
    constexpr std::int32_t absent = -1;
    // Each pass reads one pair and adds its lags to those already set. FROM 1 TO 4 FROM 12 sets 1
    // to 4 and then 12, as a lone FROM means a single lag; a lone TO 3 means 1 to 3. A first pass
    // with neither word falls through to set lag 1, a later one ends the loop. FROM above TO sets
    // nothing.
    for (bool first_pass = true; Ok(); first_pass = false) {
        std::int32_t from = absent, to = absent;
        ReadIntegerOption(MakeKey8("FROM"), from, absent, 1, OptionLagTop);
        ReadIntegerOption(MakeKey8("TO"), to, absent, 1, OptionLagTop);
        if (!Ok()) return;
        const bool none = from == absent && to == absent;
        if (!first_pass && none) return;
        if (from == absent) from = 1;
        if (to == absent) to = from;
        for (std::int32_t j = from; j <= to; ++j)
            SetLag(s.lags, j, true);
        if (none) return;
    }
}

// Every endogenous item takes the common lags; lag 0 is its equation's dependent variable.
void SpreadVarLags(var_system_type& s) {
    // The list is built in ascending order, and other steps depend on it: front() is read as the
    // smallest common lag and back() as the greatest. It stays empty if no lag was set.
    s.lag_list.clear();
    for (std::int32_t j = 1; j <= OptionLagTop; ++j)
        if (LagIsSet(s.lags, j)) s.lag_list.push_back(j);
    for (std::int32_t i = 0; i < s.n; ++i) {
        equation_term_type& item = s.items[static_cast<std::size_t>(i)];
        item.lags = s.lags;
        // Loading has to cover the current period as well as the lags: with lags 1 and 4 the item
        // spans 0 to 4.
        item.first_lag = 0;
        item.last_lag = s.lag_list.empty() ? 0 : s.lag_list.back();
    }
}

void ReadExogenousItems(var_system_type& s) {
    if (!ReadLeadOption(MakeKey8("EXOG"))) return;
    bool equals = false;
    AcceptSymbol('=', equals);
    bool flags[3] = {false, false, false};
    std::int32_t count = 0;
    while (Ok()) {
        std::int32_t index = -1;
        ReadTermOption(MakeKey8("RHSVBLE"), ItemChoices, 2, flags, true, s.items, true, index);
        if (!Ok()) return;
        // The endogenous items come first, so an index below n means the list names one of them
        // again. The index stays -1 when the pass yields no term, and both checks let that
        // through.
        if (index >= 0 && index < s.n) {
            ReportCommandError("EXOGENDO");
            return;
        }
        // The fit has no polynomial-lag constraint: such a lag is refused, not dropped.
        if (index >= 0 && s.items[static_cast<std::size_t>(index)].pdl.flag != 0) {
            ReportCommandError("VARPDL");
            return;
        }
        ++count;
        if (MoreItems(MakeKey8("VBLES"), count, TermLimit) != 0) break;
    }
    // The flags gather over the whole list and are taken over once it has been read without error.
    s.constant = flags[0];
    s.seasonal = flags[1];
}

void ParseVarCommand(var_system_type& s, const var_settings& o) {
    if (!IsBlankName(o.WEIGHT))
        AddTarget(BlankName16, o.WEIGHT, BlankName16, s.weight_target, true, true,
                  ObjectTypeSeries);
    // MVECTOR has a meaning just for the prior; without BAYESIAN the name is ignored and no matrix
    // is asked for.
    if (o.BAYESIAN && !IsBlankName(o.MVECTOR) && Ok())
        AddTarget(BlankName16, o.MVECTOR, BlankName16, s.mvector_target, true, true,
                  ObjectTypeMatrix);
    std::int32_t count = 0;
    while (Ok()) {
        var_equation e;
        ReadName16Option(MakeKey8("EQNAME"), e.name, true);
        if (!Ok()) return;
        // ENDO is optional: without it the equation's own name serves as the name of its series.
        const bool endo = ReadLeadOption(MakeKey8("ENDO"));
        if (!Ok()) return;
        if (endo)
            ReadEndogenousTerm(s, e);
        else
            ReadEquationVariable(s, e.name);
        if (!Ok()) return;
        // Each equation is stored under its name with its series: a second equation of the
        // same name (its variable being another) would silently replace the first one's
        // results.
        for (const var_equation& other : s.equations)
            if (other.name == e.name) {
                ReportCommandError("DUPEQNAM");
                return;
            }
        // Provisional: SpreadVarLags sets the lag span of the endogenous items once the common
        // lags are known.
        s.items.back().first_lag = 0;
        s.items.back().last_lag = 0;
        // One item and one equation are added per pass, which keeps item i and equation i
        // together. Reading an item that breaks this pairing would attach results to the wrong
        // equation.
        s.equations.push_back(std::move(e));
        s.n = static_cast<std::int32_t>(s.equations.size());
        ++count;
        if (MoreItems(MakeKey8("MOREENDO"), count, VarEquationLimit) != 0) break;
    }
    if (!Ok()) return;
    // n is final here, and the next steps need it: the common lags go to the first n items, and
    // the exogenous items are checked against them.
    ReadCommonLags(s);
    if (!Ok()) return;
    SpreadVarLags(s);
    ReadExogenousItems(s);
}

// ---- Data ---------------------------------------------------------------------------------

std::int32_t CountVarCoefficients(const var_system_type& s) {
    // The count must equal the number of regressor columns VarColumns lays out, and it is the same
    // for each equation. Two quarterly equations with lags 1 to 4, one exogenous item at lag 0, a
    // constant and seasonal dummies have 2 * 4 + 1 + 1 + 3 = 13.
    std::int32_t k = s.n * static_cast<std::int32_t>(s.lag_list.size());
    for (std::size_t j = static_cast<std::size_t>(s.n); j < s.items.size(); ++j)
        for (std::int32_t lag = 0; lag <= OptionLagTop; ++lag)
            if (LagIsSet(s.items[j].lags, lag)) ++k;
    if (s.constant) ++k;
    if (s.seasonal) k += SeasonCount();
    return k;
}

bool SeriesFrequencyFits(const series_type* series) {
    // A frequency of 0 goes with any session frequency. A null series passes too, because both
    // callers refuse it themselves with NODATA.
    if (series == nullptr || series->frequency == 0 ||
        series->frequency == Settings.session.frequency_code)
        return true;
    ReportCommandError("MIXFREQ");
    return false;
}

void MakeVarDummies(var_system_type& s, std::int32_t first, std::int32_t last) {
    if (s.constant) s.constant_series = RangeSeries(first, last, 1.0);
    if (!s.seasonal) return;
    const std::int32_t f = PeriodsPerYearOf(Settings.session.frequency_code);
    // Season 1 gets no dummy and is the base the others are measured against; a full set would add
    // up to the constant column.
    for (std::int32_t season = 2; season <= f && Ok(); ++season) {
        series_type* series = RangeSeries(first, last, 0.0);
        if (series == nullptr) return;
        // With four periods a year, period 5 gives 5 % 4 + 1 = 2 and gets its 1 in the dummy of
        // season 2. Periods divisible by 4 are season 1.
        for (std::int32_t t = first; t <= last; ++t)
            if (t % f + 1 == season) series->values()[t + series->offset - 1] = 1.0;
        s.seasons.push_back(series);
    }
}

void LoadVarData(var_system_type& s) {
    const std::int32_t sample_first = Settings.session.first_period;
    const std::int32_t sample_last = Settings.session.last_period;
    bool not_loaded = false;
    PrepareTerms(s.items, not_loaded, 0);
    // The weight is read at the current period alone, so its lag range is 0 to 0.
    if (s.weight_target != nullptr) WidenTargetLags(*s.weight_target, 0, 0);
    if (!Ok()) return;
    std::int32_t first = sample_first, last = sample_last;
    LoadCommandSeries(first, last, UnionRange);
    if (!Ok()) return;
    // Without a weight the sample itself stands in, so the minimum and maximum below need no
    // special case.
    std::int32_t weight_first = sample_first, weight_last = sample_last;
    if (s.weight_target != nullptr) {
        s.weights =
            s.weight_target->pool_slot != 0 ? SeriesRecord(s.weight_target->pool_slot) : nullptr;
        if (s.weights == nullptr) {
            ReportCommandError("NODATA");
            return;
        }
        if (!SeriesFrequencyFits(s.weights)) return;
        weight_first = s.weights->first_data;
        weight_last = s.weights->last_data;
    }
    s.data.assign(s.items.size(), var_item_data{});
    for (std::size_t j = 0; j < s.items.size() && Ok(); ++j) {
        equation_term_type& item = s.items[j];
        const bool endogenous = j < static_cast<std::size_t>(s.n);
        // The smallest lag at which the item is read: an endogenous item is also read unlagged as
        // a dependent variable, an exogenous one from its first lag on.
        const std::int32_t l0 = endogenous ? 0 : item.first_lag;
        var_item_data& d = s.data[j];
        if (item.plain_name != 0) {
            d.series = item.link != nullptr && item.link->pool_slot != 0
                           ? SeriesRecord(item.link->pool_slot)
                           : nullptr;
        } else {
            int slot = 0;
            std::int32_t frequency = 0;
            // The expression is evaluated just where some lag reads it. For a sample of 20 to 80
            // and lags 1 to 4 that is 16 to 79; the start is held at period 1 or later.
            EvaluateToPool(item.code, slot, std::max(1, sample_first - item.last_lag), frequency,
                           sample_last - l0);
            if (!Ok()) return;
            d.series = slot != 0 ? SeriesRecord(slot) : nullptr;
        }
        if (d.series == nullptr) {
            ReportCommandError("NODATA");
            return;
        }
        if (!SeriesFrequencyFits(d.series)) return;
        // First period for which the longest lag has data: a series starting at 10 with a last lag
        // of 4 can be used from 14.
        d.first = std::max({sample_first, d.series->first_data + item.last_lag, weight_first});
        // The end moves out by the smallest lag: exogenous data ending at 78 and read from lag 2
        // on still serve period 80, if sample and weight reach that far.
        d.last = std::min({sample_last, d.series->last_data + l0, weight_last});
        if (endogenous) {
            const var_equation& e = s.equations[j];
            // StoreVarEquation evaluates the normalization at the periods of the fit, so its
            // series are bound here and its range is dealt with before the test for an empty
            // range.
            if (e.normalization != nullptr) {
                BindExpressionSeries(e.normalization);
                std::int32_t frequency = 0;
                if (Ok()) ExpressionRange(e.normalization, frequency, d.last, d.first);
                if (!Ok()) return;
            }
        }
        // One item without a usable period ends the whole command, even if some equations could do
        // without it, since each equation has all the items.
        if (d.last < d.first) {
            ReportCommandError("NODATA");
            return;
        }
    }
    if (!Ok()) return;
    if (s.mvector_target != nullptr && s.mvector_target->pool_slot == 0) {
        ReportCommandError("NODATA");
        return;
    }
    // Every equation takes its prior mean from its own element of MVECTOR: one lying beyond
    // the matrix is refused before any equation is fitted or stored.
    if (s.mvector_target != nullptr) {
        const series_type* matrix = SeriesRecord(s.mvector_target->pool_slot);
        // The smaller of the matrix size and the values held counts, computed in 64 bits. A 2 by 2
        // matrix thus serves up to four equations.
        const std::int64_t count =
            matrix == nullptr ? 0
                              : std::min<std::int64_t>(std::int64_t{matrix->rows} * matrix->columns,
                                                       matrix->value_count);
        if (count < s.n) {
            ReportCommandError("BADMREF");
            return;
        }
    }
    // The periods of each equation lie inside the sample, so one set of dummies over the whole
    // sample serves them all.
    MakeVarDummies(s, sample_first, sample_last);
}

// ---- Equations ----------------------------------------------------------------------------

// The regressor columns of equation i in coefficient order, then its dependent variable;
// without others the other endogenous variables' lags are left out (the scale factors'
// regressions).
std::vector<fit_column> VarColumns(const var_system_type& s, std::int32_t i, bool others) {
    std::vector<fit_column> columns;
    auto lagged = [](series_type* series, std::int32_t lag) {
        // Shifting the offset by the lag makes a read at period t return the value of t - lag,
        // without copying the series.
        return fit_column{series, series != nullptr ? series->offset - lag : 0};
    };
    for (std::int32_t step = 0; step < s.n; ++step) {
        // Puts the equation's own variable first and the others after it in their order: for i = 2
        // of four variables, j runs 2, 0, 1, 3.
        const std::int32_t j = step == 0 ? i : (step <= i ? step - 1 : step);
        if (step > 0 && !others) break;
        for (const std::int32_t lag : s.lag_list)
            columns.push_back(lagged(s.data[static_cast<std::size_t>(j)].series, lag));
    }
    for (std::size_t j = static_cast<std::size_t>(s.n); j < s.items.size(); ++j)
        for (std::int32_t lag = 0; lag <= OptionLagTop; ++lag)
            if (LagIsSet(s.items[j].lags, lag)) columns.push_back(lagged(s.data[j].series, lag));
    // Exogenous lags, constant and seasons follow in the order in which CountVarCoefficients adds
    // them up.
    if (s.constant) columns.push_back(lagged(s.constant_series, 0));
    for (series_type* season : s.seasons)
        columns.push_back(lagged(season, 0));
    // The dependent variable is the last column; callers rely on this when they take
    // columns.back() as y and the size less 1 as k.
    columns.push_back(lagged(s.data[static_cast<std::size_t>(i)].series, 0));
    return columns;
}

// The periods of equation i: its variable's range narrowed to every other item's, the last
// period of another endogenous variable extended by the smallest common lag.
void EquationRange(const var_system_type& s, std::int32_t i, std::int32_t& first,
                   std::int32_t& last) {
    // Without common lags there is nothing to extend by.
    const std::int32_t low = s.lag_list.empty() ? 0 : s.lag_list.front();
    first = s.data[static_cast<std::size_t>(i)].first;
    last = s.data[static_cast<std::size_t>(i)].last;
    for (std::size_t j = 0; j < s.items.size(); ++j) {
        if (j == static_cast<std::size_t>(i)) continue;
        first = std::max(first, s.data[j].first);
        const bool endogenous = j < static_cast<std::size_t>(s.n);
        // Another endogenous variable enters through its lags alone: if it ends at 78 and the
        // smallest common lag is 1, it still serves period 79. The equation's own last period
        // remains the upper limit, so the range never runs past the sample.
        last = std::min(last, s.data[j].last + (endogenous ? low : 0));
    }
}

double WeightAt(const var_system_type& s, std::int32_t t) {
    // No weight series means weight 1 everywhere; a period outside the series gives NA, not 1. The
    // index is formed in 64 bits so that the sum cannot overflow.
    if (s.weights == nullptr) return 1.0;
    const std::int64_t index = std::int64_t{t} + s.weights->offset - 1;
    if (index < 0 || index >= s.weights->value_count) return NA;
    return s.weights->values()[index];
}

// A series read by period as the fit reads it: NA outside what it holds.
ls_column SeriesColumn(const series_type* series, std::int32_t offset) {
    if (series == nullptr) return {};
    // The shift of offset - 1 turns a period into an index: period t is read at t + offset - 1, as
    // in the direct accesses to series values elsewhere in the code.
    return {series->values(), series->value_count, std::int64_t{offset} - 1, NA};
}

// The least-squares problem of the data rows first..last of the columns (regressors, then
// the dependent variable): a row with a missing value or a weight that is not above 0 is
// left out (such a row carries no information, and a weight of 0 would make it exact); a
// row with no information left is emptied and folded into the later ones, and the solution
// gets one step of refinement.
least_squares_problem VarProblem(const std::vector<fit_column>& columns, std::int32_t first,
                                 std::int32_t last, const ls_column* weights) {
    least_squares_problem problem;
    // The last column is the dependent variable and has no coefficient.
    problem.k = static_cast<std::int32_t>(columns.size()) - 1;
    for (const fit_column& c : columns)
        problem.columns.push_back(SeriesColumn(c.series, c.offset));
    problem.first = first;
    problem.last = last;
    // Just the pointer is kept, so the caller's weight column must live until the problem has been
    // solved.
    problem.weights = weights;
    problem.missing = missing_row_rule::MissingOrNonPositiveWeight;
    problem.singular = singular_rule::GivensTest;
    problem.refine = refine_rule::Weighted;
    problem.zero_negative_pivots = true;
    return problem;
}

// sigma(j): the root of the mean squared residual of j regressed by least squares on its
// own lags, the exogenous columns and the dummies.
void ScaleFactors(var_system_type& s, const var_settings& settings) {
    const std::int32_t retain = settings.RETAIN;
    // Sized for all the variables at once and NA until computed; the index is that of the
    // endogenous item.
    s.sigma.assign(static_cast<std::size_t>(s.n), NA);
    for (std::int32_t j = 0; j < s.n; ++j) {
        std::int32_t first = 0, last = 0;
        EquationRange(s, j, first, last);
        // The own lags are the only endogenous regressors here, so these coefficients are fewer
        // than s.k as soon as a system has several variables and common lags.
        const std::vector<fit_column> columns = VarColumns(s, j, false);
        const auto k = static_cast<std::int32_t>(columns.size()) - 1;
        // This regression takes no weights, even if the command has a WEIGHT series, and leaves
        // out the retained periods at the end.
        const std::vector<double> b =
            SolveLeastSquares(VarProblem(columns, first, last - retain, nullptr)).coefficients;
        double ssr = 0.0;
        for (std::int32_t t = first; t <= last - retain; ++t) {
            double e = ColumnValue(columns.back(), t);
            for (std::int32_t a = 0; a < k; ++a)
                NaSubtractProduct(e, b[static_cast<std::size_t>(a)],
                                  ColumnValue(columns[static_cast<std::size_t>(a)], t));
            if (!IsMissing(e)) ssr += e * e;
        }
        // The divisor is the length of the range without a correction for the coefficients:
        // periods 5 to 44 with RETAIN 4 give 36. It is held at 0 or above.
        const std::int32_t periods = last - first + 1 - retain;
        s.sigma[static_cast<std::size_t>(j)] =
            NaSqrt(NaDivide(ssr, static_cast<double>(std::max(periods, 0))));
    }
}

// The prior rows of equation i, each with weight 1 (missing for a row with a missing value).
prior_rows_type PriorRows(const var_system_type& s, std::int32_t i, const var_settings& o) {
    var_prior_settings settings;
    settings.tightness = o.TIGHTNESS;
    settings.mean = o.MEAN;
    settings.geometric = o.DECAY == DecayGeometric;
    settings.hdecay = o.HDECAY;
    settings.gdecay = o.GDECAY;
    settings.rhs_weight = o.RHSWEIGHT;
    // MEAN holds for all the equations unless there is an MVECTOR, whose element i then takes its
    // place.
    double mean = o.MEAN;
    if (s.mvector_target != nullptr) {
        const series_type* matrix = SeriesRecord(s.mvector_target->pool_slot);
        const std::int64_t count =
            matrix == nullptr ? 0 : std::int64_t{matrix->rows} * matrix->columns;
        // LoadVarData already refuses a matrix that is too short; the bounds are tested again
        // before the element is read, and one that is not there gives NA.
        mean = i < count && i < matrix->value_count ? matrix->values()[i] : NA;
    }
    // Needs s.sigma for all the variables, so ScaleFactors must have run before.
    return VarPriorRows(i, s.lag_list, s.sigma, mean, settings, s.k);
}

// The residuals, fitted values and statistics of equation i from its solution b.
void VarEquationStatistics(var_system_type& s, std::int32_t i,
                           const std::vector<fit_column>& columns, std::vector<double>& triangle,
                           const prior_rows_type& prior, const var_settings& o,
                           var_fit_result& fit) {
    const std::int32_t first = fit.first, last = fit.last;
    const std::vector<double>& b = fit.coefficients;
    const std::int32_t k = s.k;
    // Residuals (of the weighted equation in a weighted fit, as the statistics describe it)
    // and fitted values over the equation's periods, the retained ones included.
    int residual_slot = 0, predicted_slot = 0;
    // Both series start as NA over the whole range, and their pool slots are kept for storing them
    // later.
    series_type* residuals = RangeSeries(first, last, NA, &residual_slot);
    series_type* predicted = RangeSeries(first, last, NA, &predicted_slot);
    // Leaves fit.ok unset, so EstimateVarSystem does not store this equation.
    if (residuals == nullptr || predicted == nullptr) return;
    for (std::int32_t t = first; t <= last; ++t) {
        double fitted = 0.0;
        for (std::int32_t a = 0; a < k; ++a)
            NaAddProduct(fitted, b[static_cast<std::size_t>(a)],
                         ColumnValue(columns[static_cast<std::size_t>(a)], t));
        const double y = ColumnValue(columns.back(), t);
        double residual = NaSubtract(y, fitted);
        // The residual is multiplied by the root of the weight, so a weight of 4 doubles it; a
        // missing or negative weight gives NA. The fitted value stays in the units of the
        // variable.
        if (s.weights != nullptr) {
            const double w = WeightAt(s, t);
            residual = IsMissing(w) || w < 0.0 ? NA : NaMultiply(residual, std::sqrt(w));
        }
        residuals->values()[t + residuals->offset - 1] = residual;
        predicted->values()[t + predicted->offset - 1] = fitted;
    }

    auto record = NewEquationRecord(true);
    record->k = k;
    // The copy stops at the end of the record's array; fit.coefficients keeps the full list.
    for (std::int32_t a = 0; a < k && a < MatrixLimit; ++a)
        record->coefficients.v[static_cast<std::size_t>(a)] = b[static_cast<std::size_t>(a)];
    record->dependent = s.data[static_cast<std::size_t>(i)].series;
    record->residuals = residuals;
    record->residual_offset = residuals->offset;
    record->first_period = first;
    // The statistics describe the estimation periods, so the record ends before the retained ones
    // although the residual series runs on.
    record->last_period = last - o.RETAIN;
    record->retain = o.RETAIN;
    record->weighted = s.weights != nullptr ? 1 : 0;
    record->weights = s.weights;
    const FitMethod method = o.BAYESIAN ? FitMethod::BayesianVar : FitMethod::Var;
    // One prior row per lag of each endogenous variable: two variables with four lags make 8. The
    // constant and the exogenous items have none.
    const std::int32_t prior_rows =
        o.BAYESIAN ? s.n * static_cast<std::int32_t>(s.lag_list.size()) : 0;
    // The prior's rows are rows of the fit: those taken in count as observations do.
    std::int32_t dummy_rows = 0;
    double dummy_ssr = 0.0;
    for (std::size_t r = 0; r < prior.weights.size(); ++r) {
        if (IsMissing(prior.weights[r])) continue;
        // A prior row is laid out like a data row: k regressor values and then the dependent
        // value, so row r starts at r * (k + 1) and row[k] is the left-hand side.
        const double* row = prior.values.data() + r * static_cast<std::size_t>(k + 1);
        double fitted = 0.0;
        for (std::int32_t a = 0; a < k; ++a)
            fitted += b[static_cast<std::size_t>(a)] * row[a];
        const double residual = row[k] - fitted;
        // Uses the same coefficients as the data rows, so that the sum can be added to the
        // residual sum of the observations.
        dummy_ssr += prior.weights[r] * residual * residual;
        ++dummy_rows;
    }
    // The greatest common lag, or 0 without lags; the stored matrices get it as the lag order.
    std::int32_t lagged = s.lag_list.empty() ? 0 : s.lag_list.back();
    fit_accumulator_type sums;
    fit_statistics_outcome outcome;
    // At least one element, so that data() points to storage even for k = 0; the list is cut back
    // to k afterwards.
    std::vector<double> t_values(static_cast<std::size_t>(std::max(k, 1)), NA);
    FitStatistics(*record,
                  {.triangle = triangle.data(),
                   .constant = s.constant,
                   .t_statistics = t_values.data(),
                   .lagged_dependent = lagged,
                   .extra_df = prior_rows,
                   .dummy_rows = dummy_rows,
                   .dummy_ssr = dummy_ssr,
                   .empty = fit.empty,
                   .method = method},
                  sums, outcome);
    const fit_summary_type& summary = outcome.summary;
    t_values.resize(static_cast<std::size_t>(k));
    // Set only after the statistics exist: each earlier return leaves a result that is not stored.
    fit.ok = true;
    fit.method = FitCode(outcome.method);
    fit.df = outcome.df;
    fit.lagged = lagged;
    fit.t_values = std::move(t_values);
    fit.summary = summary;
    fit.predicted = predicted;
    fit.residual_slot = residual_slot;
    fit.predicted_slot = predicted_slot;
}

// Matrices, series and the EQUATION of equation i after its fit.
void StoreVarEquation(var_system_type& s, std::int32_t i, const var_fit_result& fit,
                      const var_settings& o) {
    const var_equation& e = s.equations[static_cast<std::size_t>(i)];
    const equation_term_type& own = s.items[static_cast<std::size_t>(i)];
    const std::int32_t k = s.k;
    const std::int32_t first = fit.first, last = fit.last;
    const std::vector<double>& b = fit.coefficients;
    const std::vector<double>& t_values = fit.t_values;
    const std::int32_t lagged = fit.lagged;
    series_type* predicted = fit.predicted;
    const int residual_slot = fit.residual_slot, predicted_slot = fit.predicted_slot;
    // Built once and used for both the matrices and the equation record, so the two agree.
    const fit_statistics_type statistics = StatisticsBlock(fit.summary, o.RETAIN, fit.missing);
    if ((o.STATS || o.COEFFS) && Ok())
        StoreFitMatrices({.name = e.name,
                          .coefficients_wanted = o.COEFFS,
                          .statistics_wanted = o.STATS,
                          .t_values = t_values,
                          .coefficients = b,
                          .k = k,
                          .lag_order = lagged,
                          .statistics = statistics});

    if (o.SERIES && Ok()) {
        int normalized_slot = 0;
        if (e.normalization != nullptr) {
            series_type* normalized = RangeSeries(first, last, NA, &normalized_slot);
            if (normalized == nullptr) return;
            for (std::int32_t t = first; t <= last; ++t) {
                // The value goes in as the fitted value of the ENDO expression and comes back as
                // the result of the normalization for period t.
                double value = predicted->values()[t + predicted->offset - 1];
                std::int32_t missing_value = 0;
                EvaluateAtPeriod(e.normalization, value, t, missing_value);
                normalized->values()[t + normalized->offset - 1] =
                    missing_value != 0 || IsMissing(value) ? NA : value;
            }
            // The last period comes before the first in this argument list.
            StoreSeriesAs(e.name, MakeName16("NORMALIZE"), normalized_slot, false, last, first);
        }
        if (Ok()) StoreSeriesAs(e.name, MakeName16("PREDICT"), predicted_slot, false, last, first);
        if (Ok()) StoreSeriesAs(e.name, MakeName16("RESIDUAL"), residual_slot, false, last, first);
    }
    if (!Ok() || e.target == nullptr) return;

    // The stored terms: every item, the equation's own variable written first; the
    // endogenous ones with the common lags.
    std::vector<equation_term_type> terms = s.items;
    for (std::int32_t j = 0; j < s.n; ++j) {
        equation_term_type& term = terms[static_cast<std::size_t>(j)];
        // In loading, all the endogenous items began at lag 0. In the stored equation just the own
        // variable is unlagged; the others begin at the smallest common lag.
        term.first_lag = j == i || s.lag_list.empty() ? 0 : s.lag_list.front();
    }
    estimated_equation_type out;
    out.terms = terms;
    out.first_term = i;
    out.seasonal = s.seasonal;
    out.constant = s.constant;
    out.normalization = e.normalization_text;
    out.normalized = e.normalization != nullptr;
    // An expression has no series name of its own, so the equation names NORMALIZE, the word its
    // normalized series is stored under.
    out.dependent = own.plain_name != 0 ? own.name : MakeName16("NORMALIZE");
    out.t_values = t_values;
    out.coefficients = b;
    // Points to the local block, which is sound because the record is written before this method
    // returns.
    out.statistics = &statistics;
    out.fit_code = FitMethodOf(fit.method);
    LocateTarget(*e.target);
    if (Ok()) WriteEquationRecord(*e.target, out, false);
}

var_fit_result FitVarEquation(var_system_type& s, std::int32_t i, const var_settings& o,
                              notice_sink& notices) {
    // Each early return hands back a result that is not ok, after an entry in notices; errors
    // found here go to the caller's sink and not straight to the command.
    var_fit_result fit;
    std::int32_t first = 0, last = 0;
    EquationRange(s, i, first, last);
    // The retained periods may use up the range: periods 10 to 40 with RETAIN 31 would end the fit
    // at 9, before its start.
    if (last - o.RETAIN < first) {
        notices.Error("NODATA");
        return fit;
    }
    const std::vector<fit_column> columns = VarColumns(s, i, true);
    // Must stay in scope until SolveLeastSquares returns, as the problem holds a pointer to it.
    const ls_column weights = SeriesColumn(s.weights, s.weights != nullptr ? s.weights->offset : 0);
    least_squares_problem problem =
        VarProblem(columns, first, last - o.RETAIN, s.weights != nullptr ? &weights : nullptr);
    // Stays empty without BAYESIAN, so the loop over the prior rows in the statistics does
    // nothing.
    prior_rows_type prior;
    if (o.BAYESIAN) {
        prior = PriorRows(s, i, o);
        problem.prior_rows = prior.values;
        problem.prior_weights = prior.weights;
    }
    least_squares_solution solution = SolveLeastSquares(problem);
    // No period left to fit, or (without a prior to fill them) fewer periods than
    // coefficients: nothing is stored as fitted.
    if (solution.rows == 0) {
        notices.Error("LOTSMISS");
        notices.MarkErrorLine();
        notices.Integer(solution.missing, -7);
        notices.EndLine();
        return fit;
    }
    // As many rows as coefficients are still accepted; with 12 coefficients, 11 rows are refused.
    if (!o.BAYESIAN && solution.rows < s.k) {
        notices.Error("DFREEDOM");
        return fit;
    }
    // Just the coefficients are moved out; the triangle of the same solution is still needed for
    // the statistics below.
    fit.coefficients = std::move(solution.coefficients);
    // Counts the rows left out of both sources, the sample and the prior.
    fit.missing = solution.missing + solution.prior_missing;
    fit.empty = solution.empty;
    fit.first = first;
    fit.last = last;
    VarEquationStatistics(s, i, columns, solution.triangle, prior, o, fit);
    return fit;
}

void EstimateVarSystem(var_system_type& s, const var_settings& settings, notice_sink& notices) {
    // The prior rows of each equation use the scale factors of all the variables, so these must be
    // complete before the first fit.
    if (settings.BAYESIAN) ScaleFactors(s, settings);
    // Each equation is stored before the next is fitted. An error in the third ends the loop and
    // leaves the first two stored.
    for (std::int32_t i = 0; i < s.n && Ok(); ++i) {
        const var_fit_result fit = FitVarEquation(s, i, settings, notices);
        if (fit.ok) StoreVarEquation(s, i, fit, settings);
    }
}

void RegisterEquationTargets(var_system_type& s) {
    for (var_equation& e : s.equations) {
        if (!Ok()) return;
        // Fills the target that StoreVarEquation writes to; an equation whose target is null gets
        // its matrices and series but no equation record.
        AddTarget(BlankName16, e.name, BlankName16, e.target, false, false, ObjectTypeEquation);
    }
}

void RunVar(var_system_type& s, const var_settings& settings) {
    // The work record holds CoefficientLimit coefficients: refused before any data is read.
    s.k = CountVarCoefficients(s);
    if (s.k > CoefficientLimit) {
        ReportCommandError("MANYCOEF");
        return;
    }
    // An empty lag range (FROM above TO) and no exogenous item leave nothing to fit.
    if (s.k == 0) {
        ReportCommandError("NOCOEFF");
        return;
    }
    RegisterEquationTargets(s);
    if (!Ok()) return;
    LoadVarData(s);
    if (!Ok()) return;
    EstimateVarSystem(s, settings, SessionNotices());
}

}  // namespace

// Fills s.sigma. The system must already have its data, common lags and dummies loaded.
void VarScaleFactors(var_system_type& s, const var_settings& settings) {
    ScaleFactors(s, settings);
}

// Fits one equation without storing anything. It expects s.k and the loaded data, and with
// BAYESIAN also the result of VarScaleFactors.
var_fit_result EstimateVarEquation(var_system_type& s, std::int32_t i, const var_settings& settings,
                                   notice_sink& notices) {
    return FitVarEquation(s, i, settings, notices);
}

// One list serves both for setting the defaults and for reading the command, so the two cannot
// drift apart. The numbers are the default and then the lowest and highest value: RETAIN is 0
// unless given and may run from 0 to 99. TIGHTNESS has a lower bound above 0, so a zero is not
// accepted.
void DefineVarOptions(settings_request_type& request) {
    var_options_type& o = VarOptions;
    SettingBool(request, MakeKey8("BAYESIAN"), o.BAYESIAN, false);
    SettingReal(request, MakeKey8("TIGHTNES"), o.TIGHTNESS, 0.2, 1e-38, 1e38);
    SettingReal(request, MakeKey8("MEAN"), o.MEAN, 1.0, -1e38, 1e38);
    SettingNameOrNull(request, MakeKey8("MVECTOR"), o.MVECTOR, MakeName16(""));
    SettingChoice(request, MakeKey8("DECAY"), o.DECAY, DecayHarmonic, DecayWords, 2);
    SettingReal(request, MakeKey8("HDECAY"), o.HDECAY, 0.0, 0.0, 1e38);
    SettingReal(request, MakeKey8("GDECAY"), o.GDECAY, 1.0, 0.0, 1.0);
    SettingReal(request, MakeKey8("RHSWEIGH"), o.RHSWEIGHT, 1.0, 0.0, 1e38);
    SettingNameOrNull(request, MakeKey8("WEIGHT"), o.WEIGHT, MakeName16(""));
    SettingInteger(request, MakeKey8("RETAIN"), o.RETAIN, 0, 0, 99);
    SettingBool(request, MakeKey8("SERIES"), o.SERIES, true);
    SettingBool(request, MakeKey8("STATS"), o.STATS, false);
    SettingBool(request, MakeKey8("COEFFS"), o.COEFFS, false);
}

void ResetVarOptions() {
    settings_request_type request;
    // The request kind makes the list above set the defaults.
    request.kind = RequestDefaults;
    DefineVarOptions(request);
}

void RunVarCommand() {
    // Puts VarOptions back on each way out, errors included, so the options of one command do not
    // carry over to the next.
    const scoped_restore<var_options_type> saved(VarOptions);
    ParseCommandOptions();
    if (!Ok()) return;
    // The run works on its own copy of the options, taken after they have been read.
    const var_settings settings = VarOptions;
    var_system_type s;
    ParseVarCommand(s, settings);
    if (!Ok()) return;
    // Anything left over in the command is refused here, before data are read or results stored.
    ExpectEndOfCommand();
    if (!Ok()) return;
    RunVar(s, settings);
    if (!Ok()) return;
    ReportMessage("VARDONE");
    OutputInteger(s.n, 0);
    EndOutputLine();
}

}  // namespace quorin
