// The period loop and the block solution. Values live in the store; the current period's
// values in a vector indexed by symbol number, which the evaluator reads through ModelValues
// together with the store's earlier periods. Damping, tests and limits follow the SOLVE
// settings; Newton steps replace the sweeps of a simultaneous block under METHOD NEWTON.
#include "model/model_solver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "estim/linear_algebra.h"
#include "kernel/command_state.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/machine.h"
#include "kernel/missing_values.h"

namespace quorin {

void model_value_store::Reset(std::int32_t symbols, std::int32_t base, std::int32_t last,
                              bool addfactors) {
    symbols_ = symbols;
    base_ = base;
    last_ = std::max(last, base - 1);
    const std::size_t size = static_cast<std::size_t>(symbols) * static_cast<std::size_t>(span());
    values_.assign(size, NA);
    addfactors_.assign(addfactors ? size : 0, NA);
}

double model_value_store::value_or_na(std::int32_t s, std::int32_t t) const {
    return s >= 0 && s < symbols_ && holds(t) ? at(s, t) : NA;
}

solver_problem::solver_problem(compiled_model_type& m) : model(m) {
    for (model_symbol_type* s = m.symbols; s != nullptr; s = s->next) {
        kept_.emplace_back(s->current_index, s->past_index);
        symbols.push_back(s);
    }
    symbol_entry.assign(symbols.size(), -1);
    for (std::size_t k = 0; k < symbols.size(); ++k) {
        // The compiler's number of an explained symbol is its entry position from 1.
        const std::int32_t position = symbols[k]->current_index;
        if (position >= 1 && position <= static_cast<std::int32_t>(m.entries.size()) &&
            m.entries[static_cast<std::size_t>(position - 1)].variable == symbols[k])
            symbol_entry[k] = position - 1;
        symbols[k]->current_index = static_cast<std::int32_t>(k);
    }
    entry_symbol.resize(m.entries.size());
    for (std::size_t e = 0; e < m.entries.size(); ++e)
        entry_symbol[e] = m.entries[e].variable->current_index;
    modes.assign(m.entries.size(), ConvergeCombined);
    monitored.assign(m.entries.size(), false);
    in_solution.assign(m.entries.size(), false);
    has_addfactor.assign(m.entries.size(), false);
}

solver_problem::~solver_problem() {
    for (std::size_t k = 0; k < symbols.size(); ++k) {
        symbols[k]->current_index = kept_[k].first;
        symbols[k]->past_index = kept_[k].second;
    }
    ModelValues = model_values_type{};
}

std::int32_t solver_problem::LongestLag() const {
    std::int32_t longest = 0;
    for (const model_symbol_type* s : symbols)
        longest = std::max<std::int32_t>(longest, s->lag_high);
    std::int32_t ar = 0;
    for (const model_equation_type& e : model.equations)
        for (const linear_term_type& term : e.terms)
            if (term.lag > OwnResidualLag)
                ar = std::max<std::int32_t>(ar, term.lag - OwnResidualLag);
    // An autoregressive term reads the linear value a further lag back.
    return longest + ar;
}

std::vector<std::pair<std::int32_t, std::int32_t>> CheckActiveEquations(compiled_model_type& m) {
    std::vector<std::pair<std::int32_t, std::int32_t>> multiple;
    for (std::size_t e = 0; e < m.entries.size(); ++e) {
        model_entry_type& entry = m.entries[e];
        entry.equation = 0;
        if (IsGeneratedSymbol(*entry.variable)) {
            if (!entry.equations.empty()) entry.equation = entry.equations.front();
            continue;
        }
        std::int32_t active = 0;
        for (const std::int32_t number : entry.equations) {
            if (number < 1 || number > static_cast<std::int32_t>(m.equations.size())) continue;
            if (!m.equations[static_cast<std::size_t>(number - 1)].active) continue;
            if (active == 0) entry.equation = number;
            ++active;
        }
        if (active > 1) multiple.emplace_back(static_cast<std::int32_t>(e), active);
    }
    return multiple;
}

bool IsFeedbackEntry(const compiled_model_type& m, std::int32_t entry) {
    const model_entry_type& e = m.entries[static_cast<std::size_t>(entry)];
    return (e.variable->kind & SymbolFeedback) != 0 && e.equation != 0;
}

namespace {

bool Missing(double v) {
    return !(std::abs(v) < NA);
}

// The value of symbol s at t - lag: the current vector at lag 0, the store before.
double ValueAt(const model_value_store& store, std::span<const double> current, std::int32_t s,
               std::int32_t t, std::int32_t lag) {
    if (lag == 0) return current[static_cast<std::size_t>(s)];
    return store.value_or_na(s, t - lag);
}

// The ordinary terms, the constant and the season of a linear form at t; NA when a term or
// coefficient is missing or the sum reaches the missing value.
double LinearValue(const solver_problem& p, const model_value_store& store,
                   std::span<const double> current, const model_equation_type& eq, std::int32_t t,
                   std::int32_t now) {
    double sum = 0.0;
    for (const linear_term_type& term : eq.terms) {
        if (term.lag >= OwnResidualLag) continue;
        const double v = t == now ? ValueAt(store, current, p.SymbolOf(term.variable), t, term.lag)
                                  : store.value_or_na(p.SymbolOf(term.variable), t - term.lag);
        if (Missing(v) || Missing(term.coefficient)) return NA;
        sum += term.coefficient * v;
    }
    std::size_t next = 0;
    if (eq.constant) {
        if (eq.extra.empty() || Missing(eq.extra[0])) return NA;
        sum += eq.extra[0];
        next = 1;
    }
    if (eq.seasonal && p.periods_per_year > 1) {
        const std::int32_t season =
            ((t % p.periods_per_year) + p.periods_per_year) % p.periods_per_year;
        if (season != 0) {
            const std::size_t at = next + static_cast<std::size_t>(season - 1);
            if (at >= eq.extra.size() || Missing(eq.extra[at])) return NA;
            sum += eq.extra[at];
        }
    }
    return std::abs(sum) >= NA ? NA : sum;
}

// A linear form laid out once a solution for the loops that evaluate it over and over: its
// ordinary terms by symbol number, lag and coefficient, its constant. Its value is
// LinearValue's at the solution period, the same sums in the same order.
class flat_linear_form {
  public:
    // Empty (not usable) when a term names no symbol.
    static flat_linear_form Of(const solver_problem& p, const model_equation_type& eq) {
        flat_linear_form form;
        form.terms_.reserve(eq.terms.size());
        for (const linear_term_type& term : eq.terms) {
            if (term.lag > OwnResidualLag) form.autoregressive_ = true;
            if (term.lag >= OwnResidualLag) continue;
            const std::int32_t symbol = p.SymbolOf(term.variable);
            if (symbol < 0 || symbol >= static_cast<std::int32_t>(p.symbols.size()))
                return flat_linear_form{};
            // A missing coefficient makes every value missing.
            if (Missing(term.coefficient)) form.missing_ = true;
            form.terms_.push_back({symbol, term.lag, term.coefficient});
        }
        if (eq.constant) {
            if (eq.extra.empty() || Missing(eq.extra[0])) form.missing_ = true;
            form.constant_ = !eq.extra.empty() ? eq.extra[0] : NA;
        }
        form.has_constant_ = eq.constant;
        form.seasonal_ = eq.seasonal && p.periods_per_year > 1;
        form.periods_per_year_ = p.periods_per_year;
        form.equation_ = &eq;
        form.usable_ = true;
        return form;
    }
    bool usable() const { return usable_; }
    // Whether the form has autoregressive terms, which read the linear value further back.
    bool autoregressive() const { return autoregressive_; }

    double Value(const model_value_store& store, std::span<const double> current,
                 std::int32_t t) const {
        double sum = 0.0;
        for (const flat_term& term : terms_) {
            const std::int32_t at = t - term.lag;
            const double v = term.lag == 0     ? current[static_cast<std::size_t>(term.symbol)]
                             : store.holds(at) ? store.at(term.symbol, at)
                                               : NA;
            if (Missing(v)) return NA;
            sum += term.coefficient * v;
        }
        if (missing_) return NA;
        std::size_t next = 0;
        if (has_constant_) {
            sum += constant_;
            next = 1;
        }
        if (seasonal_) {
            const std::vector<double>& extra = equation_->extra;
            const std::int32_t season =
                ((t % periods_per_year_) + periods_per_year_) % periods_per_year_;
            if (season != 0) {
                const std::size_t at = next + static_cast<std::size_t>(season - 1);
                if (at >= extra.size() || Missing(extra[at])) return NA;
                sum += extra[at];
            }
        }
        return std::abs(sum) >= NA ? NA : sum;
    }

  private:
    struct flat_term {
        std::int32_t symbol;
        std::int32_t lag;
        double coefficient;
    };
    std::vector<flat_term> terms_;
    bool usable_ = false;
    bool autoregressive_ = false;
    bool missing_ = false;
    bool has_constant_ = false;
    bool seasonal_ = false;
    double constant_ = 0.0;
    std::int32_t periods_per_year_ = 1;
    const model_equation_type* equation_ = nullptr;
};

// An expression of the model that only reads model symbols and constants and adds,
// subtracts, multiplies, divides and negates them (identities, most normalizing steps), laid
// out once a solution as a list of steps. Its value is the evaluator's, the same operations in
// the same order, while no operand is missing and no operation fails; otherwise it gives up
// and the evaluator runs the expression, so that what that reports and counts stays its own.
class flat_expression {
  public:
    // Not usable when the code holds anything else. The symbols' numbers are the solver's,
    // set before and kept while it runs.
    static flat_expression Of(const expr_node_type* code) {
        flat_expression flat;
        if (code == nullptr) return flat;
        // Enough for most identities in one allocation.
        flat.steps_.reserve(16);
        int depth = 0;
        for (const expr_node_type* node = code; node != nullptr; node = NextExprNode(node)) {
            step s{};
            switch (node->kind) {
                case ExprSymbol:
                case ExprSymbolLag: {
                    const auto& symbol = NodeAs<expr_symbol_node>(node);
                    if (symbol.symbol == nullptr || symbol.lag < 0) return flat_expression{};
                    // As the evaluator reads a model symbol at a distance of lag periods.
                    s.op = symbol.lag == 0 ? Op::Current : Op::Past;
                    s.index =
                        symbol.lag == 0
                            ? symbol.symbol->current_index
                            : static_cast<std::int64_t>(symbol.symbol->past_index) + symbol.lag - 1;
                    ++depth;
                    break;
                }
                case ExprInteger:
                case ExprReal:
                    s.op = Op::Constant;
                    s.constant = NodeAs<expr_constant_node>(node).value;
                    ++depth;
                    break;
                case ExprFolded:
                    s.op = Op::Folded;
                    s.constant = NodeAs<expr_folded_node>(node).value;
                    ++depth;
                    break;
                case ExprResult:
                    s.op = Op::Passed;
                    ++depth;
                    break;
                case ExprAdd:
                case ExprSubtract:
                case ExprMultiply:
                case ExprDivide:
                    if (depth < 2) return flat_expression{};
                    s.op = node->kind == ExprAdd        ? Op::Add
                           : node->kind == ExprSubtract ? Op::Subtract
                           : node->kind == ExprMultiply ? Op::Multiply
                                                        : Op::Divide;
                    --depth;
                    break;
                case ExprNegate:
                    if (depth < 1) return flat_expression{};
                    s.op = Op::Negate;
                    break;
                case ExprEnd:
                    flat.usable_ = true;
                    return flat;
                default:
                    return flat_expression{};
            }
            if (depth > MaxDepth) return flat_expression{};
            flat.steps_.push_back(s);
        }
        return flat_expression{};
    }
    bool usable() const { return usable_; }

    // The value at the solution period t with passed as the result passed in; false, with
    // value untouched, when the evaluator must run the expression instead.
    bool Value(std::int32_t t, double passed, double& value) const {
        const model_values_type& m = ModelValues;
        if (!usable_ || CommandStatus == 0 || t != m.solution_period || m.current == nullptr ||
            m.past == nullptr)
            return false;
        std::array<double, MaxDepth + 1> stack;
        std::size_t top = 0;
        for (const step& s : steps_) {
            double v = 0.0;
            std::uint8_t code = MathOk;
            switch (s.op) {
                case Op::Current:
                    if (s.index < 0 || s.index >= m.current_count) return false;
                    v = m.current[s.index];
                    if (v >= NA) return false;
                    stack[++top] = v;
                    break;
                case Op::Past:
                    if (s.index < 0 || s.index >= m.past_count) return false;
                    v = m.past[s.index];
                    if (v >= NA) return false;
                    stack[++top] = v;
                    break;
                case Op::Constant:
                    stack[++top] = s.constant;
                    break;
                case Op::Folded:
                    if (s.constant >= NA) return false;
                    stack[++top] = s.constant;
                    break;
                case Op::Passed:
                    if (passed >= NA) return false;
                    stack[++top] = passed;
                    break;
                case Op::Negate:
                    stack[top] = -stack[top];
                    break;
                case Op::Add:
                    code = SafeAdd(v, stack[top - 1], stack[top]);
                    stack[--top] = v;
                    break;
                case Op::Subtract:
                    code = SafeSubtract(v, stack[top - 1], stack[top]);
                    stack[--top] = v;
                    break;
                case Op::Multiply:
                    code = SafeMultiply(v, stack[top - 1], stack[top]);
                    stack[--top] = v;
                    break;
                case Op::Divide:
                    code = SafeDivide(v, stack[top - 1], stack[top]);
                    stack[--top] = v;
                    break;
            }
            if (code != MathOk) return false;
        }
        const double result = top >= 1 ? stack[1] : NA;
        if (!(std::abs(result) <= NA)) return false;
        value = result;
        CommandStatus = 1;
        return true;
    }

  private:
    static constexpr int MaxDepth = 32;
    enum class Op : std::uint8_t {
        Current,
        Past,
        Constant,
        Folded,
        Passed,
        Negate,
        Add,
        Subtract,
        Multiply,
        Divide
    };
    struct step {
        Op op = Op::Constant;
        std::int64_t index = 0;  // into the current values, or the past ones
        double constant = 0.0;
    };
    std::vector<step> steps_;
    bool usable_ = false;
};

// An equation's forms laid out for the loops: the linear form, or the code; the normalizing
// step.
struct equation_forms {
    flat_linear_form linear;
    flat_expression code;
    flat_expression normalizing;
};

// The expression's value at t from the flat form when it gives one, else from the evaluator
// (by_code set then, when given).
void ExpressionValue(const flat_expression* flat, expr_node_type* code, double& value,
                     std::int32_t t, bool* by_code) {
    if (flat != nullptr && flat->Value(t, value, value)) return;
    if (by_code != nullptr) *by_code = true;
    std::int32_t missing = 0;
    EvaluateAtPeriod(code, value, t, missing);
}

// EvaluateModelEquation with the equation's forms laid out when there are some. by_code, when
// given, is set if the evaluator ran (it may print, or draw random numbers); left otherwise.
double EvaluateEquation(const solver_problem& p, const model_value_store& store,
                        std::span<const double> current, std::int32_t entry,
                        const model_equation_type& eq, std::int32_t t, bool add, bool& normalizing,
                        const equation_forms* forms, bool* by_code = nullptr) {
    normalizing = false;
    double value = NA;
    if (eq.linear) {
        value = forms != nullptr && forms->linear.usable()
                    ? forms->linear.Value(store, current, t)
                    : LinearValue(p, store, current, eq, t, t);
        if (Missing(value)) return NA;
        const bool autoregressive =
            forms == nullptr || !forms->linear.usable() || forms->linear.autoregressive();
        const std::int32_t own = p.SymbolOf(eq.explained);
        const std::span<const linear_term_type> terms =
            autoregressive ? std::span<const linear_term_type>(eq.terms)
                           : std::span<const linear_term_type>();
        for (const linear_term_type& term : terms) {
            if (term.lag <= OwnResidualLag) continue;
            const std::int32_t k = term.lag - OwnResidualLag;
            const double actual = store.value_or_na(own, t - k);
            const double fitted = LinearValue(p, store, current, eq, t - k, t);
            if (Missing(actual) || Missing(fitted) || Missing(term.coefficient)) return NA;
            value += term.coefficient * (actual - fitted);
        }
        if (std::abs(value) >= NA) return NA;
    } else {
        ExpressionValue(forms != nullptr ? &forms->code : nullptr, eq.code, value, t, by_code);
        if (Missing(value)) return NA;
    }
    if (eq.normalizing != nullptr) {
        double result = value;
        ExpressionValue(forms != nullptr ? &forms->normalizing : nullptr, eq.normalizing, result, t,
                        by_code);
        if (Missing(result)) {
            normalizing = true;
            return NA;
        }
        value = result;
    }
    if (add && store.has_addfactors()) {
        const std::int32_t s = p.entry_symbol[static_cast<std::size_t>(entry)];
        const double a = store.holds(t) ? store.addfactor(s, t) : NA;
        if (!Missing(a)) value += a;
    }
    return value;
}

}  // namespace

double EvaluateModelEquation(const solver_problem& p, const model_value_store& store,
                             std::span<const double> current, std::int32_t entry,
                             const model_equation_type& eq, std::int32_t t, bool add,
                             bool& normalizing) {
    return EvaluateEquation(p, store, current, entry, eq, t, add, normalizing, nullptr);
}

namespace {

// The entries whose variables an equation may read at the solution period, appended to reads:
// the variable of every model symbol its code or normalizing step names, at any lag (a lag
// loop can bring a lagged name to the solution period), and of every linear term. Symbols no
// entry explains are left out: they do not change while a block is solved. False when a
// symbol has no number.
bool AddEquationReads(const solver_problem& p, const model_equation_type& eq,
                      std::vector<std::int32_t>& reads) {
    const auto add = [&](const model_symbol_type* symbol) {
        const std::int32_t s = p.SymbolOf(symbol);
        if (s < 0 || s >= static_cast<std::int32_t>(p.symbols.size())) return false;
        const std::int32_t entry = p.symbol_entry[static_cast<std::size_t>(s)];
        if (entry >= 0) reads.push_back(entry);
        return true;
    };
    const auto add_code = [&](const expr_node_type* code) {
        for (const expr_node_type* node = code; node != nullptr; node = NextExprNode(node))
            if ((node->kind == ExprSymbol || node->kind == ExprSymbolLag) &&
                !add(NodeAs<expr_symbol_node>(node).symbol))
                return false;
        return true;
    };
    for (const linear_term_type& term : eq.terms)
        if (term.variable != nullptr && !add(term.variable)) return false;
    return add_code(eq.code) && add_code(eq.normalizing);
}

// What a Jacobian column's sweep does with an entry of the block: evaluate it, or give it the
// value of the sweep from x.
struct column_step {
    std::int32_t place = 0;  // in the block
    bool evaluate = false;
};

// A block's column steps (feedback variable j's from first[j] to first[j + 1]; the entries
// not evaluated at the period have none) and which of its entries are laid out (LaidOut), by
// place in the block.
struct column_plan {
    bool made = false;
    std::vector<column_step> steps;
    std::vector<std::size_t> first;
    std::vector<std::uint8_t> laid_out;
};

struct block_range {
    std::int32_t number = 0;
    std::int32_t first = 0;  // entries first..first+count-1
    std::int32_t count = 0;
    bool simultaneous = false;
};

class period_solver {
  public:
    // With generated_only the forms of only the generated variables' equations are laid out,
    // for a solver that evaluates nothing else (FillGenerated).
    period_solver(solver_problem& p, model_value_store& store, const solver_settings& s,
                  solver_notices& notices, bool generated_only = false)
        : p_(p), m_(p.model), store_(store), s_(s), notices_(notices) {
        relative_ = Tolerance(s.accuracy);
        weak_relative_ = Tolerance(s.weak_accuracy);
        current_.assign(static_cast<std::size_t>(store.symbols()), NA);
        off_.assign(m_.entries.size(), 0);
        plans_.resize(m_.entries.size());
        for (std::size_t e = 0; e < m_.entries.size(); ++e) {
            const model_entry_type& entry = m_.entries[e];
            entry_plan& plan = plans_[e];
            plan.equation = entry.equation == 0
                                ? nullptr
                                : &m_.equations[static_cast<std::size_t>(entry.equation - 1)];
            plan.symbol = p.entry_symbol[e];
            plan.last = p.last - entry.variable->lag_low;
            plan.feedback = (entry.variable->kind & SymbolFeedback) != 0;
        }
        std::int32_t first = 0;
        for (std::size_t b = 1; b < m_.blocks.size(); ++b) {
            blocks_.push_back(block_range{static_cast<std::int32_t>(b), first, m_.blocks[b].count,
                                          m_.blocks[b].simultaneous});
            first += m_.blocks[b].count;
        }
        for (std::size_t k = 0; k < p.symbols.size(); ++k)
            p.symbols[k]->past_index = static_cast<std::int32_t>(k) * store.span() + 1;
        std::vector<bool> laid_out(m_.equations.size(), !generated_only);
        for (std::size_t e = 0; e < m_.entries.size() && generated_only; ++e)
            if (plans_[e].equation != nullptr && IsGeneratedSymbol(*m_.entries[e].variable))
                laid_out[static_cast<std::size_t>(plans_[e].equation - m_.equations.data())] = true;
        forms_.reserve(m_.equations.size());
        for (std::size_t k = 0; k < m_.equations.size(); ++k) {
            const model_equation_type& eq = m_.equations[k];
            if (!laid_out[k]) {
                forms_.emplace_back();
                continue;
            }
            forms_.push_back({eq.linear ? flat_linear_form::Of(p, eq) : flat_linear_form{},
                              eq.linear ? flat_expression{} : flat_expression::Of(eq.code),
                              flat_expression::Of(eq.normalizing)});
        }
        // Added add-factors go the whole way.
        if (!(s.adjust && store.has_addfactors()))
            for (std::size_t e = 0; e < plans_.size(); ++e)
                SetShortForm(e);
    }

    solver_outcome Run() {
        if (p_.first > p_.last) return outcome_;
        const bool backwards = s_.type == SolveType::Static;
        for (std::int32_t i = 0; i <= p_.last - p_.first; ++i) {
            const std::int32_t t = backwards ? p_.last - i : p_.first + i;
            if (!Good()) break;
            SolvePeriod(t);
            if (!outcome_.ok()) break;
        }
        if (outcome_.ok() && Good() && s_.feedback && !s_.compact) FeedbackAddfactors();
        if (outcome_.ok() && !Good()) outcome_.key = MakeKey8("ABORTED");
        return outcome_;
    }

    // The generated variables' own values over from..to.
    void FillGenerated(std::int32_t from, std::int32_t to) {
        std::vector<std::int32_t> generated;
        for (std::int32_t e = 0; e < static_cast<std::int32_t>(m_.entries.size()); ++e)
            if (InForce(e) != nullptr &&
                IsGeneratedSymbol(*m_.entries[static_cast<std::size_t>(e)].variable))
                generated.push_back(e);
        if (generated.empty()) return;
        for (std::int32_t t = std::max(from, store_.base()); t <= to && Good(); ++t) {
            Load(t);
            for (const std::int32_t e : generated) {
                bool normalizing = false;
                Current(e) = EquationValue(e, *InForce(e), t, false, normalizing);
            }
            // Only the generated values changed.
            for (const std::int32_t e : generated)
                store_.at(plans_[static_cast<std::size_t>(e)].symbol, t) = Current(e);
        }
    }

  private:
    // An equation whose value is its linear form's or its code's alone, with nothing after:
    // no autoregressive terms, no normalizing step.
    void SetShortForm(std::size_t entry) {
        auto& plan = plans_[entry];
        if (plan.equation == nullptr || plan.equation->normalizing != nullptr) return;
        const auto k = static_cast<std::size_t>(plan.equation - m_.equations.data());
        if (k >= forms_.size()) return;
        const equation_forms& forms = forms_[k];
        if (plan.equation->linear) {
            if (forms.linear.usable() && !forms.linear.autoregressive())
                plan.short_linear = &forms.linear;
        } else if (forms.code.usable()) {
            plan.short_code = &forms.code;
        }
    }

    // The value of an equation of the model at t, its forms laid out.
    double EquationValue(std::int32_t entry, const model_equation_type& eq, std::int32_t t,
                         bool add, bool& normalizing, bool* by_code = nullptr) const {
        const auto k = static_cast<std::size_t>(&eq - m_.equations.data());
        const equation_forms* forms = k < forms_.size() ? &forms_[k] : nullptr;
        return EvaluateEquation(p_, store_, current_, entry, eq, t, add, normalizing, forms,
                                by_code);
    }

    static double Tolerance(std::int32_t digits) {
        double t = 1.0;
        for (std::int32_t i = 0; i < digits; ++i)
            t /= 10.0;
        return t;
    }
    static bool Good() { return CommandStatus == 1 && BreakFlag.load() == 0; }

    void Aim(std::int32_t t) {
        ModelValues.current = current_.data();
        ModelValues.current_count = static_cast<std::int32_t>(current_.size());
        const std::int32_t back = store_.last() - t;
        ModelValues.past = store_.newest() + back;
        ModelValues.past_count = static_cast<std::int32_t>(current_.size()) * store_.span() - back;
        ModelValues.solution_period = t;
    }
    void Load(std::int32_t t) {
        for (std::size_t s = 0; s < current_.size(); ++s)
            current_[s] = store_.at(static_cast<std::int32_t>(s), t);
        Aim(t);
    }
    void Store(std::int32_t t) {
        for (std::size_t s = 0; s < current_.size(); ++s)
            store_.at(static_cast<std::int32_t>(s), t) = current_[s];
    }
    double& Current(std::int32_t entry) {
        return current_[static_cast<std::size_t>(plans_[static_cast<std::size_t>(entry)].symbol)];
    }
    const model_equation_type* InForce(std::int32_t entry) const {
        if (off_[static_cast<std::size_t>(entry)] != 0) return nullptr;
        return plans_[static_cast<std::size_t>(entry)].equation;
    }
    // The period lies after the range end less the variable's shortest lag.
    bool PastEnd(std::int32_t entry, std::int32_t t) const {
        return t > plans_[static_cast<std::size_t>(entry)].last;
    }
    bool Feedback(std::int32_t entry) const {
        return plans_[static_cast<std::size_t>(entry)].feedback && InForce(entry) != nullptr;
    }

    // The entry's value, or the failure recorded (false).
    bool Evaluate(std::int32_t entry, std::int32_t t, double& value, bool* by_code = nullptr) {
        ++outcome_.evaluations;
        // The short way gives what EquationValue gives when it has a value; without one the
        // long way runs, the evaluator included, and tells what failed.
        const entry_plan& plan = plans_[static_cast<std::size_t>(entry)];
        if (plan.short_linear != nullptr) {
            value = plan.short_linear->Value(store_, current_, t);
            if (!Missing(value)) return true;
        } else if (plan.short_code != nullptr) {
            value = NA;
            if (plan.short_code->Value(t, NA, value) && !Missing(value)) return true;
        }
        return EvaluateLongWay(entry, t, value, by_code);
    }
    // Kept out of line: inlined, its saving of registers would be paid on the short way too.
    [[gnu::noinline]] bool EvaluateLongWay(std::int32_t entry, std::int32_t t, double& value,
                                           bool* by_code) {
        bool normalizing = false;
        value = EquationValue(entry, *InForce(entry), t, s_.adjust, normalizing, by_code);
        if (!Missing(value)) return true;
        Fail("MODLMISS", entry, t);
        outcome_.normalizing = normalizing;
        return false;
    }
    void Fail(const char* key, std::int32_t entry, std::int32_t t) {
        outcome_.key = MakeKey8(key);
        outcome_.entry = entry;
        outcome_.period = t;
        outcome_.feedback_entry = Feedback(entry);
        const auto at = std::find_if(start_values_.begin(), start_values_.end(),
                                     [entry](const auto& start) { return start.first == entry; });
        outcome_.initial = at != start_values_.end() ? at->second : Current(entry);
        // The period's values as they stand, for the report.
        Store(t);
    }

    void UseActuals(std::int32_t t) {
        bool first = true;
        for (std::int32_t e = 0; e < static_cast<std::int32_t>(m_.entries.size()); ++e) {
            if (!p_.in_solution[static_cast<std::size_t>(e)] || InForce(e) == nullptr) continue;
            if (IsGeneratedSymbol(*m_.entries[static_cast<std::size_t>(e)].variable)) continue;
            if (Missing(Current(e))) continue;
            off_[static_cast<std::size_t>(e)] = 1;
            any_off_ = true;
            notices_.ActualUsed(t, e, first);
            first = false;
        }
    }

    void SolvePeriod(std::int32_t t) {
        Load(t);
        if (s_.use_actuals) UseActuals(t);
        if (s_.goal != nullptr) {
            GoalSolvePeriod(t);
        } else {
            SolveBlocks(t);
        }
        if (!outcome_.ok()) return;
        Store(t);
        if (any_off_) {
            std::fill(off_.begin(), off_.end(), std::uint8_t{0});
            any_off_ = false;
        }
        if (s_.feedback && s_.compact) FeedbackAddfactorsAt(t);
    }

    void SolveBlocks(std::int32_t t) {
        for (const block_range& b : blocks_) {
            if (!Good()) break;
            SolveBlock(b, t);
            if (!outcome_.ok()) return;
        }
    }

    double& Lever(std::int32_t t) {
        const goal_search& g = *s_.goal;
        if (g.lever_addfactor) return store_.addfactor(g.lever, t);
        return current_[static_cast<std::size_t>(g.lever)];
    }

    // The blocks solved again and again while the lever moves, until the goal is met or the
    // tries are used up.
    void GoalSolvePeriod(std::int32_t t) {
        std::int32_t tries = 0;
        bool done = false;
        while (Good() && !done) {
            SolveBlocks(t);
            if (!outcome_.ok()) return;
            ++tries;
            ++outcome_.goal_tries;
            done = GoalStep(t, tries);
        }
    }

    // One secant step; true when the period is done.
    bool GoalStep(std::int32_t t, std::int32_t tries) {
        const goal_search& g = *s_.goal;
        if (!goal_started_) {
            slope_ = g.slope;
            goal_started_ = true;
        }
        const auto at = static_cast<std::size_t>(t - p_.first);
        const double goal = at < g.goals.size() ? g.goals[at] : NA;
        // A period without a goal is solved once.
        if (goal == 0.0 || Missing(goal)) return true;
        double lever = Lever(t);
        // A missing add-factor adds nothing: the search starts from 0.
        if (Missing(lever) && g.lever_addfactor) lever = 0.0;
        const double result = Current(g.target);
        double distance = NA;
        if (!g.relative) {
            distance = result - goal;
        } else if (std::abs(goal) > 0.00001) {
            distance = result / goal - 1.0;
        }
        const bool success = !Missing(distance) && std::abs(distance) <= g.tolerance;
        // Counted up to, not matched: a G_MAX of 0 would otherwise never end.
        const bool used_up = tries >= g.max_tries;
        goal_try line{t, tries, goal, result, lever, distance, GoalVerdict::Step};
        const bool first = first_try_;
        first_try_ = false;
        if (success || used_up) {
            line.verdict = success ? GoalVerdict::Success : GoalVerdict::Maxtries;
            if (!success) {
                // STATIC runs backwards: the first missed is the earliest period.
                if (outcome_.goals_missed == 0 || t < outcome_.first_goal_missed)
                    outcome_.first_goal_missed = t;
                ++outcome_.goals_missed;
            }
            if (g.echo != GoalEcho::None) notices_.GoalTry(line);
            return true;
        }
        if (tries >= 2 && std::abs(result - previous_result_) >= 0.00001)
            slope_ = (lever - previous_lever_) / (result - previous_result_);
        previous_lever_ = lever;
        previous_result_ = result;
        lever += (goal - result) * slope_;
        line.lever = lever;
        if (first || g.echo == GoalEcho::All) notices_.GoalTry(line);
        if (first) notices_.GoalFirstStep(lever);
        Lever(t) = lever;
        return false;
    }

    void SolveBlock(const block_range& b, std::int32_t t) {
        // Kept from block to block: a block allocates nothing once the largest has been seen.
        std::vector<std::int32_t>& feedback = feedback_;
        feedback.clear();
        if (b.simultaneous)
            for (std::int32_t e = b.first; e < b.first + b.count; ++e)
                if (Feedback(e)) feedback.push_back(e);
        if (feedback.empty()) {
            for (std::int32_t e = b.first; e < b.first + b.count; ++e) {
                if (InForce(e) == nullptr || PastEnd(e, t)) continue;
                double v = 0.0;
                if (!Evaluate(e, t, v)) return;
                Current(e) = v;
            }
            return;
        }
        ++outcome_.blocks_solved;
        SetFeedbackStartValues(feedback, t);
        if (s_.newton) {
            NewtonIterate(b, feedback, t);
        } else {
            SeidelIterate(b, t);
        }
    }

    void SetFeedbackStartValues(const std::vector<std::int32_t>& feedback, std::int32_t t) {
        start_values_.clear();
        const bool forecast = s_.type == SolveType::Forecast;
        for (const std::int32_t e : feedback) {
            const model_entry_type& entry = m_.entries[static_cast<std::size_t>(e)];
            const std::int32_t s = p_.entry_symbol[static_cast<std::size_t>(e)];
            double& v = Current(e);
            // Compact mode keeps no earlier values of an unlagged variable: at the first
            // period it starts from its own.
            const bool unlagged_start =
                s_.compact && t == p_.first && entry.variable->lag_high <= 0;
            const double before = unlagged_start ? v : store_.value_or_na(s, t - 1);
            if (IsGeneratedSymbol(*entry.variable)) {
                if (forecast) {
                    v = before;
                } else if (!(s_.type == SolveType::Static && !s_.compact)) {
                    bool normalizing = false;
                    const double own = EquationValue(e, *InForce(e), t, false, normalizing);
                    v = Missing(own) ? before : own;
                }
            } else if (forecast || Missing(v)) {
                v = before;
            }
            start_values_.emplace_back(e, v);
        }
    }

    // The test of one entry by its mode.
    bool Converged(std::int32_t entry, double old_value, double new_value) const {
        if (Missing(old_value) || Missing(new_value))
            return Missing(old_value) == Missing(new_value);
        const double d = std::abs(old_value - new_value);
        // A value that no longer moves has converged under every test; the strict relative
        // test alone would hold an unchanged 0 against a bound of 0 and never pass it.
        if (d == 0.0) return true;
        const double s = std::abs(old_value + new_value);
        switch (p_.modes[static_cast<std::size_t>(entry)]) {
            case ConvergeNone:
                return true;
            case ConvergeRelative:
                return d < s * relative_;
            case ConvergeAbsolute:
                return d < s_.absolute;
            case ConvergeWeakRelative:
                return d < s * weak_relative_;
            case ConvergeWeakAbsolute:
                return d < s_.weak_absolute;
            default:
                return d < s * relative_ || d < s_.absolute;
        }
    }

    void MonitorLines(const block_range& b, std::int32_t t, std::int32_t iteration) {
        for (std::int32_t e = b.first; e < b.first + b.count; ++e)
            if (p_.monitored[static_cast<std::size_t>(e)])
                notices_.Monitor(t, iteration, e, Current(e));
    }

    // The iteration line, and the failure when the limit was passed without CONTINUE.
    void EndBlock(const block_range& b, std::int32_t t, std::int32_t iteration, bool passed,
                  std::int32_t failing) {
        outcome_.sweeps += iteration;
        if (s_.chat || passed) notices_.Iterations(iteration, b.number, t, passed);
        if (passed && !s_.continue_after) {
            Fail("MAXITER", failing >= 0 ? failing : b.first, t);
        }
    }

    // One ordered sweep of the block; the tests when test is set. False after a failure.
    bool Sweep(const block_range& b, std::int32_t t, bool damp, bool test, bool& converged,
               std::int32_t& failing) {
        for (std::int32_t e = b.first; e < b.first + b.count; ++e) {
            if (InForce(e) == nullptr || PastEnd(e, t)) continue;
            double& slot = Current(e);
            const double old_value = slot;
            double v = 0.0;
            if (!Evaluate(e, t, v)) return false;
            if (damp && Feedback(e) && !Missing(old_value))
                v = s_.omega * old_value + (1.0 - s_.omega) * v;
            slot = v;
            if (test && converged && !Converged(e, old_value, v)) {
                converged = false;
                if (failing < 0) failing = e;
            }
        }
        return true;
    }

    void SeidelIterate(const block_range& b, std::int32_t t) {
        std::int32_t iteration = 0;
        bool converged = false;
        std::int32_t failing = -1;
        do {
            ++iteration;
            converged = true;
            if (!Sweep(b, t, true, iteration >= s_.floor, converged, failing)) return;
            MonitorLines(b, t, iteration);
        } while ((!converged || iteration < s_.floor) && iteration <= s_.limit && Good());
        const bool passed = iteration > s_.limit && (!converged || iteration < s_.floor);
        EndBlock(b, t, iteration, passed, failing);
    }

    // Whether an equation's value comes from its laid-out forms alone, never the evaluator,
    // unless a value is missing or an operation fails.
    bool LaidOut(const model_equation_type& eq) const {
        const auto k = static_cast<std::size_t>(&eq - m_.equations.data());
        if (k >= forms_.size()) return false;
        const equation_forms& forms = forms_[k];
        return (eq.linear ? forms.linear.usable() : forms.code.usable()) &&
               (eq.normalizing == nullptr || forms.normalizing.usable());
    }

    // What each Jacobian column's sweep does with each entry of the block. An entry is
    // evaluated when it may read a value that moving the column's variable changed; the
    // others would give the value of the sweep from x again, the same laid-out arithmetic on
    // the same values, and take it from there. An entry the evaluator gives is evaluated every
    // time (it may print, or draw random numbers).
    void MakeColumnPlan(const block_range& b, std::int32_t t,
                        const std::vector<std::int32_t>& feedback, column_plan& plan) {
        const auto count = static_cast<std::size_t>(b.count);
        const auto place = [&](std::int32_t entry) { return entry - b.first; };
        // Kept from plan to plan: a plan allocates only its own vectors.
        std::vector<std::int32_t>& first = plan_work_.first;
        std::vector<std::int32_t>& reads = plan_work_.reads;
        std::vector<std::uint8_t>& evaluated = plan_work_.evaluated;
        std::vector<std::uint8_t>& changed = plan_work_.changed;
        first.assign(count + 1, 0);
        reads.clear();
        evaluated.assign(count, 0);
        changed.assign(count, 0);
        plan.laid_out.assign(count, 0);
        for (std::int32_t e = b.first; e < b.first + b.count; ++e) {
            const auto q = static_cast<std::size_t>(place(e));
            const model_equation_type* eq = InForce(e);
            evaluated[q] = eq != nullptr && !PastEnd(e, t) ? 1 : 0;
            const std::size_t before = reads.size();
            if (evaluated[q] != 0 && AddEquationReads(p_, *eq, reads)) {
                plan.laid_out[q] = LaidOut(*eq) ? 1 : 0;
            } else {
                reads.resize(before);
            }
            first[q + 1] = static_cast<std::int32_t>(reads.size());
        }
        plan.steps.clear();
        plan.steps.reserve(feedback.size() * count);
        plan.first.assign(1, 0);
        plan.first.reserve(feedback.size() + 1);
        // Whether an entry's slot may differ from where the sweep from x had it: a slot no
        // sweep writes, or a feedback variable's (set to x before each sweep), does not until
        // the sweep writes it; any other holds another sweep's value until then.
        for (std::size_t j = 0; j < feedback.size(); ++j) {
            for (std::int32_t e = b.first; e < b.first + b.count; ++e) {
                const auto q = static_cast<std::size_t>(place(e));
                changed[q] = evaluated[q] != 0 && !Feedback(e) ? 1 : 0;
            }
            changed[static_cast<std::size_t>(place(feedback[j]))] = 1;
            for (std::size_t q = 0; q < count; ++q) {
                if (evaluated[q] == 0) continue;
                bool evaluate = plan.laid_out[q] == 0;
                for (std::int32_t r = first[q]; !evaluate && r < first[q + 1]; ++r) {
                    const std::int32_t read = place(reads[static_cast<std::size_t>(r)]);
                    evaluate =
                        read >= 0 && read < b.count && changed[static_cast<std::size_t>(read)] != 0;
                }
                plan.steps.push_back({static_cast<std::int32_t>(q), evaluate});
                changed[q] = evaluate ? 1 : 0;
            }
            plan.first.push_back(plan.steps.size());
        }
    }

    // The block's column plan. Where every entry is evaluated at t the plan is the same at
    // every period and is made once; otherwise it is made for the period.
    const column_plan& ColumnPlan(const block_range& b, std::int32_t t,
                                  const std::vector<std::int32_t>& feedback) {
        bool every = true;
        for (std::int32_t e = b.first; e < b.first + b.count && every; ++e)
            every = InForce(e) != nullptr && !PastEnd(e, t);
        if (!every) {
            MakeColumnPlan(b, t, feedback, period_plan_);
            return period_plan_;
        }
        if (column_plans_.empty()) column_plans_.resize(blocks_.size() + 1);
        column_plan& plan = column_plans_[static_cast<std::size_t>(b.number)];
        if (!plan.made) {
            MakeColumnPlan(b, t, feedback, plan);
            plan.made = true;
        }
        return plan;
    }

    // A sweep of Newton's in which every equation is evaluated; with keep its value is kept,
    // and an entry laid out whose value the evaluator gave marks the column plan as not to be
    // followed for the sweeps from this x. False after a failure.
    bool NewtonSweep(const block_range& b, std::int32_t t, bool keep) {
        newton_work& w = newton_;
        for (std::int32_t e = b.first; e < b.first + b.count; ++e) {
            if (InForce(e) == nullptr || PastEnd(e, t)) continue;
            double v = 0.0;
            bool by_code = false;
            if (!Evaluate(e, t, v, &by_code)) return false;
            Current(e) = v;
            if (keep) {
                const auto q = static_cast<std::size_t>(e - b.first);
                w.swept[q] = v;
                if (by_code && w.plan->laid_out[q] != 0) w.plan_followed = false;
            }
        }
        return true;
    }

    // The sweep of feedback variable j's Jacobian column, by the plan. False after a failure.
    bool ColumnSweep(const block_range& b, std::int32_t t, std::size_t j) {
        const newton_work& w = newton_;
        for (std::size_t k = w.plan->first[j]; k < w.plan->first[j + 1]; ++k) {
            const column_step& step = w.plan->steps[k];
            const std::int32_t e = b.first + step.place;
            if (!step.evaluate) {
                Current(e) = w.swept[static_cast<std::size_t>(step.place)];
                continue;
            }
            double v = 0.0;
            if (!Evaluate(e, t, v)) return false;
            Current(e) = v;
        }
        return true;
    }

    // Newton on the block's feedback variables x: a sweep from x gives G(x); each step solves
    // (I - J) dx = G(x) - x with J a forward-difference Jacobian of G. The tests, the floor,
    // the limit and the lines are the sweeps'.
    void NewtonIterate(const block_range& b, const std::vector<std::int32_t>& feedback,
                       std::int32_t t) {
        const auto n = static_cast<std::int32_t>(feedback.size());
        if (n > LuOrderLimit) {
            // Beyond the order the decomposition takes no step can be made: the block ends as
            // not converged after one sweep from the start values, so that under CONTINUE
            // every variable of the block has a value from its equation.
            bool unused = true;
            std::int32_t none = -1;
            if (!Sweep(b, t, false, false, unused, none)) return;
            MonitorLines(b, t, 1);
            EndBlock(b, t, 1, true, feedback.front());
            return;
        }
        const auto order = static_cast<std::size_t>(n);
        newton_work& w = newton_;
        std::vector<double>& x = w.x;
        std::vector<double>& g0 = w.g0;
        std::vector<double>& gj = w.gj;
        std::vector<double>& a = w.a;
        std::vector<double>& before = w.before;
        std::vector<double>& step = w.step;
        std::vector<double>& next = w.next;
        x.resize(order);
        g0.resize(order);
        gj.resize(order);
        step.resize(order);
        before.resize(static_cast<std::size_t>(b.count));
        w.permutation.assign(order, 0);
        w.swept.resize(static_cast<std::size_t>(b.count));
        w.plan = &ColumnPlan(b, t, feedback);
        std::int32_t iteration = 0;
        bool converged = false;
        bool singular = false;
        std::int32_t failing = -1;
        auto set_x = [&](const std::vector<double>& values) {
            for (std::size_t j = 0; j < order; ++j)
                Current(feedback[j]) = values[j];
        };
        auto take_g = [&](std::vector<double>& g) {
            for (std::size_t j = 0; j < order; ++j)
                g[j] = Current(feedback[j]);
        };
        // A sweep reads a variable of the block that is no feedback variable only after
        // setting it, so G(x) depends on x alone: the sweep that ends an iteration from the
        // new x has already given the next iteration's G(x), to the bit.
        bool have_g0 = false;
        do {
            ++iteration;
            converged = true;
            for (std::int32_t e = b.first; e < b.first + b.count; ++e)
                before[static_cast<std::size_t>(e - b.first)] = Current(e);
            take_g(x);
            if (!have_g0) {
                w.plan_followed = true;
                if (!NewtonSweep(b, t, true)) return;
                take_g(g0);
            }
            a.assign(order * order, 0.0);
            for (std::size_t j = 0; j < order; ++j) {
                const double h = std::sqrt(std::numeric_limits<double>::epsilon()) *
                                 std::max(1.0, std::abs(x[j]));
                // x with its j-th value moved by h.
                set_x(x);
                Current(feedback[j]) = x[j] + h;
                if (!(w.plan_followed ? ColumnSweep(b, t, j) : NewtonSweep(b, t, false))) return;
                take_g(gj);
                for (std::size_t i = 0; i < order; ++i) {
                    const double d = (gj[i] - g0[i]) / h;
                    // Column-major I - J.
                    a[j * order + i] = (i == j ? 1.0 : 0.0) - d;
                }
            }
            for (std::size_t i = 0; i < order; ++i)
                step[i] = g0[i] - x[i];
            bool parity = true;
            singular = LuDecomposeOrder(a.data(), n, w.permutation.data(), 0.0, parity,
                                        LuRules::MatrixLanguage) != LuOutcome::Done ||
                       !LuBackSubstituteOrder(a.data(), n, w.permutation.data(), step.data());
            if (singular) {
                set_x(x);
                converged = false;
                if (failing < 0) failing = feedback.front();
                break;
            }
            next.assign(x.begin(), x.end());
            for (std::size_t i = 0; i < order; ++i)
                next[i] += step[i];
            // The other variables of the block from the new x; x itself stays.
            set_x(next);
            w.plan_followed = true;
            if (!NewtonSweep(b, t, true)) return;
            take_g(g0);
            have_g0 = true;
            set_x(next);
            if (iteration >= s_.floor) {
                for (std::int32_t e = b.first; e < b.first + b.count && converged; ++e) {
                    if (InForce(e) == nullptr || PastEnd(e, t)) continue;
                    if (!Converged(e, before[static_cast<std::size_t>(e - b.first)], Current(e))) {
                        converged = false;
                        if (failing < 0) failing = e;
                    }
                }
            }
            MonitorLines(b, t, iteration);
        } while ((!converged || iteration < s_.floor) && iteration <= s_.limit && Good());
        const bool passed =
            singular || (iteration > s_.limit && (!converged || iteration < s_.floor));
        EndBlock(b, t, iteration, passed, failing);
    }

    // Add-factors that reproduce the values of exogenized variables: the value less its
    // first equation's, computed without add-factor.
    void FeedbackAddfactorsAt(std::int32_t t) {
        if (!store_.has_addfactors()) return;
        for (std::int32_t e = 0; e < static_cast<std::int32_t>(m_.entries.size()); ++e) {
            const model_entry_type& entry = m_.entries[static_cast<std::size_t>(e)];
            if (entry.equation != 0 || entry.equations.empty() ||
                !p_.has_addfactor[static_cast<std::size_t>(e)])
                continue;
            const auto number = entry.equations.front();
            const model_equation_type& eq = m_.equations[static_cast<std::size_t>(number - 1)];
            bool normalizing = false;
            const double fitted = EquationValue(e, eq, t, false, normalizing);
            const double actual = Current(e);
            const std::int32_t s = p_.entry_symbol[static_cast<std::size_t>(e)];
            store_.addfactor(s, t) = Missing(fitted) || Missing(actual) ? NA : actual - fitted;
        }
    }
    void FeedbackAddfactors() {
        for (std::int32_t t = p_.first; t <= p_.last && Good(); ++t) {
            Load(t);
            FeedbackAddfactorsAt(t);
        }
    }

    solver_problem& p_;
    compiled_model_type& m_;
    model_value_store& store_;
    const solver_settings& s_;
    solver_notices& notices_;
    double relative_ = 1e-4;
    double weak_relative_ = 1e-2;
    std::vector<double> current_;
    // What the loops ask of each entry, laid out flat: its equation in force (unless switched
    // off for the period), its variable's number, the last period it is solved at (the range
    // end less the variable's shortest lag) and whether its variable closes a loop.
    struct entry_plan {
        const model_equation_type* equation = nullptr;
        std::int32_t symbol = 0;
        std::int32_t last = 0;
        bool feedback = false;
        // The forms that alone give its equation's value (SetShortForm), or none.
        const flat_linear_form* short_linear = nullptr;
        const flat_expression* short_code = nullptr;
    };
    std::vector<entry_plan> plans_;
    std::vector<equation_forms> forms_;  // by equation
    std::vector<std::uint8_t> off_;      // switched off for the period (actual values kept)
    bool any_off_ = false;
    std::vector<block_range> blocks_;
    // The feedback variables of the block being solved, and their start values.
    std::vector<std::int32_t> feedback_;
    std::vector<std::pair<std::int32_t, double>> start_values_;
    // The Newton step's work vectors, kept from block to block.
    struct newton_work {
        std::vector<double> x, g0, gj, a, before, step, next;
        std::vector<std::uint8_t> permutation;
        // By place in the block: the values of the last sweep from x.
        std::vector<double> swept;
        // The block's column plan, and whether the sweeps from this x may follow it.
        const column_plan* plan = nullptr;
        bool plan_followed = false;
    } newton_;
    // By block number, made when first used; and one made for a period.
    std::vector<column_plan> column_plans_;
    column_plan period_plan_;
    // MakeColumnPlan's work: the entries each entry reads (reads from first[q] to
    // first[q + 1]), whether each is evaluated, whether its slot has changed.
    struct plan_work {
        std::vector<std::int32_t> first, reads;
        std::vector<std::uint8_t> evaluated, changed;
    } plan_work_;
    solver_outcome outcome_;
    // The goal search: the slope carries over from period to period.
    bool goal_started_ = false;
    bool first_try_ = true;
    double slope_ = -1.0;
    double previous_lever_ = 0.0;
    double previous_result_ = 0.0;
};

}  // namespace

void FillGeneratedValues(solver_problem& problem, model_value_store& store, std::int32_t from,
                         std::int32_t to) {
    const solver_settings settings;
    struct silent final : solver_notices {
        void Iterations(std::int32_t, std::int32_t, std::int32_t, bool) override {}
        void Monitor(std::int32_t, std::int32_t, std::int32_t, double) override {}
        void ActualUsed(std::int32_t, std::int32_t, bool) override {}
    } notices;
    period_solver solver(problem, store, settings, notices, true);
    solver.FillGenerated(from, to);
}

solver_outcome SolveModel(solver_problem& problem, model_value_store& store,
                          const solver_settings& settings, solver_notices& notices) {
    period_solver solver(problem, store, settings, notices);
    return solver.Run();
}

}  // namespace quorin
