// The model solver: the period loop over a compiled model whose values are laid out in a
// value store, recursive blocks by one evaluation of each equation, simultaneous blocks by
// damped Gauss-Seidel or by Newton steps on their feedback variables, actual values where
// asked, add-factors. It takes its settings as arguments, tells what it does through a
// solver_notices and returns its outcome; it never prints and never reads a bank or a file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kernel/engine_base.h"
#include "kernel/engine_types.h"
#include "kernel/expressions.h"
#include "model/compiled_model.h"

namespace quorin {

// Convergence test of an entry.
enum ConvergenceMode : std::uint8_t {
    ConvergeCombined = 0,
    ConvergeNone = 1,
    ConvergeRelative = 2,
    ConvergeAbsolute = 3,
    ConvergeWeakRelative = 4,
    ConvergeWeakAbsolute = 5,
};

enum class SolveType : std::uint8_t { Dynamic, Forecast, Static };

enum class GoalEcho : std::uint8_t { None, Some, All };

// Goal seeking: in each period the blocks are solved again while a secant search moves the
// lever until the target's solution meets the period's goal (a goal of 0 is not sought).
struct goal_search {
    std::int32_t target = -1;      // entry of the target variable
    std::int32_t lever = -1;       // symbol of the lever
    bool lever_addfactor = false;  // the lever is the symbol's add-factor
    std::vector<double> goals;     // over the solution range, first period first
    bool relative = false;         // distance result / goal - 1 instead of result - goal
    double tolerance = 0.1;
    double slope = -1.0;  // the first slope of the lever against the target
    std::int32_t max_tries = 10;
    GoalEcho echo = GoalEcho::Some;
};

enum class GoalVerdict : std::uint8_t { Step, Success, Maxtries };

// One try of a period's search: the lever is the new value under Step.
struct goal_try {
    std::int32_t period = 0;
    std::int32_t tries = 0;
    double goal = 0.0;
    double result = 0.0;
    double lever = 0.0;
    double distance = 0.0;  // NA when it cannot be measured
    GoalVerdict verdict = GoalVerdict::Step;
};

struct solver_settings {
    SolveType type = SolveType::Dynamic;
    bool newton = false;
    double omega = 0.2;
    std::int32_t limit = 25;
    std::int32_t floor = 2;
    bool continue_after = false;  // CONTINUE: go on past a block that did not converge
    std::int32_t accuracy = 4;
    std::int32_t weak_accuracy = 2;
    double absolute = 0.1;
    double weak_absolute = 0.5;
    bool adjust = false;    // add-factors added to the equations' values
    bool feedback = false;  // add-factors computed for exogenized variables
    bool use_actuals = false;
    bool chat = true;  // the iteration line of every simultaneous block
    bool compact = false;
    const goal_search* goal = nullptr;  // goal seeking when set
};

// The values of every model symbol over base..last, and of the add-factors. Each symbol's
// periods lie together, the newest first, so that the evaluator reads a lag d of symbol s at
// period t at past[s * span + 1 + d - 1] with past aimed at last - t.
class model_value_store {
  public:
    void Reset(std::int32_t symbols, std::int32_t base, std::int32_t last, bool addfactors);
    std::int32_t symbols() const { return symbols_; }
    std::int32_t base() const { return base_; }
    std::int32_t last() const { return last_; }
    std::int32_t span() const { return last_ - base_ + 1; }
    bool holds(std::int32_t t) const { return t >= base_ && t <= last_; }
    bool has_addfactors() const { return !addfactors_.empty(); }

    double& at(std::int32_t s, std::int32_t t) { return values_[Index(s, t)]; }
    double at(std::int32_t s, std::int32_t t) const { return values_[Index(s, t)]; }
    double& addfactor(std::int32_t s, std::int32_t t) { return addfactors_[Index(s, t)]; }
    double addfactor(std::int32_t s, std::int32_t t) const { return addfactors_[Index(s, t)]; }
    // NA outside the periods held.
    double value_or_na(std::int32_t s, std::int32_t t) const;
    const double* newest() const { return values_.data(); }

  private:
    std::size_t Index(std::int32_t s, std::int32_t t) const {
        return static_cast<std::size_t>(s) * static_cast<std::size_t>(span()) +
               static_cast<std::size_t>(last_ - t);
    }
    std::int32_t symbols_ = 0;
    std::int32_t base_ = 0;
    std::int32_t last_ = -1;
    std::vector<double> values_;
    std::vector<double> addfactors_;
};

// The model prepared for one solution: its symbols numbered (symbol[k]->current_index is k
// while the problem lives; the compiler's numbers come back after), what each entry needs.
class solver_problem {
  public:
    explicit solver_problem(compiled_model_type& model);
    ~solver_problem();
    solver_problem(const solver_problem&) = delete;
    solver_problem& operator=(const solver_problem&) = delete;

    compiled_model_type& model;
    std::vector<model_symbol_type*> symbols;  // by number
    std::vector<std::int32_t> entry_symbol;   // by entry: its variable's number
    std::vector<std::int32_t> symbol_entry;   // by symbol: its entry, -1 for none
    std::vector<std::uint8_t> modes;          // by entry
    std::vector<bool> monitored;              // by entry
    std::vector<bool> in_solution;            // by entry: read from the solution version
    std::vector<bool> has_addfactor;          // by entry
    std::int32_t first = 0;                   // the solution range
    std::int32_t last = -1;
    std::int32_t periods_per_year = 1;

    // The longest lag any value is read at, linear forms' autoregressive terms included.
    std::int32_t LongestLag() const;
    std::int32_t SymbolOf(const model_symbol_type* symbol) const {
        return symbol != nullptr ? symbol->current_index : -1;
    }

  private:
    std::vector<std::pair<std::int32_t, std::int32_t>> kept_;  // current and past indices
};

// What the solver tells while it runs; the command prints it.
class solver_notices {
  public:
    virtual ~solver_notices() = default;
    // The sweeps of a simultaneous block at a period; limit when it passed LIMIT.
    virtual void Iterations(std::int32_t iterations, std::int32_t block, std::int32_t period,
                            bool limit) = 0;
    // A monitored variable's value after a sweep (NA for missing).
    virtual void Monitor(std::int32_t period, std::int32_t iteration, std::int32_t entry,
                         double value) = 0;
    // An entry keeps its actual value at the period (first: the first of the period).
    virtual void ActualUsed(std::int32_t period, std::int32_t entry, bool first) = 0;
    // A try of goal seeking worth showing.
    virtual void GoalTry(const goal_try& /*line*/) {}
    // The first step of the SOLVE's search: the user may take another lever value.
    virtual void GoalFirstStep(double& /*lever*/) {}
};

struct solver_outcome {
    Key8 key = BlankKey8;         // blank: solved
    std::int32_t entry = -1;      // the entry the failure names
    std::int32_t period = 0;      // where it failed
    bool normalizing = false;     // the normalizing step failed (MODLMISS)
    double initial = 0.0;         // a feedback variable's value before the failing block
    bool feedback_entry = false;  // the failing entry is a feedback variable
    // Counts for the benchmark and the tests.
    std::int64_t sweeps = 0;
    std::int64_t evaluations = 0;
    std::int64_t blocks_solved = 0;
    std::int64_t goal_tries = 0;
    // Periods whose goal the search did not meet before its tries ran out; they keep the last
    // try's solution.
    std::int32_t goals_missed = 0;
    std::int32_t first_goal_missed = 0;
    bool ok() const { return key == BlankKey8; }  // asked at every step: one comparison
};

// Sets the equation in force of every entry: a generated variable its first equation, any
// other its only active equation (none: exogenous). Returns the entries explained by more than
// one active equation with their counts.
std::vector<std::pair<std::int32_t, std::int32_t>> CheckActiveEquations(compiled_model_type& model);

// Whether an entry's variable closes a loop (and has an equation in force).
bool IsFeedbackEntry(const compiled_model_type& model, std::int32_t entry);

// The value of an entry's equation in force at period t, with the store's values (t's in
// current). NA when it cannot be computed; normalizing tells which step failed. With add
// the add-factor of t is added when there is one.
double EvaluateModelEquation(const solver_problem& problem, const model_value_store& store,
                             std::span<const double> current, std::int32_t entry,
                             const model_equation_type& equation, std::int32_t t, bool add,
                             bool& normalizing);

// The values of the generated variables over from..to, each period in entry order from the
// values there: where their inputs have no data they stay missing.
void FillGeneratedValues(solver_problem& problem, model_value_store& store, std::int32_t from,
                         std::int32_t to);

// Runs the period loop over problem.first..problem.last (backwards under STATIC). The store
// holds the start data and comes back with the solution; on failure the periods solved stay
// in it, and the caller stores nothing.
solver_outcome SolveModel(solver_problem& problem, model_value_store& store,
                          const solver_settings& settings, solver_notices& notices);

}  // namespace quorin
