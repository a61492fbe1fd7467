// ESTIMATE: see system_estimate.h.
#include "estim/system_estimate.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "banks/equation_bodies.h"
#include "banks/name_patterns.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "estim/equation_terms.h"
#include "estim/equation_workspace.h"
#include "estim/estimation_notices.h"
#include "estim/estimation_results.h"
#include "estim/fit_data.h"
#include "estim/linear_algebra.h"
#include "estim/regression_statistics.h"
#include "estim/system_stages.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/function_table.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

estimate_options_type EstimateOptions;

namespace {

bool Ok() {
    return CommandStatus == 1;
}

constexpr Key8 MethodWords[] = {MakeKey8("OLS"), MakeKey8("TWO"), MakeKey8("THREE"),
                                MakeKey8("SURE")};

// What the system takes of an equation's record: its form, under the equation's name.
struct system_equation_form {
    Name16 name = MakeName16("");
    std::vector<equation_term_type> terms;
    bool constant = false;
    bool seasonal = false;
    Name16 lhs_name = MakeName16("");
    bool normalized = false;
    std::string normalization;
};

// One equation of the system.
struct system_equation {
    target_node* entry = nullptr;
    std::string label;
    system_equation_form form;
    Name16 dependent = MakeName16("");
    target_node* dependent_target = nullptr;
    bool identity = false;
    std::int32_t k = 0;
    std::array<target_node*, 3> stage_targets{};
    expr_node_type* normalization = nullptr;  // compiled normalization text
    std::vector<fit_term_data> series;        // per term
    // Over the common sample, all n periods: the regressors, then the dependent variable, one
    // column after another in values; x and y view them, x_head the first m rows of x.
    std::vector<double> values;
    stage_columns x;
    stage_columns x_head;
    std::span<const double> y;
    int residual_slot = 0;
    series_type* residuals = nullptr;
    // Stage results.
    std::vector<double> coefficients;
    std::vector<double> covariance;  // packed k x k
    std::vector<double> zx, zy, weighted;
};

struct instrument_entry {
    target_node* node = nullptr;    // nullptr for the dummies: lag 0 the constant, -1 - j season j
    series_type* series = nullptr;  // nullptr for the constant, whose rows are the state's ones
    std::int32_t lag = 0;
};

// What the statistics of each equation after a stage borrow: kept for the whole command, so
// that every equation and stage reuses the same memory.
struct stage_statistics_scratch {
    // Held in place: it is made once a command, and each statistics call sets the fields the
    // statistics read (the statistics write none).
    equation_work_record record;
    fit_accumulator_type sums;
    std::vector<double> t_values;
    std::vector<std::size_t> rows;  // the complete rows of a first-stage equation
    std::vector<double> xx, xy;     // X'X and X'y of a first-stage or SURE equation
    stage_solution solution;        // the last equation's, swapped with the equation's own
};

// Equations of the last system, given back with their lists' room for the next command's:
// a system estimated again then allocates next to nothing for its equations. An equation
// whose columns took more than this many values lets them go rather than keep them.
constexpr std::size_t KeptColumnValues = 1 << 16;

std::vector<std::unique_ptr<system_equation>>& SpareEquations() {
    static std::vector<std::unique_ptr<system_equation>> spare;
    return spare;
}

// The instrument list of the last system, emptied, kept with its room for the next command's
// unless it grew past this many entries (a system that failed for too many instruments).
constexpr std::size_t KeptInstruments = 1024;

std::vector<instrument_entry>& SpareInstruments() {
    static std::vector<instrument_entry> spare;
    return spare;
}

// A blank equation: a spare one cleared (ResetKeepingRoom), or a new one.
std::unique_ptr<system_equation> NewSystemEquation() {
    std::vector<std::unique_ptr<system_equation>>& spare = SpareEquations();
    if (spare.empty()) return std::make_unique<system_equation>();
    std::unique_ptr<system_equation> e = std::move(spare.back());
    spare.pop_back();
    ResetKeepingRoom(*e);
    return e;
}

struct system_state {
    system_state() = default;
    system_state(const system_state&) = delete;
    system_state& operator=(const system_state&) = delete;
    ~system_state() {
        for (std::unique_ptr<system_equation>& e : equations) {
            if (e == nullptr) continue;
            if (e->values.capacity() > KeptColumnValues) std::vector<double>().swap(e->values);
            SpareEquations().push_back(std::move(e));
        }
        instruments.clear();
        if (instruments.capacity() <= KeptInstruments &&
            instruments.capacity() > SpareInstruments().capacity())
            SpareInstruments().swap(instruments);
    }

    std::vector<std::unique_ptr<system_equation>> equations;
    std::vector<std::int32_t> order;  // equation indexes, stochastic ones first
    std::vector<bool> placed;
    std::vector<instrument_entry> instruments;
    std::int32_t total_coefficients = 0;
    bool constant = false;
    bool seasonal = false;
    std::int32_t first = 0, last = -1;
    std::int32_t n = 0, m = 0;
    std::int32_t problems = 0;
    bool sure = false;
    std::int32_t method = EstimateTHREE;
    std::vector<double> w;     // (Z'Z)^-1, packed
    std::vector<double> ones;  // the constant over the sample's n rows
    std::vector<series_type*> seasons;
    estimate_settings settings;
    stage_statistics_scratch scratch;
};

// The statistics of one equation after a stage, for what is stored.
struct stage_fit_result {
    bool ok = false;
    FitMethod method = FitMethod::Specified;  // what the statistics leave
    std::int32_t df = 0;
    std::int32_t lag_order = 0;
    std::int32_t missing = 0;
    fit_summary_type summary;
    std::span<const double> t_values;  // in the stage scratch, until the next statistics
};

void CheckProblemCount(system_state& s, notice_sink& notices) {
    if (!Ok() || s.problems == 0) return;
    notices.Message("ERRCOUNT");
    notices.Integer(s.problems, 4);
    notices.EndLine();
    notices.Error("FAULTY");
}

// A problem of one equation: the message and the equation's entry, counted.
void EquationProblem(system_state& s, const char* key, const target_node& entry,
                     notice_sink& notices) {
    notices.Message(key);
    notices.TargetEntry(entry);
    notices.EndLine();
    ++s.problems;
}

void EquationNote(const char* key, const target_node& entry) {
    ReportMessage(key);
    OutputTargetEntry(entry);
    EndOutputLine();
}

double ValueAt(const series_type* series, std::int32_t t) {
    if (series == nullptr) return NA;
    const std::int64_t index = std::int64_t{t} + series->offset - 1;
    if (index < 0 || index >= series->value_count) return NA;
    return series->values()[index];
}

std::int32_t SeasonCount() {
    return std::max(PeriodsPerYearOf(Settings.session.frequency_code) - 1, 0);
}

// Coefficients of an equation: every lag below 100 of every term (the dependent variable at
// lag 0 being the left-hand side), and the dummies.
std::int32_t CountCoefficients(const system_equation_form& w) {
    std::int32_t k = 0;
    for (std::size_t i = 0; i < w.terms.size(); ++i)
        for (std::int32_t lag = w.terms[i].first_lag; lag <= std::min(w.terms[i].last_lag, 99);
             ++lag)
            if (!(i == 0 && lag == 0) && LagIsSet(w.terms[i].lags, lag)) ++k;
    if (w.constant) ++k;
    if (w.seasonal) k += SeasonCount();
    return k;
}

const Name16& StageVersion(const estimate_settings& o, std::int32_t stage) {
    return stage == 1 ? o.EQVER1 : stage == 2 ? o.EQVER2 : o.EQVER3;
}

// A stage stores its equation only when no later stage of the command stores under the
// same version.
bool StageVersionIsLast(const estimate_settings& o, std::int32_t stage, std::int32_t method) {
    for (std::int32_t later = stage + 1; later <= method; ++later)
        if (StageVersion(o, later) == StageVersion(o, stage)) return false;
    return true;
}

void ReadSystemEquation(system_state& s, system_equation& e) {
    std::int32_t date = 0;
    OpenObjectWithLabel(*e.entry, e.label, date);
    // Kept from one record to the next: the equations of a system are read without
    // allocating once the first have sized the lists. Each read fills every field.
    static equation_record_room room;
    equation_head_type& head = room.head;
    ReadEquationHead(true, head);
    if (!Ok()) return;
    if (head.frequency != Settings.session.frequency_code) {
        ReportCommandError("BADEFREQ");
        return;
    }
    equation_body_type& body = room.body;
    // The system reads an equation's form only: its stored statistics, settings and notes
    // (and the t-values before them) play no part, and the stages store records of their own.
    ReadEquationBody(false, head, body);
    if (!Ok()) return;
    e.form.name = TargetKeyName(e.entry->key);
    e.form.terms.reserve(head.terms.size());
    for (const equation_term& term : head.terms)
        e.form.terms.push_back(LoadTerm(term));
    e.form.constant = head.constant;
    e.form.seasonal = head.seasonal;
    e.form.lhs_name = body.lhs_name;
    e.form.normalized = body.normalized;
    e.form.normalization.assign(body.normalization);
    // AR and MA lags are not estimated here: any the equation's lag sets would hold is noted.
    const auto any_lag = [](const std::vector<std::int16_t>& lags) {
        return std::any_of(lags.begin(), lags.end(),
                           [](std::int16_t lag) { return lag >= 0 && lag <= LagSetTop; });
    };
    const bool ar = any_lag(body.ar_lags);
    const bool ma = any_lag(body.ma_lags);
    if (ar) EquationNote("ARIGNORE", *e.entry);
    if (ma) EquationNote("MAIGNORE", *e.entry);
    e.identity = head.fit_status == FitCode(FitMethod::Identity);
    if (s.settings.TRACE) {
        if (e.identity)
            EquationNote("IDENTITY", *e.entry);
        else if (head.fit_status != FitCode(FitMethod::Specified))
            EquationNote("FTIGNORE", *e.entry);
    }
    if (e.form.normalized && e.form.normalization.empty())
        EquationProblem(s, "MUSTNORM", *e.entry, SessionNotices());
    e.dependent = !IsBlankName(e.form.lhs_name) ? e.form.lhs_name
                  : e.form.terms.empty()        ? BlankName16
                                                : e.form.terms[0].name;
    e.k = CountCoefficients(e.form);
}

void ReportDuplicateEndogenous(const system_state& s, const system_equation& e) {
    ReportMessage("DUPENDO");
    for (const auto& other : s.equations) {
        if (other.get() == &e) break;
        if (other->dependent_target == e.dependent_target) {
            OutputString(TrimRightName(other->dependent));
            OutputString(", ");
        }
    }
    OutputString(TrimRightName(e.dependent));
    EndOutputLine();
}

void RegisterEquationVariables(system_state& s, system_equation& e) {
    bool not_loaded = false;
    PrepareTerms(e.form.terms, not_loaded, 0);
    if (!Ok()) return;
    // The dependent variable is mostly the first term, a plain name entered just above with the
    // same bank, version and type: AddTarget would give its node again and change nothing on
    // it, since no request in between entered a writable one.
    target_node* node = nullptr;
    const equation_term_type* first = e.form.terms.empty() ? nullptr : &e.form.terms.front();
    if (first != nullptr && first->plain_name != 0 && first->link != nullptr &&
        first->name == e.dependent)
        node = first->link;
    else
        AddTarget(BlankName16, e.dependent, BlankName16, node, true, false, ObjectTypeSeries);
    if (node == nullptr || !Ok()) return;
    for (const auto& other : s.equations) {
        if (other.get() == &e) break;
        if (other->dependent_target == node) {
            e.dependent_target = node;
            ReportDuplicateEndogenous(s, e);
            ++s.problems;
            return;
        }
    }
    e.dependent_target = node;
    WidenTargetLags(*node, 0, 0);
    if (e.form.normalized && !e.form.normalization.empty()) {
        CompileExpressionText(e.normalization, e.form.normalization, 0, 0);
        if (!Ok()) return;
    }
    if (e.identity) return;
    for (std::int32_t stage = 1; stage <= s.method && Ok(); ++stage) {
        if (!StageVersionIsLast(s.settings, stage, s.method)) continue;
        target_node* target = nullptr;
        AddTarget(BlankName16, e.form.name, StageVersion(s.settings, stage), target, false, false,
                  ObjectTypeEquation);
        e.stage_targets[static_cast<std::size_t>(stage - 1)] = target;
    }
}

bool IsDependent(const system_state& s, const target_node* node) {
    return std::any_of(s.equations.begin(), s.equations.end(),
                       [&](const auto& e) { return e->dependent_target == node; });
}

// The equation whose dependent variable the target is; -1 for none.
std::int32_t EquationOfDependent(const system_state& s, const target_node* node) {
    for (std::size_t i = 0; i < s.equations.size(); ++i)
        if (s.equations[i]->dependent_target == node) return static_cast<std::int32_t>(i);
    return -1;
}

// Whether the code reads a dependent variable at the current period; unless any is set,
// only the dependent variables of equations not yet placed count.
bool HasCurrentEndogenous(const system_state& s, const expr_node_type* code, bool any) {
    for (const expr_node_type* node = code; node != nullptr; node = NextExprNode(node)) {
        if (node->kind == ExprEnd) break;
        const expr_series_node* series = nullptr;
        if (node->kind >= ExprFixedPeriod && node->kind <= ExprLagged)
            series = &NodeAs<expr_series_node>(node);
        else if (node->kind == ExprFunction && node->function == FnFORECAST)
            // FORECAST reads its series at the current period through its own node.
            series = &NodeAs<expr_forecast_node>(node).series;
        if (series == nullptr) continue;
        if (node->kind == ExprLagged && series->lag != 0) continue;
        const std::int32_t equation = EquationOfDependent(s, series->target);
        if (equation < 0) continue;
        if (any || !s.placed[static_cast<std::size_t>(equation)]) return true;
    }
    return false;
}

void Place(system_state& s, std::size_t i) {
    s.order.push_back(static_cast<std::int32_t>(i));
    s.placed[i] = true;
}

// Stochastic equations first, each normalized one after the equations whose current
// dependent variables its normalization reads; identities last.
void OrderEquations(system_state& s) {
    const std::size_t n = s.equations.size();
    s.placed.assign(n, false);
    s.order.reserve(n);
    std::size_t identities = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const system_equation& e = *s.equations[i];
        if (e.identity)
            ++identities;
        else if (e.normalization == nullptr || !HasCurrentEndogenous(s, e.normalization, true))
            Place(s, i);
    }
    while (s.order.size() + identities < n) {
        bool progress = false;
        for (std::size_t i = 0; i < n && !progress; ++i) {
            const system_equation& e = *s.equations[i];
            if (e.identity || s.placed[i] || HasCurrentEndogenous(s, e.normalization, false))
                continue;
            Place(s, i);
            progress = true;
        }
        if (!progress) break;
    }
    const std::size_t stochastic = s.order.size();
    for (std::size_t i = 0; i < n; ++i)
        if (s.equations[i]->identity) Place(s, i);
    if (stochastic + identities < n) {
        ReportMessage("SMRENORM");
        for (std::size_t i = 0; i < n; ++i) {
            if (s.placed[i]) continue;
            OutputTargetEntry(*s.equations[i]->dependent_target);
            ++s.problems;
        }
        EndOutputLine();
    }
    CheckProblemCount(s, SessionNotices());
    if (!Ok()) return;
    for (std::size_t i = 0; i < n; ++i)
        if (s.order[i] != static_cast<std::int32_t>(i)) {
            ReportMessage("REORDERD");
            return;
        }
}

void TraceLine(std::size_t position) {
    ReportMessage("INDENT");
    OutputInteger(static_cast<std::int64_t>(position), 3);
    OutputString(". ");
}

// The order, the dependent variables and the instruments, one a line.
void TraceSystemLists(const system_state& s) {
    ReportMessage("EQORDER");
    EndOutputLine();
    for (std::size_t i = 0; i < s.order.size(); ++i) {
        TraceLine(i + 1);
        OutputTargetEntry(*s.equations[static_cast<std::size_t>(s.order[i])]->entry);
        EndOutputLine();
    }
    ReportMessage("ENDOLIST");
    EndOutputLine();
    for (std::size_t i = 0; i < s.equations.size(); ++i) {
        TraceLine(i + 1);
        OutputString(TrimRightName(s.equations[i]->dependent));
        EndOutputLine();
    }
    ReportMessage("EXOGLIST");
    EndOutputLine();
    for (std::size_t i = 0; i < s.instruments.size(); ++i) {
        const instrument_entry& z = s.instruments[i];
        TraceLine(i + 1);
        if (z.node != nullptr) {
            OutputTargetEntry(*z.node);
            if (z.lag != 0) {
                OutputString("[-");
                OutputNumber(z.lag);
                OutputString("]");
            }
        } else if (z.lag == 0) {
            OutputString("CONSTANT");
        } else {
            OutputString("SEASON_");
            OutputNumber(1 - z.lag);
        }
        EndOutputLine();
    }
}

// Terms and normalizations are compiled with wildcard characters read as operators (?? is
// the normalization's input value).
class wildcards_off {
  public:
    wildcards_off() : on_(Scanner.modes.word_chars.test('*')) { SetWildcardMode(false); }
    wildcards_off(const wildcards_off&) = delete;
    wildcards_off& operator=(const wildcards_off&) = delete;
    ~wildcards_off() { SetWildcardMode(on_); }

  private:
    bool on_;
};

void BuildSystemLists(system_state& s) {
    const wildcards_off wildcards;
    for (const auto& e : s.equations) {
        RegisterEquationVariables(s, *e);
        if (!Ok()) return;
    }
    for (const auto& e : s.equations)
        if (!e->identity && e->k == 0) EquationProblem(s, "NOCOEFF", *e->entry, SessionNotices());
    CheckProblemCount(s, SessionNotices());
    if (!Ok()) return;
    OrderEquations(s);
    if (!Ok()) return;
    for (const auto& e : s.equations) {
        if (e->identity) continue;
        s.constant = s.constant || e->form.constant;
        s.seasonal = s.seasonal || e->form.seasonal;
        s.total_coefficients += e->k;
    }
    s.instruments.swap(SpareInstruments());
    // Every series that is not a dependent variable, at each lag it is used at.
    for (target_node* node : TargetsInOrder(ObjectTypeSeries, true, true)) {
        if (IsDependent(s, node) || node->lag_low > node->lag_high) continue;
        for (std::int32_t lag = node->lag_low; lag <= node->lag_high; ++lag)
            s.instruments.push_back({node, nullptr, lag});
    }
    // The lagged dependent variables.
    for (const auto& e : s.equations) {
        const target_node* node = e->dependent_target;
        if (s.settings.TRACE && node != nullptr &&
            node->lag_high > std::max<int>(node->lag_low, 0)) {
            ReportMessage("LAGENDO");
            OutputString(TrimRightName(e->dependent));
            EndOutputLine();
        }
    }
    for (const auto& e : s.equations) {
        target_node* node = e->dependent_target;
        if (node == nullptr) continue;
        bool first = true;
        for (const auto& other : s.equations) {
            if (other.get() == e.get()) break;
            if (other->dependent_target == node) first = false;
        }
        if (!first) continue;
        for (std::int32_t lag = std::max<std::int32_t>(node->lag_low, 0) + 1; lag <= node->lag_high;
             ++lag)
            s.instruments.push_back({node, nullptr, lag});
    }
    if (s.constant) s.instruments.push_back({nullptr, nullptr, 0});
    if (s.seasonal)
        for (std::int32_t j = 0; j < SeasonCount(); ++j)
            s.instruments.push_back({nullptr, nullptr, -1 - j});
    if (s.settings.TRACE) TraceSystemLists(s);
}

void LoadTermSeries(system_equation& e) {
    e.series.assign(e.form.terms.size(), fit_term_data{});
    for (std::size_t i = 0; i < e.form.terms.size() && Ok(); ++i) {
        equation_term_type& term = e.form.terms[i];
        fit_term_data& out = e.series[i];
        if (term.plain_name != 0) {
            if (term.link == nullptr) continue;
            out.slot = term.link->pool_slot;
        } else {
            std::int32_t frequency = 0;
            const std::int32_t from =
                std::max(1, Settings.session.first_period - std::max(term.last_lag, 0));
            EvaluateToPool(term.code, out.slot, from, frequency, Settings.session.last_period);
            if (!Ok()) return;
        }
        out.series = out.slot != 0 ? SeriesRecord(out.slot) : nullptr;
        if (out.series == nullptr) continue;
        if (out.series->frequency != 0 &&
            out.series->frequency != Settings.session.frequency_code) {
            ReportCommandError("MIXFREQ");
            return;
        }
        out.first_data = out.series->first_data;
        out.last_data = out.series->last_data;
    }
}

void MakeDummies(system_state& s) {
    const std::int32_t start = std::max(1, Settings.session.first_period - 99);
    const std::int32_t end = Settings.session.last_period;
    if (!s.seasonal) return;
    const std::int32_t f = PeriodsPerYearOf(Settings.session.frequency_code);
    for (std::int32_t season = 2; season <= f && Ok(); ++season) {
        series_type* series = RangeSeries(start, end, 0.0);
        if (series == nullptr) return;
        for (std::int32_t t = start; t <= end; ++t)
            if (t % f + 1 == season) series->values()[t + series->offset - 1] = 1.0;
        s.seasons.push_back(series);
    }
}

// The series at a lag over the first out.size() periods of the sample: ValueAt of each row,
// the periods the series holds copied, NA before and after them.
void FillColumn(const system_state& s, const series_type* series, std::int32_t lag,
                std::span<double> out) {
    std::fill(out.begin(), out.end(), NA);
    const auto rows = static_cast<std::int64_t>(out.size());
    if (series == nullptr || rows == 0) return;
    const std::int64_t start = std::int64_t{s.first} - lag + series->offset - 1;
    const std::int64_t from = std::clamp<std::int64_t>(-start, 0, rows);
    const std::int64_t to = std::clamp<std::int64_t>(series->value_count - start, from, rows);
    if (to > from)
        std::copy(series->values() + start + from, series->values() + start + to,
                  out.begin() + from);
}

// An equation's columns over the whole sample, in one piece: its regressors in the order of
// its coefficients, then its dependent variable.
void LoadEquationColumns(const system_state& s, system_equation& e) {
    const auto rows = static_cast<std::size_t>(s.n);
    e.values.clear();
    e.values.reserve((static_cast<std::size_t>(std::max(e.k, 0)) + 1) * rows);
    const auto add = [&](const series_type* series, std::int32_t lag) {
        e.values.resize(e.values.size() + rows);
        FillColumn(s, series, lag, std::span<double>(e.values).last(rows));
    };
    const std::vector<equation_term_type>& terms = e.form.terms;
    for (std::size_t i = 0; i < terms.size(); ++i)
        for (std::int32_t lag = terms[i].first_lag; lag <= std::min(terms[i].last_lag, 99); ++lag)
            if (!(i == 0 && lag == 0) && LagIsSet(terms[i].lags, lag)) add(e.series[i].series, lag);
    if (e.form.constant) e.values.insert(e.values.end(), s.ones.begin(), s.ones.end());
    if (e.form.seasonal)
        for (series_type* season : s.seasons)
            add(season, 0);
    add(e.series.empty() ? nullptr : e.series[0].series, 0);
    // The views are taken once every column is in place: values no longer moves.
    const std::size_t regressors = e.values.size() / rows - 1;
    const std::span<const double> all(e.values);
    e.x.clear();
    e.x_head.clear();
    e.x.reserve(regressors);
    e.x_head.reserve(regressors);
    for (std::size_t c = 0; c < regressors; ++c) {
        e.x.push_back(all.subspan(c * rows, rows));
        e.x_head.push_back(e.x.back().first(static_cast<std::size_t>(s.m)));
    }
    e.y = all.last(rows);
}

void LoadSystemData(system_state& s) {
    std::int32_t first = Settings.session.first_period;
    std::int32_t last = Settings.session.last_period;
    if (s.settings.TRACE) {
        ReportMessage("CURRENTP");
        ReportSample(first, last, 0, true);
    }
    LoadCommandSeries(first, last, UnionRange);
    if (!Ok()) return;
    if (s.settings.TRACE) {
        ReportMessage("FETCHEDP");
        ReportSample(first, last, 0, true);
    }
    for (const auto& e : s.equations) {
        LoadTermSeries(*e);
        if (!Ok()) return;
    }
    MakeDummies(s);
    if (!Ok()) return;
    // The common sample.
    s.first = Settings.session.first_period;
    s.last = Settings.session.last_period;
    for (const auto& e : s.equations)
        for (std::size_t i = 0; i < e->form.terms.size(); ++i) {
            const fit_term_data& data = e->series[i];
            if (data.series == nullptr) continue;
            s.first = std::max(s.first, data.first_data + e->form.terms[i].last_lag);
            s.last = std::min(s.last, data.last_data + e->form.terms[i].first_lag);
        }
    s.n = s.last - s.first + 1;
    s.m = s.n - s.settings.RETAIN;
    if (s.m <= 0) {
        ReportCommandError("NODATA");
        return;
    }
    if (s.constant) s.ones.assign(static_cast<std::size_t>(s.n), 1.0);
    // Columns over the sample, of the equations estimated: an identity's would go unread.
    for (const auto& e : s.equations) {
        if (e->identity) continue;
        LoadEquationColumns(s, *e);
        e->residuals = RangeSeries(s.first, s.last, NA, &e->residual_slot);
        if (!Ok()) return;
    }
    for (const auto& e : s.equations)
        if (e->normalization != nullptr && Ok()) BindExpressionSeries(e->normalization);
    if (!Ok()) return;
    for (instrument_entry& z : s.instruments) {
        if (z.node != nullptr) {
            z.series = z.node->pool_slot != 0 ? SeriesRecord(z.node->pool_slot) : nullptr;
            // An instrument read only by a normalization or inside an expression term is not
            // checked with the terms: its values are taken period by period at the session's
            // frequency, so any other frequency would mix periods.
            if (z.series != nullptr && z.series->frequency != 0 &&
                z.series->frequency != Settings.session.frequency_code) {
                ReportCommandError("MIXFREQ");
                return;
            }
        } else if (z.lag < 0) {
            z.series = s.seasons[static_cast<std::size_t>(-1 - z.lag)];
        }
    }
}

bool IsConstant(const instrument_entry& entry) {
    return entry.node == nullptr && entry.lag == 0;
}

std::int32_t LagOf(const instrument_entry& entry) {
    return entry.lag < 0 ? 0 : entry.lag;  // a seasonal dummy's lag names its season
}

// An instrument's first rows of the sample where they are held whole: the constant's ones,
// or a series holding every row; nullptr where FillColumn would put NA in some row.
const double* HeldRows(const system_state& s, const instrument_entry& entry, std::size_t rows) {
    if (IsConstant(entry)) return s.ones.data();
    const series_type* series = entry.series;
    if (series == nullptr) return nullptr;
    const std::int64_t start = std::int64_t{s.first} - LagOf(entry) + series->offset - 1;
    if (start < 0 || start + static_cast<std::int64_t>(rows) > series->value_count) return nullptr;
    return series->values() + start;
}

// The instruments over the first m rows of the sample (the rows every moment sum runs over).
// A column held whole (HeldRows) is viewed where it lies: nothing allocates a series between
// here and the moment sums. The others are copied, one after another, into values.
stage_columns InstrumentColumns(const system_state& s, std::vector<double>& values) {
    const auto rows = static_cast<std::size_t>(s.m);
    std::size_t copied = 0;
    for (const instrument_entry& entry : s.instruments)
        if (HeldRows(s, entry, rows) == nullptr) ++copied;
    values.assign(copied * rows, NA);
    stage_columns z;
    z.reserve(s.instruments.size());
    copied = 0;
    for (const instrument_entry& entry : s.instruments) {
        if (const double* held = HeldRows(s, entry, rows)) {
            z.emplace_back(held, rows);
            continue;
        }
        const std::span<double> column(values.data() + copied++ * rows, rows);
        FillColumn(s, entry.series, LagOf(entry), column);
        z.push_back(column);
    }
    return z;
}

// Residuals over the whole sample; the count of missing ones among the estimation rows.
std::int32_t ComputeResiduals(const system_state& s, system_equation& e) {
    const std::size_t k = e.x.size();
    // A missing coefficient leaves every residual missing.
    const bool coefficients_present = std::none_of(
        e.coefficients.begin(), e.coefficients.begin() + static_cast<std::ptrdiff_t>(k),
        [](double b) { return IsMissing(b); });
    double* const residuals = e.residuals->values() + (s.first + e.residuals->offset - 1);
    // The columns' starts, taken once rather than through their views at every row.
    std::array<const double*, CoefficientLimit> columns;
    assert(k <= columns.size());
    for (std::size_t a = 0; a < k; ++a)
        columns[a] = e.x[a].data();
    const double* const b = e.coefficients.data();
    const double* const y = e.y.data();
    std::int32_t missing = 0;
    for (std::int32_t t = 0; t < s.n; ++t) {
        const auto row = static_cast<std::size_t>(t);
        double fitted = 0.0;
        bool present = coefficients_present && !IsMissing(y[row]);
        for (std::size_t a = 0; a < k && present; ++a) {
            const double x = columns[a][row];
            if (IsMissing(x))
                present = false;
            else
                fitted += b[a] * x;
        }
        residuals[t] = present ? y[row] - fitted : NA;
        if (!present && t < s.m) ++missing;
    }
    return missing;
}

Name16 StageWord(const char* word, std::int32_t stage) {
    return StageVersionName(MakeName16(word), stage);
}

// Statistics and t-values of one equation after a stage; the covariance must already be
// that of the coefficients.
stage_fit_result StageStatistics(system_state& s, system_equation& e, std::int32_t stage,
                                 std::int32_t missing) {
    const estimate_settings& o = s.settings;
    stage_statistics_scratch& scratch = s.scratch;
    // The same record for every equation and stage, not cleared between them: these are the
    // only fields that differ, and the statistics read no coefficient past k.
    equation_work_record& record = scratch.record;
    record.k = e.k;
    for (std::int32_t i = 0; i < e.k && i < MatrixLimit; ++i)
        record.coefficients.v[static_cast<std::size_t>(i)] =
            e.coefficients[static_cast<std::size_t>(i)];
    record.dependent = e.series.empty() ? nullptr : e.series[0].series;
    record.residuals = e.residuals;
    record.residual_offset = e.residuals->offset;
    record.first_period = s.first;
    record.last_period = s.first + s.m - 1;
    record.retain = o.RETAIN;
    const FitMethod method = stage == 1 ? FitMethod::LeastSquares
                             : stage == 2
                                 ? (s.sure ? FitMethod::LeastSquares : FitMethod::SystemTwoStage)
                                 : (s.sure ? FitMethod::SeeminglyUnrelated : FitMethod::ThreeStage);
    std::int32_t lagged = HighestLag(e.form.terms.empty() ? lag_set_type{} : e.form.terms[0].lags);
    const std::int32_t lag_order = lagged;
    fit_statistics_outcome outcome;
    // The t-values come from the stage's own covariance below.
    FitStatistics(record,
                  {.constant = e.form.constant,
                   .lagged_dependent = lagged,
                   .method = method,
                   .coefficient_statistics = false},
                  scratch.sums, outcome);
    const fit_summary_type& summary = outcome.summary;
    std::vector<double>& t_values = scratch.t_values;
    t_values.assign(static_cast<std::size_t>(e.k), NA);
    for (std::int32_t a = 0; a < e.k; ++a) {
        const double variance = PackedElement(e.covariance, a, a);
        const double b = e.coefficients[static_cast<std::size_t>(a)];
        if (!IsMissing(variance) && variance > 0.0 && !IsMissing(b))
            t_values[static_cast<std::size_t>(a)] = b / std::sqrt(variance);
    }
    stage_fit_result fit;
    fit.ok = true;
    fit.method = outcome.method;
    fit.df = outcome.df;
    fit.lag_order = lag_order;
    fit.missing = missing;
    fit.summary = summary;
    fit.t_values = t_values;
    return fit;
}

// The stored equation and matrices of one equation after a stage.
void StoreEquationResults(const system_state& s, system_equation& e, std::int32_t stage,
                          const stage_fit_result& fit) {
    const estimate_settings& o = s.settings;
    const std::span<const double> t_values = fit.t_values;
    const std::int32_t lag_order = fit.lag_order;
    const fit_statistics_type statistics = StatisticsBlock(fit.summary, o.RETAIN, fit.missing);
    target_node* target = e.stage_targets[static_cast<std::size_t>(stage - 1)];
    // The target was located with the command's others when its series were loaded, and no
    // write of the command before this one is to its object: it is not looked up again.
    if (target != nullptr && Ok()) {
        estimated_equation_type out;
        out.terms = e.form.terms;
        out.label = e.label;
        out.seasonal = e.form.seasonal;
        out.constant = e.form.constant;
        out.normalization = e.form.normalization;
        out.normalized = e.form.normalized;
        out.dependent = e.form.lhs_name;
        out.t_values = t_values;
        out.coefficients = e.coefficients;
        out.statistics = &statistics;
        out.fit_code = fit.method;
        if (Ok()) WriteEquationRecord(*target, out, o.TRACE);
    }
    const bool coefficients = stage == 1 ? o.COEFF1 : stage == 2 ? o.COEFF2 : o.COEFF3;
    const bool stats = stage == 1 ? o.STATS1 : stage == 2 ? o.STATS2 : o.STATS3;
    if ((coefficients || stats) && Ok())
        StoreFitMatrices({.name = e.dependent,
                          .stats_version = StageWord("STATS", stage),
                          .coefficient_version = StageWord("COEFF", stage),
                          .t_value_version = StageWord("T_VALUE", stage),
                          .trace = o.TRACE,
                          .coefficients_wanted = coefficients,
                          .statistics_wanted = stats,
                          .t_values = t_values,
                          .coefficients = e.coefficients,
                          .k = e.k,
                          .lag_order = lag_order,
                          .statistics = statistics});
}

void FinishResultSeries(const system_state& s, std::int32_t stage) {
    const estimate_settings& o = s.settings;
    const bool wanted = stage == 1 ? o.SERIES1 : stage == 2 ? o.SERIES2 : o.SERIES3;
    if (!wanted) return;
    for (std::int32_t index : s.order) {
        const system_equation& e = *s.equations[static_cast<std::size_t>(index)];
        if (e.identity || !Ok()) continue;
        // Storing binds a pool series to its name. The working residuals go on to the next
        // stage, so a copy of them is stored; after the command's last stage nothing reads
        // them again, and they are stored themselves (they span the same periods).
        const bool copy_residuals = stage < s.method;
        int residual_slot = copy_residuals ? 0 : e.residual_slot;
        int predicted_slot = 0;
        series_type* residuals =
            copy_residuals ? RangeSeries(s.first, s.last, NA, &residual_slot) : e.residuals;
        series_type* predicted = RangeSeries(s.first, s.last, NA, &predicted_slot);
        if (residuals == nullptr || predicted == nullptr) return;
        for (std::int32_t t = s.first; t <= s.last; ++t) {
            const double residual = ValueAt(e.residuals, t);
            const double y = e.y[static_cast<std::size_t>(t - s.first)];
            if (copy_residuals) residuals->values()[t + residuals->offset - 1] = residual;
            predicted->values()[t + predicted->offset - 1] =
                IsMissing(residual) || IsMissing(y) ? NA : y - residual;
        }
        int normalized_slot = 0;
        if (e.normalization != nullptr) {
            series_type* normalized = RangeSeries(s.first, s.last, NA, &normalized_slot);
            if (normalized == nullptr) return;
            for (std::int32_t t = s.first; t <= s.last; ++t) {
                double value = predicted->values()[t + predicted->offset - 1];
                std::int32_t missing = 0;
                EvaluateAtPeriod(e.normalization, value, t, missing);
                normalized->values()[t + normalized->offset - 1] = missing != 0 ? NA : value;
            }
        }
        StoreSeriesAs(e.form.name, StageWord("RESIDUAL", stage), residual_slot, o.TRACE, s.last,
                      s.first);
        if (Ok() && normalized_slot != 0)
            StoreSeriesAs(e.form.name, StageWord("NORMALIZE", stage), normalized_slot, o.TRACE,
                          s.last, s.first);
        if (Ok())
            StoreSeriesAs(e.form.name, StageWord("PREDICT", stage), predicted_slot, o.TRACE, s.last,
                          s.first);
    }
}

void EstimateAllOls(system_state& s, notice_sink& notices) {
    const estimate_settings& o = s.settings;
    for (const auto& pointer : s.equations) {
        system_equation& e = *pointer;
        if (e.identity) continue;
        // Normal equations over the complete rows of the estimation range. Each sum runs over
        // the rows in their order, one element at a time.
        const auto k = static_cast<std::size_t>(e.k);
        std::vector<double>& xx = s.scratch.xx;
        std::vector<double>& xy = s.scratch.xy;
        xx.assign(k * (k + 1) / 2, 0.0);
        xy.assign(k, 0.0);
        std::vector<std::size_t>& rows = s.scratch.rows;
        rows.clear();
        rows.reserve(static_cast<std::size_t>(s.m));
        for (std::int32_t t = 0; t < s.m; ++t) {
            const auto row = static_cast<std::size_t>(t);
            bool present = !IsMissing(e.y[row]);
            for (std::size_t a = 0; a < k && present; ++a)
                present = !IsMissing(e.x[a][row]);
            if (present) rows.push_back(row);
        }
        const std::int32_t missing = s.m - static_cast<std::int32_t>(rows.size());
        for (std::size_t b = 0; b < k; ++b) {
            const std::span<const double> xb = e.x[b];
            double sum = 0.0;
            for (std::size_t row : rows)
                sum += xb[row] * e.y[row];
            xy[b] = sum;
            double* const column = &xx[b * (b + 1) / 2];  // (1..b+1, b+1) in packed order
            for (std::size_t a = 0; a <= b; ++a) {
                const std::span<const double> xa = e.x[a];
                double product = 0.0;
                for (std::size_t row : rows)
                    product += xa[row] * xb[row];
                column[a] = product;
            }
        }
        stage_solution& solution = s.scratch.solution;
        LeastSquaresSolve(xx, xy, e.k, 0.0, solution);
        if (!Ok()) return;
        if (!solution.ok || missing > o.TOLERATE || s.m - missing <= 0) {
            EquationProblem(s, "MANYMISS", *e.entry, notices);
            e.coefficients.assign(k, NA);
            continue;
        }
        e.coefficients.swap(solution.coefficients);
        ComputeResiduals(s, e);
        double ssr = 0.0;
        for (std::int32_t t = s.first; t < s.first + s.m; ++t) {
            const double residual = ValueAt(e.residuals, t);
            if (!IsMissing(residual)) ssr += residual * residual;
        }
        const std::int32_t df = s.m - missing - e.k;
        e.covariance.swap(solution.inverse);
        for (double& c : e.covariance)
            c = df > 0 ? c * ssr / df : NA;
        if (missing > 0 && o.TRACE) {
            notices.Message("SOMEMISS");
            notices.TargetEntry(*e.entry);
            notices.Message("SOMEMISS");
            notices.Integer(missing, 4);
            notices.EndLine();
        }
        StoreEquationResults(s, e, 1, StageStatistics(s, e, 1, missing));
        if (!Ok()) return;
    }
    CheckProblemCount(s, notices);
    if (Ok()) FinishResultSeries(s, 1);
}

void InvertInstrumentMoments(system_state& s, notice_sink& notices) {
    std::vector<double> values;
    const stage_columns z = InstrumentColumns(s, values);
    if (!PackedMoments(z, s.w)) {
        notices.Error("MISSEDEX");
        return;
    }
    double determinant = 0.0;
    std::int32_t code = 0;
    InvertSymmetricPacked(s.w.data(), static_cast<std::int32_t>(z.size()), determinant, code);
    if (Ok() && code != 0) notices.Error("BADEXINV");
    if (!Ok()) return;
    for (const auto& pointer : s.equations) {
        system_equation& e = *pointer;
        if (e.identity) continue;
        const bool present = CrossProducts(z, e.x_head, e.zx) && CrossProducts(z, e.y, e.zy);
        if (!present) {
            e.zx.clear();
            e.zy.clear();
        }
    }
}

// The acceptance of a stage-2 matrix: 10 to the power -ACCURACY.
double Tolerance(const estimate_settings& o) {
    double tolerance = 1.0;
    for (std::int32_t i = 0; i < o.ACCURACY; ++i)
        tolerance /= 10.0;
    return tolerance;
}

bool FinishTwoOrThree(system_state& s, system_equation& e, std::int32_t stage,
                      notice_sink& notices) {
    const std::int32_t missing = ComputeResiduals(s, e);
    if (missing != 0) {
        EquationProblem(s, "MANYMISS", *e.entry, notices);
        return false;
    }
    if (stage == 2) {
        double ssr = 0.0;
        for (std::int32_t t = s.first; t < s.first + s.m; ++t) {
            const double residual = ValueAt(e.residuals, t);
            ssr += residual * residual;
        }
        const std::int32_t df = s.m - e.k;
        for (double& c : e.covariance)
            c = df > 0 ? c * ssr / df : NA;
    }
    StoreEquationResults(s, e, stage, StageStatistics(s, e, stage, 0));
    return Ok();
}

void EstimateAllTwoStage(system_state& s, notice_sink& notices) {
    for (const auto& pointer : s.equations) {
        const system_equation& e = *pointer;
        if (e.dependent_target != nullptr && e.dependent_target->found == 0) {
            notices.Message("CANTFIND");
            notices.TargetEntry(*e.dependent_target);
            notices.EndLine();
            ++s.problems;
        }
    }
    CheckProblemCount(s, notices);
    if (!Ok()) return;
    const double tolerance = Tolerance(s.settings);
    const auto instruments = static_cast<std::int32_t>(s.instruments.size());
    for (const auto& pointer : s.equations) {
        system_equation& e = *pointer;
        if (e.identity) continue;
        stage_solution& solution = s.scratch.solution;
        if (s.sure) {
            std::vector<double>& xx = s.scratch.xx;
            std::vector<double>& xy = s.scratch.xy;
            if (!PackedMoments(e.x_head, xx) || !CrossProducts(e.x_head, e.y, xy)) {
                EquationProblem(s, "MANYMISS", *e.entry, notices);
                continue;
            }
            LeastSquaresSolve(xx, xy, e.k, tolerance, solution);
        } else {
            if (e.zx.empty() && e.k > 0) {
                EquationProblem(s, "MANYMISS", *e.entry, notices);
                continue;
            }
            TwoStageSolve(s.w, instruments, e.zx, e.zy, e.k, tolerance, solution);
        }
        if (!Ok()) return;
        if (!solution.ok) {
            EquationProblem(s, "S2BAD", *e.entry, notices);
            e.coefficients.assign(static_cast<std::size_t>(e.k), NA);
            continue;
        }
        e.coefficients.swap(solution.coefficients);
        e.covariance.swap(solution.inverse);
        e.weighted.swap(solution.weighted);
        if (!FinishTwoOrThree(s, e, 2, notices)) continue;
    }
    CheckProblemCount(s, notices);
    if (Ok()) FinishResultSeries(s, 2);
}

void EstimateThreeStage(system_state& s, notice_sink& notices) {
    std::vector<system_equation*> stochastic;
    stochastic.reserve(s.order.size());
    for (std::int32_t index : s.order)
        if (!s.equations[static_cast<std::size_t>(index)]->identity)
            stochastic.push_back(s.equations[static_cast<std::size_t>(index)].get());
    const auto count = static_cast<std::int32_t>(stochastic.size());
    // The residual covariance of the second stage, over m.
    std::vector<double> sigma(static_cast<std::size_t>(count) * (count + 1) / 2, 0.0);
    for (std::int32_t h = 0; h < count; ++h)
        for (std::int32_t g = 0; g <= h; ++g) {
            const system_equation& a = *stochastic[static_cast<std::size_t>(g)];
            const system_equation& b = *stochastic[static_cast<std::size_t>(h)];
            double sum = 0.0;
            for (std::int32_t t = s.first; t < s.first + s.m; ++t) {
                const double ra = ValueAt(a.residuals, t);
                const double rb = ValueAt(b.residuals, t);
                if (IsMissing(ra) || IsMissing(rb)) {
                    notices.Error("MISSCOV");
                    return;
                }
                sum += ra * rb;
            }
            sigma[static_cast<std::size_t>(PackedIndex(g + 1, h + 1) - 1)] = sum / s.m;
        }
    double determinant = 0.0;
    std::int32_t code = 0;
    InvertSymmetricPacked(sigma.data(), count, determinant, code);
    if (Ok() && code != 0) notices.Error("BADCOVAR");
    if (!Ok()) return;

    std::vector<system_block> blocks;
    blocks.reserve(stochastic.size());
    for (system_equation* e : stochastic) {
        system_block block;
        block.k = e->k;
        if (s.sure) {
            block.x = &e->x_head;
            block.y = e->y.first(static_cast<std::size_t>(s.m));
        } else {
            block.zx = e->zx;
            block.weighted = e->weighted;
            block.zy = e->zy;
        }
        blocks.push_back(std::move(block));
    }
    std::vector<double> a, v;
    if (s.sure) {
        if (!SureSystem(blocks, sigma, a, v)) {
            notices.Error("MISSED3G");
            return;
        }
    } else {
        ThreeStageSystem(blocks, sigma, a, v);
    }
    InvertSymmetricPacked(a.data(), static_cast<std::int32_t>(v.size()), determinant, code);
    if (Ok() && code != 0) notices.Error("S3BAD");
    if (!Ok()) return;
    std::vector<double> solution;
    PackedTimes(a, v, solution);
    std::int32_t offset = 0;
    for (system_equation* e : stochastic) {
        e->coefficients.assign(solution.begin() + offset, solution.begin() + offset + e->k);
        e->covariance.assign(static_cast<std::size_t>(e->k) * (e->k + 1) / 2, 0.0);
        for (std::int32_t j = 0; j < e->k; ++j)
            for (std::int32_t i = 0; i <= j; ++i)
                e->covariance[static_cast<std::size_t>(PackedIndex(i + 1, j + 1) - 1)] =
                    PackedElement(a, i + offset, j + offset);
        offset += e->k;
        FinishTwoOrThree(s, *e, 3, notices);
        if (!Ok()) return;
    }
    CheckProblemCount(s, notices);
    if (Ok()) FinishResultSeries(s, 3);
}

void TraceMessage(const system_state& s, const char* key, notice_sink& notices) {
    if (s.settings.TRACE && Ok()) {
        notices.Message(key);
    }
}

}  // namespace

void DefineEstimateOptions(settings_request_type& request) {
    estimate_options_type& o = EstimateOptions;
    SettingChoice(request, MakeKey8("METHOD"), o.METHOD, EstimateTHREE, MethodWords, 4);
    SettingVersion(request, MakeKey8("EQVER1"), o.EQVER1, MakeName16("OLS"));
    SettingVersion(request, MakeKey8("EQVER2"), o.EQVER2, MakeName16("TWO"));
    SettingVersion(request, MakeKey8("EQVER3"), o.EQVER3, MakeName16("THREE"));
    SettingBool(request, MakeKey8("SERIES1"), o.SERIES1, false);
    SettingBool(request, MakeKey8("SERIES2"), o.SERIES2, false);
    SettingBool(request, MakeKey8("SERIES3"), o.SERIES3, true);
    SettingBool(request, MakeKey8("STATS1"), o.STATS1, false);
    SettingBool(request, MakeKey8("STATS2"), o.STATS2, false);
    SettingBool(request, MakeKey8("STATS3"), o.STATS3, false);
    SettingBool(request, MakeKey8("COEFF1"), o.COEFF1, false);
    SettingBool(request, MakeKey8("COEFF2"), o.COEFF2, false);
    SettingBool(request, MakeKey8("COEFF3"), o.COEFF3, false);
    SettingInteger(request, MakeKey8("RETAIN"), o.RETAIN, 0, 0, 99);
    SettingInteger(request, MakeKey8("LIMIT"), o.LIMIT, 0, 0, 32767);
    SettingInteger(request, MakeKey8("ACCURACY"), o.ACCURACY, 6, 0, 8);
    SettingInteger(request, MakeKey8("TOLERATE"), o.TOLERATE, 0, 0, 32767);
    SettingBool(request, MakeKey8("TRACE"), o.TRACE, false);
}

void ResetEstimationOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineEstimateOptions(request);
}

void RunEstimateCommand() {
    const scoped_restore<estimate_options_type> saved(EstimateOptions);
    ParseCommandOptions();
    if (!Ok()) return;
    system_state s;
    s.settings = EstimateOptions;
    s.sure = s.settings.METHOD == EstimateSURE;
    s.method = s.sure ? EstimateTHREE : s.settings.METHOD;
    int walked = 0;
    WalkObjectsOfType(MakeKey8("EQNS"), MakeKey8("ITEMS"), ObjectTypeEquation, false, walked,
                      false);
    if (!Ok()) return;
    ExpectEndOfCommand();
    if (!Ok()) return;
    const std::vector<target_node*> listed = TargetsInOrder(ObjectTypeEquation, true, false);
    s.equations.reserve(listed.size());
    for (target_node* node : listed) {
        if (node->found == 0) continue;
        std::unique_ptr<system_equation> e = NewSystemEquation();
        e->entry = node;
        s.equations.push_back(std::move(e));
    }
    const auto n = static_cast<std::int32_t>(s.equations.size());
    if (n > SystemEquationLimit) {
        ReportCommandError("MANYEQNS");
        return;
    }
    if (n == 0) {
        ReportCommandError("ZEROEQNS");
        return;
    }
    ReportMessage("ESTIMATE");
    OutputInteger(n, 4);
    ReportMessage("ESTIMATE");
    for (const auto& e : s.equations) {
        ReadSystemEquation(s, *e);
        if (!Ok()) return;
    }
    CheckProblemCount(s, SessionNotices());
    if (!Ok()) return;
    if (std::all_of(s.equations.begin(), s.equations.end(),
                    [](const auto& e) { return e->identity; })) {
        ReportCommandError("NOSTOCH");
        return;
    }
    BuildSystemLists(s);
    CheckProblemCount(s, SessionNotices());
    if (!Ok()) return;
    if (s.settings.TRACE) {
        ReportMessage("NCOEFF");
        OutputInteger(s.total_coefficients, 4);
        EndOutputLine();
    }
    if (s.instruments.size() > static_cast<std::size_t>(SystemInstrumentLimit)) {
        ReportCommandError("MANYEXOG");
        return;
    }
    if (s.instruments.empty()) {
        ReportCommandError("NOEXOG");
        return;
    }
    // An equation's record holds at most CoefficientLimit coefficients.
    const bool wide = std::any_of(s.equations.begin(), s.equations.end(),
                                  [](const auto& e) { return e->k > CoefficientLimit; });
    if (s.total_coefficients > SystemCoefficientLimit || wide) {
        ReportCommandError("MANYCOEF");
        return;
    }
    LoadSystemData(s);
    if (!Ok()) return;
    notice_sink& notices = SessionNotices();
    EstimateAllOls(s, notices);
    TraceMessage(s, "OLSDONE", notices);
    if (!Ok() || s.method < EstimateTWO) return;
    InvertInstrumentMoments(s, notices);
    if (Ok()) EstimateAllTwoStage(s, notices);
    TraceMessage(s, "TWODONE", notices);
    if (!Ok() || s.method < EstimateTHREE) return;
    CheckProblemCount(s, notices);
    if (Ok()) EstimateThreeStage(s, notices);
    TraceMessage(s, "THREEDON", notices);
}

}  // namespace quorin
