// The solver on hand-built linear models: C = 0.6 Y + 10, Y = C + I + G (Y closes the loop),
// whose solution is Y = (10 + I + G) / 0.4, and small recursive models for the linear form's
// missing values, seasons, autoregressive terms and add-factors.
#include "model/model_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "estim/linear_algebra.h"
#include "kernel/command_state.h"
#include "kernel/expressions.h"
#include "kernel/function_table.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/missing_values.h"
#include "model/model_code_test_util.h"

namespace quorin {
namespace {

struct notice_record final : solver_notices {
    struct line {
        std::int32_t iterations, block, period;
        bool limit;
    };
    std::vector<line> lines;
    std::vector<std::pair<std::int32_t, double>> monitor;  // iteration, value
    std::vector<std::pair<std::int32_t, std::int32_t>> actual;
    void Iterations(std::int32_t i, std::int32_t b, std::int32_t t, bool limit) override {
        lines.push_back({i, b, t, limit});
    }
    void Monitor(std::int32_t, std::int32_t iteration, std::int32_t, double value) override {
        monitor.emplace_back(iteration, value);
    }
    void ActualUsed(std::int32_t t, std::int32_t entry, bool) override {
        actual.emplace_back(t, entry);
    }
    std::vector<goal_try> goal_lines;
    void GoalTry(const goal_try& line) override { goal_lines.push_back(line); }
};

// A model built by hand: symbols by name, linear equations, entries in the order added.
class hand_model {
  public:
    model_symbol_type* Symbol(const std::string& name) {
        for (model_symbol_type& s : symbols_)
            if (std::string(reinterpret_cast<const char*>(s.key.data()), name.size()) == name &&
                s.key[name.size()] == ' ')
                return &s;
        model_symbol_type& s = symbols_.emplace_back();
        s.key.fill(' ');
        std::copy(name.begin(), name.end(), s.key.begin());
        s.lag_low = 0;
        s.lag_high = 0;
        if (!order_.empty()) order_.back()->next = &s;
        order_.push_back(&s);
        m.symbols = order_.front();
        return &s;
    }
    // An equation explaining name: terms of (variable, lag, coefficient), then the constant.
    std::int32_t Equation(const std::string& name,
                          std::vector<std::tuple<std::string, int, double>> terms,
                          std::optional<double> constant = std::nullopt) {
        model_equation_type eq;
        eq.linear = true;
        eq.number = static_cast<std::int32_t>(m.equations.size()) + 1;
        eq.explained = Symbol(name);
        for (const auto& [v, lag, c] : terms) {
            model_symbol_type* s = Symbol(v);
            eq.terms.push_back({static_cast<std::uint8_t>(lag), s, c});
            if (lag < OwnResidualLag)
                s->lag_high = std::max<std::int16_t>(s->lag_high, static_cast<std::int16_t>(lag));
        }
        if (constant) {
            eq.constant = true;
            eq.extra.push_back(*constant);
        }
        m.equations.push_back(eq);
        return eq.number;
    }
    void Entry(const std::string& name, std::vector<std::int32_t> equations,
               bool feedback = false) {
        model_entry_type e;
        e.variable = Symbol(name);
        e.equations = std::move(equations);
        e.number = e.equations.empty() ? 0 : e.equations.front();
        m.entries.push_back(e);
        e.variable->current_index = static_cast<std::int32_t>(m.entries.size());
        if (feedback) e.variable->kind |= SymbolFeedback;
    }
    void Blocks(std::vector<std::pair<int, bool>> blocks) {
        m.blocks.assign(1, model_block_type{0, true});
        for (const auto& [count, simultaneous] : blocks)
            m.blocks.push_back({count, simultaneous});
    }
    void Clear() {
        m = compiled_model_type{};
        symbols_.clear();
        order_.clear();
    }
    compiled_model_type m;

  private:
    std::deque<model_symbol_type> symbols_;
    std::vector<model_symbol_type*> order_;
};

// C = 0.6 Y + 10; Y = C + I + G, data over 2000..2003 (G 10.., I 5..).
class SolverOnSmallModel : public ::testing::Test {
  protected:
    void SetUp() override {
        CommandStatus = 1;
        BreakFlag.store(0);
        const std::int32_t ce = h.Equation("C", {{"Y", 0, 0.6}}, 10.0);
        const std::int32_t ye = h.Equation("Y", {{"C", 0, 1.0}, {"I", 0, 1.0}, {"G", 0, 1.0}});
        h.Entry("C", {ce});
        h.Entry("Y", {ye}, true);
        h.Blocks({{2, true}});
    }
    // Runs over first..last with the data in place; Y starts from 60 everywhere.
    solver_outcome Solve(const solver_settings& s, std::int32_t first = 100,
                         std::int32_t last = 103) {
        CheckActiveEquations(h.m);
        // The symbols' numbers come back when a problem goes: the old one first.
        problem.reset();
        problem = std::make_unique<solver_problem>(h.m);
        problem->first = first;
        problem->last = last;
        store.Reset(static_cast<std::int32_t>(problem->symbols.size()), first - 1, last,
                    s.adjust || s.feedback);
        for (std::int32_t t = first - 1; t <= last; ++t) {
            store.at(Of("G"), t) = 10.0 + (t - 100);
            store.at(Of("I"), t) = 5.0;
            store.at(Of("Y"), t) = 60.0;
            store.at(Of("C"), t) = 45.0;
        }
        for (const auto& [name, t, v] : edits)
            store.at(Of(name), t) = v;
        for (const auto& [name, t, v] : addfactors)
            store.addfactor(Of(name), t) = v;
        return SolveModel(*problem, store, s, notices);
    }
    std::int32_t Of(const std::string& name) { return problem->SymbolOf(h.Symbol(name)); }
    double Y(std::int32_t t) { return store.at(Of("Y"), t); }
    static solver_settings Tight() {
        solver_settings s;
        s.accuracy = 8;
        s.absolute = 0.0;
        s.limit = 500;
        return s;
    }

    hand_model h;
    std::unique_ptr<solver_problem> problem;
    model_value_store store;
    notice_record notices;
    std::vector<std::tuple<std::string, std::int32_t, double>> edits;
    std::vector<std::tuple<std::string, std::int32_t, double>> addfactors;
};

TEST_F(SolverOnSmallModel, DampedSeidelMeetsTheExactSolution) {
    const solver_outcome out = Solve(Tight());
    ASSERT_TRUE(out.ok());
    for (std::int32_t t = 100; t <= 103; ++t)
        EXPECT_NEAR(Y(t), (10.0 + 5.0 + 10.0 + (t - 100)) / 0.4, 1e-5) << t;
    ASSERT_EQ(notices.lines.size(), 4u);
    EXPECT_EQ(notices.lines.front().period, 100);
    EXPECT_FALSE(notices.lines.front().limit);
    EXPECT_EQ(out.blocks_solved, 4);
}

// The solver evaluates code that only adds, subtracts, multiplies, divides and negates
// symbols and constants without the evaluator, and must reach the evaluator's values: Y as
// code, (C + I) + G, gives the linear form's solution to the last bit; a missing operand fails
// where the linear form fails; a division by zero is left to the evaluator, which fails it too.
TEST_F(SolverOnSmallModel, AnIdentityAsCodeSolvesAsItsLinearForm) {
    ASSERT_TRUE(Solve(Tight()).ok());
    std::vector<double> linear;
    for (std::int32_t t = 100; t <= 103; ++t)
        linear.push_back(Y(t));
    InitMemoryPools();
    InitExpressions();
    model_equation_type& y = h.m.equations[1];
    const auto symbol = [&](const char* name) {
        return model_code_node_spec{ExprSymbol, 0, 0, -1, h.Symbol(name)};
    };
    const model_code_node_spec add{ExprAdd};
    y.linear = false;
    y.terms.clear();
    y.code = BuildModelCode({symbol("C"), symbol("I"), add, symbol("G"), add, {ExprEnd}});
    ASSERT_TRUE(Solve(Tight()).ok());
    for (std::int32_t t = 100; t <= 103; ++t)
        EXPECT_EQ(Y(t), linear[static_cast<std::size_t>(t - 100)]) << t;

    edits = {{"G", 101, NA}};
    solver_outcome out = Solve(Tight());
    EXPECT_EQ(out.key, MakeKey8("MODLMISS"));
    EXPECT_EQ(out.period, 101);
    EXPECT_EQ(out.entry, 1);
    EXPECT_EQ(CommandStatus, 1);

    // Y = C / I with I 0 at 102: C / I + G, the quotient's fault the evaluator's.
    edits = {{"I", 102, 0.0}};
    y.code = BuildModelCode({symbol("C"), symbol("I"), {ExprDivide}, symbol("G"), add, {ExprEnd}});
    out = Solve(Tight());
    EXPECT_EQ(out.key, MakeKey8("MODLMISS"));
    EXPECT_EQ(out.period, 102);
    EXPECT_EQ(out.entry, 1);
    EXPECT_EQ(CommandStatus, 1);
}

// The sweeps each setting asks for, and how the block ends.
TEST_F(SolverOnSmallModel, FloorLimitAndContinue) {
    struct row {
        const char* what;
        std::int32_t floor, limit;
        double absolute;
        bool continue_after;
        std::int32_t sweeps;  // of the first period
        bool limit_line;
        const char* key;
    } rows[] = {
        {"a loose test still sweeps FLOOR times", 5, 25, 1000.0, false, 5, false, ""},
        {"the floor of two", 2, 25, 1000.0, false, 2, false, ""},
        {"LIMIT 0 passes at the first sweep", 2, 0, 0.1, false, 1, true, "MAXITER"},
        {"LIMIT 3 without convergence", 2, 3, 0.0, false, 4, true, "MAXITER"},
        {"CONTINUE goes on past the limit", 2, 3, 0.0, true, 4, true, ""},
    };
    for (const row& r : rows) {
        problem.reset();
        h.Clear();
        SetUp();
        notices = {};
        solver_settings s = Tight();
        s.floor = r.floor;
        s.limit = r.limit;
        s.absolute = r.absolute;
        s.continue_after = r.continue_after;
        const solver_outcome out = Solve(s);
        EXPECT_EQ(std::string(out.key.data(), 8), std::string(MakeKey8(r.key).data(), 8)) << r.what;
        ASSERT_FALSE(notices.lines.empty()) << r.what;
        EXPECT_EQ(notices.lines.front().iterations, r.sweeps) << r.what;
        EXPECT_EQ(notices.lines.front().limit, r.limit_line) << r.what;
        if (!out.ok()) {
            EXPECT_EQ(out.period, 100) << r.what;
            EXPECT_EQ(notices.lines.size(), 1u) << r.what;
        } else if (r.continue_after) {
            EXPECT_EQ(notices.lines.size(), 4u) << r.what;
        }
    }
}

// A value that no longer moves has converged under every test, zero included: with ABSOLUTE 0
// the relative test alone would hold 0 against 0 and never pass.
TEST_F(SolverOnSmallModel, AnUnchangedZeroConvergesWithoutAnAbsoluteTest) {
    h.Clear();
    const std::int32_t ce = h.Equation("C", {{"Y", 0, 0.6}}, 10.0);
    const std::int32_t ze = h.Equation("Z", {{"Y", 0, 0.0}}, 0.0);
    const std::int32_t ye =
        h.Equation("Y", {{"C", 0, 1.0}, {"I", 0, 1.0}, {"G", 0, 1.0}, {"Z", 0, 1.0}});
    h.Entry("C", {ce});
    h.Entry("Z", {ze});
    h.Entry("Y", {ye}, true);
    h.Blocks({{3, true}});
    edits = {{"Z", 99, 0.0}, {"Z", 100, 0.0}, {"Z", 101, 0.0}, {"Z", 102, 0.0}, {"Z", 103, 0.0}};
    const solver_outcome out = Solve(Tight());
    ASSERT_TRUE(out.ok());
    ASSERT_FALSE(notices.lines.empty());
    EXPECT_FALSE(notices.lines.front().limit);
    EXPECT_LT(notices.lines.front().iterations, 500);
    EXPECT_NEAR(Y(100), 25.0 / 0.4, 1e-5);
}

TEST_F(SolverOnSmallModel, QuietBlocksTellOnlyAPassedLimit) {
    solver_settings s = Tight();
    s.chat = false;
    ASSERT_TRUE(Solve(s).ok());
    EXPECT_TRUE(notices.lines.empty());
    s.limit = 1;
    s.continue_after = true;
    ASSERT_TRUE(Solve(s).ok());
    EXPECT_EQ(notices.lines.size(), 4u);
}

TEST_F(SolverOnSmallModel, StaticRunsFromTheLastPeriodBack) {
    solver_settings s = Tight();
    s.type = SolveType::Static;
    ASSERT_TRUE(Solve(s).ok());
    ASSERT_EQ(notices.lines.size(), 4u);
    EXPECT_EQ(notices.lines[0].period, 103);
    EXPECT_EQ(notices.lines[3].period, 100);
}

TEST_F(SolverOnSmallModel, NewtonSolvesALinearBlockInItsFloor) {
    solver_settings s = Tight();
    s.newton = true;
    const solver_outcome out = Solve(s);
    ASSERT_TRUE(out.ok());
    EXPECT_NEAR(Y(100), 25.0 / 0.4, 1e-9);
    EXPECT_EQ(notices.lines.front().iterations, 2);
}

TEST_F(SolverOnSmallModel, MissingValuesFailTheEquation) {
    // A missing exogenous value: the sum is never taken with the missing value as a number.
    edits = {{"G", 101, NA}};
    solver_outcome out = Solve(Tight());
    EXPECT_EQ(out.key, MakeKey8("MODLMISS"));
    EXPECT_EQ(out.period, 101);
    EXPECT_EQ(out.entry, 1);
    EXPECT_TRUE(out.feedback_entry);
    // A missing coefficient likewise: 0.1 x 1.0E+15 must not pass as a number.
    edits.clear();
    h.m.equations[0].terms[0].coefficient = NA;
    out = Solve(Tight());
    EXPECT_EQ(out.key, MakeKey8("MODLMISS"));
    EXPECT_EQ(out.entry, 0);
    EXPECT_EQ(out.period, 100);
}

TEST_F(SolverOnSmallModel, FeedbackStartsFromThePeriodBeforeWhenMissing) {
    edits = {{"Y", 101, NA}};
    solver_settings s = Tight();
    ASSERT_TRUE(Solve(s).ok());
    EXPECT_NEAR(Y(101), 26.0 / 0.4, 1e-5);
}

TEST_F(SolverOnSmallModel, MonitoredVariableAfterEachSweep) {
    solver_settings s;
    CheckActiveEquations(h.m);
    const solver_outcome out = [&] {
        // The monitor flag is set on the problem, which Solve builds: solve once to build it.
        return Solve(s, 100, 100);
    }();
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(notices.monitor.empty());
    problem->monitored[1] = true;
    for (std::int32_t t = 99; t <= 100; ++t)
        store.at(Of("Y"), t) = 60.0;
    notices = {};
    ASSERT_TRUE(SolveModel(*problem, store, s, notices).ok());
    ASSERT_EQ(static_cast<std::int32_t>(notices.monitor.size()), notices.lines.front().iterations);
    EXPECT_EQ(notices.monitor.front().first, 1);
    // The first sweep from 60: C = 46, Y damped 0.2 x 60 + 0.8 x (46 + 5 + 10).
    EXPECT_NEAR(notices.monitor.front().second, 0.2 * 60.0 + 0.8 * 61.0, 1e-12);
}

TEST_F(SolverOnSmallModel, AMissingOldValueIsNotDamped) {
    // Y is computed before anything reads it, so a missing start value does no harm: the
    // first sweep takes Y as computed, later sweeps damp it.
    h.Clear();
    const std::int32_t ye = h.Equation("Y", {{"C", 0, 1.0}, {"I", 0, 1.0}, {"G", 0, 1.0}});
    const std::int32_t ce = h.Equation("C", {{"Y", 0, 0.6}}, 10.0);
    h.Entry("Y", {ye}, true);
    h.Entry("C", {ce});
    h.Blocks({{2, true}});
    edits = {{"Y", 99, NA}, {"Y", 100, NA}};
    ASSERT_TRUE(Solve(Tight(), 100, 100).ok());
    problem->monitored[0] = true;
    for (std::int32_t t = 99; t <= 100; ++t)
        store.at(Of("Y"), t) = NA;
    store.at(Of("C"), 100) = 45.0;
    notices = {};
    ASSERT_TRUE(SolveModel(*problem, store, Tight(), notices).ok());
    ASSERT_GE(notices.monitor.size(), 2u);
    // Y = 45 + 5 + 10 undamped; then C = 0.6 x 60 + 10 and Y damped 0.2 x 60 + 0.8 x 61.
    EXPECT_NEAR(notices.monitor[0].second, 60.0, 1e-12);
    EXPECT_NEAR(notices.monitor[1].second, 0.2 * 60.0 + 0.8 * 61.0, 1e-12);
    EXPECT_NEAR(Y(100), 25.0 / 0.4, 1e-5);
}

TEST_F(SolverOnSmallModel, CompactStartOfAnUnlaggedVariableIsItsOwnValue) {
    // FORECAST starts Y from the period before; compact mode keeps no earlier value of a
    // variable that is never lagged, so at the first period Y starts from its own 60.
    for (const bool compact : {false, true}) {
        solver_settings s;
        s.type = SolveType::Forecast;
        s.compact = compact;
        edits = {{"Y", 99, 0.0}};
        ASSERT_TRUE(Solve(s, 100, 100).ok());
        problem->monitored[1] = true;
        store.at(Of("Y"), 100) = 60.0;
        notices = {};
        ASSERT_TRUE(SolveModel(*problem, store, s, notices).ok());
        ASSERT_FALSE(notices.monitor.empty());
        // The first sweep: C = 0.6 start + 10, Y damped 0.2 start + 0.8 (C + 15).
        const double start = compact ? 60.0 : 0.0;
        EXPECT_NEAR(notices.monitor.front().second, 0.2 * start + 0.8 * (0.6 * start + 10.0 + 15.0),
                    1e-12)
            << compact;
    }
}

// Goal seeking for Y through G (or C's add-factor): Y moves by 2.5 for each unit of the
// lever, so that from G_MUL -1 the secant finds the slope 0.4 at the second try. Unsought
// Y is 62.5, 65, 67.5, 70.
TEST_F(SolverOnSmallModel, GoalSeekingMovesTheLeverUntilTheTargetMeetsTheGoal) {
    struct row {
        const char* what;
        std::vector<double> goals;
        bool addfactor;
        bool relative;
        double tolerance;
        std::int32_t max_tries;
        GoalEcho echo;
        std::vector<double> y;          // solved Y
        std::int64_t tries;             // over the four periods
        std::vector<GoalVerdict> ends;  // the lines shown, in order
    };
    using V = GoalVerdict;
    const std::vector<row> rows = {
        {"goals met, the goal 0 not sought",
         {80, 0, 90, 100},
         false,
         false,
         0.1,
         10,
         GoalEcho::Some,
         {80, 65, 90, 100},
         8,
         {V::Step, V::Success, V::Success, V::Success}},
        {"every try shown",
         {80, 0, 90, 100},
         false,
         false,
         0.1,
         10,
         GoalEcho::All,
         {80, 65, 90, 100},
         8,
         {V::Step, V::Step, V::Success, V::Step, V::Success, V::Step, V::Success}},
        {"only the first try shown",
         {80, 0, 90, 100},
         false,
         false,
         0.1,
         10,
         GoalEcho::None,
         {80, 65, 90, 100},
         8,
         {V::Step}},
        {"a first try that succeeds shows nothing under G_NONE",
         {62.5, 0, 0, 0},
         false,
         false,
         0.1,
         10,
         GoalEcho::None,
         {62.5, 65, 67.5, 70},
         4,
         {}},
        {"G_MAX 0 ends at once",
         {80, 0, 90, 100},
         false,
         false,
         0.1,
         0,
         GoalEcho::Some,
         {62.5, 65, 67.5, 70},
         4,
         {V::Maxtries, V::Maxtries, V::Maxtries}},
        {"G_MAX 1 likewise",
         {80, 0, 90, 100},
         false,
         false,
         0.1,
         1,
         GoalEcho::Some,
         {62.5, 65, 67.5, 70},
         4,
         {V::Maxtries, V::Maxtries, V::Maxtries}},
        {"G_MAX 2 leaves the second try's solution",
         {80, 0, 0, 0},
         false,
         false,
         0.1,
         2,
         GoalEcho::Some,
         {18.75, 65, 67.5, 70},
         5,
         {V::Step, V::Maxtries}},
        {"a tiny relative goal cannot be measured",
         {80, 0.000001, 90, 100},
         false,
         true,
         0.001,
         3,
         GoalEcho::Some,
         {80, 0.000001, 90, 100},
         10,
         {V::Step, V::Success, V::Maxtries, V::Success, V::Success}},
        {"C's add-factor as the lever",
         {80, 0, 90, 100},
         true,
         false,
         0.1,
         10,
         GoalEcho::Some,
         {80, 65, 90, 100},
         8,
         {V::Step, V::Success, V::Success, V::Success}},
    };
    for (const row& r : rows) {
        notices = {};
        solver_settings s = Tight();
        s.adjust = r.addfactor;
        goal_search g;
        g.goals = r.goals;
        g.relative = r.relative;
        g.tolerance = r.tolerance;
        g.max_tries = r.max_tries;
        g.echo = r.echo;
        s.goal = &g;
        addfactors.clear();
        if (r.addfactor)
            for (std::int32_t t = 100; t <= 103; ++t)
                addfactors.emplace_back("C", t, 0.0);
        // The problem numbers the symbols: build it once, then aim the search.
        solver_settings plain = s;
        plain.goal = nullptr;
        ASSERT_TRUE(Solve(plain).ok());
        g.target = 1;
        g.lever = Of(r.addfactor ? "C" : "G");
        g.lever_addfactor = r.addfactor;
        notices = {};
        const solver_outcome out = Solve(s);
        ASSERT_TRUE(out.ok()) << r.what;
        for (std::int32_t t = 100; t <= 103; ++t)
            EXPECT_NEAR(Y(t), r.y[static_cast<std::size_t>(t - 100)], 1e-4) << r.what << " " << t;
        EXPECT_EQ(out.goal_tries, r.tries) << r.what;
        std::vector<V> ends;
        for (const goal_try& line : notices.goal_lines)
            ends.push_back(line.verdict);
        EXPECT_EQ(ends, r.ends) << r.what;
        if (!notices.goal_lines.empty() && r.max_tries > 1) {
            // The first step goes the way G_MUL says: 10 - 17.5.
            const goal_try& first = notices.goal_lines.front();
            EXPECT_EQ(first.tries, 1) << r.what;
            EXPECT_NEAR(first.result, 62.5, 1e-4) << r.what;
            if (first.verdict == V::Step) {
                EXPECT_NEAR(first.lever, (r.addfactor ? 0.0 : 10.0) - 17.5, 1e-4) << r.what;
            }
        }
        if (r.relative) {
            const auto nc = std::find_if(notices.goal_lines.begin(), notices.goal_lines.end(),
                                         [](const goal_try& l) { return l.period == 101; });
            ASSERT_NE(nc, notices.goal_lines.end()) << r.what;
            EXPECT_GE(std::abs(nc->distance), NA) << r.what;
            EXPECT_EQ(nc->tries, 3) << r.what;
        }
    }
    // The lever keeps the values that met the goals: G 17 in 2000, 11 where none was sought.
    EXPECT_NEAR(store.addfactor(Of("C"), 100), 7.0, 1e-4);
    EXPECT_NEAR(store.addfactor(Of("C"), 101), 0.0, 1e-12);
}

TEST_F(SolverOnSmallModel, AddFactorsAddWhereTheyAreNotMissing) {
    solver_settings s = Tight();
    s.adjust = true;
    addfactors = {{"C", 100, 4.0}, {"C", 101, NA}};
    ASSERT_TRUE(Solve(s).ok());
    EXPECT_NEAR(Y(100), (10.0 + 4.0 + 15.0) / 0.4, 1e-5);
    EXPECT_NEAR(Y(101), (10.0 + 16.0) / 0.4, 1e-5);
}

TEST_F(SolverOnSmallModel, ActualsSwitchTheirEquationOffForThePeriod) {
    solver_settings s = Tight();
    s.use_actuals = true;
    CheckActiveEquations(h.m);
    problem.reset();
    problem = std::make_unique<solver_problem>(h.m);
    problem->first = 100;
    problem->last = 101;
    problem->in_solution[1] = true;  // Y
    store.Reset(static_cast<std::int32_t>(problem->symbols.size()), 99, 101, false);
    for (std::int32_t t = 99; t <= 101; ++t) {
        store.at(Of("G"), t) = 10.0;
        store.at(Of("I"), t) = 5.0;
        store.at(Of("C"), t) = 45.0;
    }
    store.at(Of("Y"), 99) = 60.0;
    store.at(Of("Y"), 100) = 100.0;  // actual at 100 only
    ASSERT_TRUE(SolveModel(*problem, store, s, notices).ok());
    ASSERT_EQ(notices.actual.size(), 1u);
    EXPECT_EQ(notices.actual.front().first, 100);
    EXPECT_EQ(Y(100), 100.0);
    EXPECT_NEAR(store.at(Of("C"), 100), 70.0, 1e-12);
    EXPECT_NEAR(Y(101), 25.0 / 0.4, 1e-5);
}

// A ring of n feedback variables V_i = 0.5 V_(i+1) + 1 in one block (all 2 when solved):
// Newton takes as many variables as the decomposition does; beyond that the block ends as
// not converged.
TEST(NewtonOnALargeBlock, BeyondTheDecompositionsOrderTheBlockIsNotConverged) {
    struct row {
        const char* what;
        std::int32_t n;
        bool continue_after;
        const char* key;
        bool limit_line;
        double middle, last;  // values at the period
    } rows[] = {
        {"as many as the decomposition takes: solved", LuOrderLimit, false, "", false, 2.0, 2.0},
        {"one more: MAXITER at the first period", LuOrderLimit + 1, false, "MAXITER", true, 0, 0},
        // One sweep from the start values 0; the last reads the first's new value.
        {"one more under CONTINUE: one sweep kept", LuOrderLimit + 1, true, "", true, 1.0, 1.5},
    };
    for (const row& r : rows) {
        CommandStatus = 1;
        BreakFlag.store(0);
        hand_model h;
        const auto name = [](std::int32_t i) { return "V" + std::to_string(i); };
        for (std::int32_t i = 0; i < r.n; ++i)
            h.Entry(name(i), {h.Equation(name(i), {{name((i + 1) % r.n), 0, 0.5}}, 1.0)}, true);
        h.Blocks({{r.n, true}});
        CheckActiveEquations(h.m);
        solver_problem problem(h.m);
        problem.first = 100;
        problem.last = 101;
        model_value_store store;
        store.Reset(static_cast<std::int32_t>(problem.symbols.size()), 99, 101, false);
        for (std::int32_t s = 0; s < store.symbols(); ++s)
            for (std::int32_t t = 99; t <= 101; ++t)
                store.at(s, t) = 0.0;
        solver_settings s;
        s.newton = true;
        s.accuracy = 8;
        s.absolute = 0.0;
        s.continue_after = r.continue_after;
        notice_record notices;
        const solver_outcome out = SolveModel(problem, store, s, notices);
        EXPECT_EQ(out.key, MakeKey8(r.key)) << r.what;
        ASSERT_FALSE(notices.lines.empty()) << r.what;
        EXPECT_EQ(notices.lines.front().period, 100) << r.what;
        EXPECT_EQ(notices.lines.front().limit, r.limit_line) << r.what;
        if (out.ok()) {
            EXPECT_EQ(notices.lines.size(), 2u) << r.what;
            const std::int32_t middle = problem.SymbolOf(h.Symbol(name(r.n / 2)));
            const std::int32_t last = problem.SymbolOf(h.Symbol(name(r.n - 1)));
            EXPECT_NEAR(store.at(middle, 100), r.middle, 1e-7) << r.what;
            EXPECT_NEAR(store.at(last, 100), r.last, 1e-7) << r.what;
        } else {
            EXPECT_EQ(out.period, 100) << r.what;
            EXPECT_EQ(notices.lines.size(), 1u) << r.what;
        }
    }
}

// Rings of feedback variables V_i = c V_(i+1) + d_i + 0.1 V_i[-1], one block per ring, the
// rings of different orders one after another: each block's Newton steps start afresh, so
// that every ring's values and iteration lines are exactly those of the ring solved alone.
TEST(NewtonOnRings, EachBlockSolvesAsItWouldAlone) {
    struct ring {
        std::string name;
        std::int32_t order;
        double coefficient;
    };
    const std::vector<ring> rings = {{"A", 3, 0.7}, {"B", 1, -0.4}, {"C", 5, 0.9}, {"D", 2, 0.3}};
    struct solved {
        std::vector<double> values;  // every ring variable at 100 and 101, ring by ring
        std::vector<std::int32_t> iterations;
    };
    const auto solve = [](const std::vector<ring>& these) {
        CommandStatus = 1;
        BreakFlag.store(0);
        hand_model h;
        std::vector<std::pair<int, bool>> blocks;
        std::vector<std::string> names;
        for (const ring& r : these) {
            for (std::int32_t i = 0; i < r.order; ++i) {
                const std::string v = r.name + std::to_string(i);
                const std::string next = r.name + std::to_string((i + 1) % r.order);
                h.Entry(v,
                        {h.Equation(v, {{next, 0, r.coefficient}, {v, 1, 0.1}},
                                    1.0 + 0.25 * static_cast<double>(i))},
                        true);
                names.push_back(v);
            }
            blocks.emplace_back(r.order, true);
        }
        h.Blocks(blocks);
        CheckActiveEquations(h.m);
        solver_problem problem(h.m);
        problem.first = 100;
        problem.last = 101;
        model_value_store store;
        store.Reset(static_cast<std::int32_t>(problem.symbols.size()), 99, 101, false);
        // The data of a variable follow from its name, not from its number in the model.
        for (const std::string& v : names)
            for (std::int32_t t = 99; t <= 101; ++t)
                store.at(problem.SymbolOf(h.Symbol(v)), t) =
                    3.0 + 0.5 * static_cast<double>(v[1] - '0') +
                    0.25 * static_cast<double>(v[0] - 'A') + 0.1 * static_cast<double>(t - 99);
        solver_settings s;
        s.newton = true;
        s.accuracy = 10;
        s.absolute = 0.0;
        notice_record notices;
        solved out;
        EXPECT_TRUE(SolveModel(problem, store, s, notices).ok());
        for (const std::string& v : names)
            for (std::int32_t t = 100; t <= 101; ++t)
                out.values.push_back(store.at(problem.SymbolOf(h.Symbol(v)), t));
        for (const notice_record::line& line : notices.lines)
            out.iterations.push_back(line.iterations);
        return out;
    };
    const solved together = solve(rings);
    solved alone;
    for (const ring& r : rings) {
        const solved one = solve({r});
        alone.values.insert(alone.values.end(), one.values.begin(), one.values.end());
        alone.iterations.insert(alone.iterations.end(), one.iterations.begin(),
                                one.iterations.end());
    }
    // Equal to the last bit, not near: the blocks share no state.
    EXPECT_EQ(together.values, alone.values);
    ASSERT_EQ(together.iterations.size(), 2 * rings.size());
    // The iteration lines come period by period; alone they come ring by ring.
    for (std::size_t k = 0; k < rings.size(); ++k) {
        EXPECT_EQ(together.iterations[k], alone.iterations[2 * k]) << rings[k].name;
        EXPECT_EQ(together.iterations[rings.size() + k], alone.iterations[2 * k + 1])
            << rings[k].name;
    }
}

TEST(ModelEquations, OnlyOneActiveEquationMayExplainAVariable) {
    hand_model h;
    const std::int32_t a = h.Equation("X", {{"Z", 0, 1.0}});
    const std::int32_t b = h.Equation("X", {{"Z", 0, 2.0}});
    h.Entry("X", {a, b});
    auto multiple = CheckActiveEquations(h.m);
    ASSERT_EQ(multiple.size(), 1u);
    EXPECT_EQ(multiple.front(), (std::pair<std::int32_t, std::int32_t>{0, 2}));
    h.m.equations[0].active = false;
    EXPECT_TRUE(CheckActiveEquations(h.m).empty());
    EXPECT_EQ(h.m.entries[0].equation, b);
    h.m.equations[1].active = false;
    EXPECT_TRUE(CheckActiveEquations(h.m).empty());
    EXPECT_EQ(h.m.entries[0].equation, 0);  // exogenous now
}

// Recursive one-equation models: the linear form's seasons and autoregressive terms, and the
// add-factor FEEDBACK computes for an exogenized variable.
class LinearForms : public ::testing::Test {
  protected:
    void SetUp() override {
        CommandStatus = 1;
        BreakFlag.store(0);
    }
    void Run(const solver_settings& s, std::int32_t periods_per_year) {
        CheckActiveEquations(h.m);
        // The symbols' numbers come back when a problem goes: the old one first.
        problem.reset();
        problem = std::make_unique<solver_problem>(h.m);
        problem->first = 10;
        problem->last = 17;
        problem->periods_per_year = periods_per_year;
        problem->has_addfactor.assign(h.m.entries.size(), true);
        store.Reset(static_cast<std::int32_t>(problem->symbols.size()), 8, 17, s.feedback);
        for (std::int32_t t = 8; t <= 17; ++t) {
            store.at(problem->SymbolOf(h.Symbol("Z")), t) = t;
            store.at(problem->SymbolOf(h.Symbol("X")), t) = 3.0 * t;
        }
        outcome = SolveModel(*problem, store, s, notices);
    }
    double X(std::int32_t t) { return store.at(problem->SymbolOf(h.Symbol("X")), t); }
    hand_model h;
    std::unique_ptr<solver_problem> problem;
    model_value_store store;
    notice_record notices;
    solver_outcome outcome;
};

TEST_F(LinearForms, SeasonsTakeTheCoefficientOfTheirQuarter) {
    // X = Z + 1 + season: seasons 2, 3 and 4 add 10, 20 and 30 (t mod 4 gives the season - 1).
    const std::int32_t e = h.Equation("X", {{"Z", 0, 1.0}}, 1.0);
    h.m.equations[0].seasonal = true;
    h.m.equations[0].extra.insert(h.m.equations[0].extra.end(), {10.0, 20.0, 30.0});
    h.Entry("X", {e});
    h.Blocks({{1, false}});
    Run(solver_settings{}, 4);
    ASSERT_TRUE(outcome.ok());
    for (std::int32_t t = 10; t <= 17; ++t) {
        const double season = t % 4 == 0 ? 0.0 : 10.0 * (t % 4);
        EXPECT_DOUBLE_EQ(X(t), t + 1.0 + season) << t;
    }
}

TEST_F(LinearForms, AutoregressiveTermsCorrectByTheLastError) {
    // X = 2 Z + 0.5 (X[-1] - 2 Z[-1]); dynamically X[-1] is the solution itself.
    const std::int32_t e = h.Equation(
        "X", {{"Z", 0, 2.0}, {"X", OwnResidualLag, 1.0}, {"X", OwnResidualLag + 1, 0.5}});
    h.Symbol("X")->lag_high = 1;
    h.Entry("X", {e});
    h.Blocks({{1, false}});
    Run(solver_settings{}, 1);
    ASSERT_TRUE(outcome.ok());
    // At 10 the error of 9 is 27 - 18 = 9; each period halves it.
    double error = 9.0;
    for (std::int32_t t = 10; t <= 17; ++t) {
        error *= 0.5;
        EXPECT_DOUBLE_EQ(X(t), 2.0 * t + error) << t;
    }
}

TEST_F(LinearForms, FeedbackAddFactorsReproduceTheData) {
    const std::int32_t e = h.Equation("X", {{"Z", 0, 2.0}}, 1.0);
    h.Entry("X", {e});
    h.Blocks({{1, false}});
    h.m.equations[0].active = false;
    solver_settings s;
    s.feedback = true;
    Run(s, 1);
    ASSERT_TRUE(outcome.ok());
    const std::int32_t x = problem->SymbolOf(h.Symbol("X"));
    for (std::int32_t t = 10; t <= 17; ++t) {
        EXPECT_DOUBLE_EQ(X(t), 3.0 * t) << t;  // exogenized: kept
        EXPECT_DOUBLE_EQ(store.addfactor(x, t), 3.0 * t - (2.0 * t + 1.0)) << t;
    }
}

TEST_F(LinearForms, ASumReachingTheMissingValueFails) {
    const std::int32_t e = h.Equation("X", {{"Z", 0, 1.0E+14}});
    h.Entry("X", {e});
    h.Blocks({{1, false}});
    Run(solver_settings{}, 1);
    EXPECT_EQ(outcome.key, MakeKey8("MODLMISS"));
    EXPECT_EQ(outcome.period, 10);
}

// A block whose feedback variables X and P are read before they are set:
//   C = 0.2 P + 5, W = 0.5 X + 1, X = C + G, P = X - W, G = 10 (X 16.444.., P 7.222..).
// A Jacobian column's sweep evaluates only the equations that may read what moving its
// variable changed (X's: W and P; P's: C, X and P) and takes the others' values from the
// sweep from x. Were one left out that should not be, the Jacobian would be wrong and this
// linear block would need more than its floor of two steps. An equation switched off by an
// actual value is passed over; one the evaluator gives (ABS) is evaluated in every sweep.
TEST(NewtonColumns, EachColumnEvaluatesOnlyWhatItsMoveCanReach) {
    struct row {
        const char* what;
        bool w_actual;             // W keeps an actual 9 at both periods
        bool c_by_code;            // C = ABS(P), through the evaluator
        double x, p;               // the solution
        std::int64_t evaluations;  // both periods
    } rows[] = {
        // A period: sweep from x 4, columns 2 + 3, the sweep from the step 4; again 5 + 4.
        {"every equation laid out", false, false, 148.0 / 9.0, 65.0 / 9.0, 2 * 22},
        // W passed over: 3, columns 0 + 3, 3; again 3 + 3.
        {"W switched off", true, false, 16.5, 7.5, 2 * 15},
        // C = P: X = P + 10, P = 0.5 X - 1; C evaluated in both columns, and what reads it.
        {"C through the evaluator", false, true, 18.0, 8.0, 2 * 26},
    };
    for (const row& r : rows) {
        CommandStatus = 1;
        BreakFlag.store(0);
        hand_model h;
        h.Entry("C", {h.Equation("C", {{"P", 0, 0.2}}, 5.0)});
        h.Entry("W", {h.Equation("W", {{"X", 0, 0.5}}, 1.0)});
        h.Entry("X", {h.Equation("X", {{"C", 0, 1.0}, {"G", 0, 1.0}})}, true);
        h.Entry("P", {h.Equation("P", {{"X", 0, 1.0}, {"W", 0, -1.0}})}, true);
        h.Blocks({{4, true}});
        if (r.c_by_code) {
            InitMemoryPools();
            InitExpressions();
            model_equation_type& c = h.m.equations[0];
            c.linear = false;
            c.terms.clear();
            c.extra.clear();
            c.constant = false;
            c.code = BuildModelCode(
                {{ExprSymbol, 0, 0, -1, h.Symbol("P")}, {ExprFunction, FnABS, 1}, {ExprEnd}});
        }
        CheckActiveEquations(h.m);
        solver_problem problem(h.m);
        problem.first = 100;
        problem.last = 101;
        problem.in_solution[1] = r.w_actual;
        model_value_store store;
        store.Reset(static_cast<std::int32_t>(problem.symbols.size()), 99, 101, false);
        const auto at = [&](const char* name, std::int32_t t) -> double& {
            return store.at(problem.SymbolOf(h.Symbol(name)), t);
        };
        for (std::int32_t t = 99; t <= 101; ++t) {
            at("G", t) = 10.0;
            at("C", t) = 6.0;
            at("W", t) = r.w_actual ? 9.0 : (t == 99 ? 9.0 : NA);
            at("X", t) = 16.0;
            at("P", t) = 7.0;
        }
        solver_settings s;
        s.newton = true;
        s.accuracy = 8;
        s.absolute = 0.0;
        s.use_actuals = r.w_actual;
        notice_record notices;
        const solver_outcome out = SolveModel(problem, store, s, notices);
        ASSERT_TRUE(out.ok()) << r.what;
        ASSERT_EQ(notices.lines.size(), 2u) << r.what;
        for (const notice_record::line& line : notices.lines)
            EXPECT_EQ(line.iterations, 2) << r.what;
        for (std::int32_t t = 100; t <= 101; ++t) {
            EXPECT_NEAR(at("X", t), r.x, 1e-9) << r.what;
            EXPECT_NEAR(at("P", t), r.p, 1e-9) << r.what;
        }
        EXPECT_EQ(out.evaluations, r.evaluations) << r.what;
    }
}

}  // namespace
}  // namespace quorin
