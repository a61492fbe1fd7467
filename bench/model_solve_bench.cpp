// SOLVE of a scripted model of 300 equations over 200 quarters, as whole sessions less one
// that only names the model, beside a hand-written damped Gauss-Seidel of the same
// equations in the same order with the same tests. Twenty simultaneous blocks of ten
// equations (a loop closed by each block's last variable), then a recursive run of 100;
// two thirds of the equations are linear forms with lags (set by IMPOSE), a third
// identities. IMPOSE takes a left-hand side's own lags first. Counters: periods per second, sweeps
// per simultaneous block (the hand loop's, which takes the engine's steps) and nanoseconds per
// equation evaluated.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

using namespace quorin;

constexpr int Blocks = 20;
constexpr int BlockSize = 10;
constexpr int Recursive = 100;
constexpr int Periods = 200;       // 1970Q1 .. 2019Q4
constexpr int Held = Periods + 4;  // data from 1969Q1
constexpr double Omega = 0.2;
constexpr double Relative = 1e-6;
constexpr int Limit = 100;

struct term {
    int variable;
    int lag;
    double coefficient;
};

struct equation {
    int explained;
    bool identity = false;  // the first term plus the second times its coefficient
    std::vector<term> terms;
    double constant = 0.0;
    std::string text;  // as the script writes it
};

struct scripted_model {
    std::vector<std::string> names;
    std::vector<equation> equations;  // in solution order
    std::vector<bool> feedback;       // by variable
    int exogenous = 0;                // variables 0..exogenous-1

    int Add(const std::string& name) {
        names.push_back(name);
        feedback.push_back(false);
        return static_cast<int>(names.size()) - 1;
    }
};

std::string Name(const char* head, int a, int b = -1) {
    return head + std::to_string(a) + (b >= 0 ? "V" + std::to_string(b) : std::string());
}

scripted_model BuildModel() {
    scripted_model m;
    std::vector<int> x;
    for (int k = 0; k < Blocks; ++k)
        x.push_back(m.Add(Name("X", k)));
    const int z = m.Add("Z");
    m.exogenous = static_cast<int>(m.names.size());
    std::vector<std::vector<int>> b(Blocks);
    for (int k = 0; k < Blocks; ++k)
        for (int j = 0; j < BlockSize; ++j)
            b[k].push_back(m.Add(Name("B", k, j)));
    std::vector<int> r;
    for (int i = 0; i < Recursive; ++i)
        r.push_back(m.Add(Name("R", i)));
    for (int k = 0; k < Blocks; ++k) {
        m.feedback[b[k][BlockSize - 1]] = true;
        for (int j = 0; j < BlockSize; ++j) {
            equation e;
            e.explained = b[k][j];
            const std::string lhs = m.names[b[k][j]];
            if (j == 0) {
                e.terms = {{b[k][BlockSize - 1], 0, 0.7}, {b[k][0], 1, 0.2}, {x[k], 0, 0.5}};
                e.constant = 1.0;
                e.text = "EQUATION E" + lhs + " " + lhs + " = " + m.names[b[k][BlockSize - 1]] +
                         ", " + lhs + " FROM 1 TO 1, " + m.names[x[k]] +
                         ";\nIMPOSE 0.2, 0.7, 0.5, 1.0;\n";
            } else if (j % 3 == 0) {
                e.identity = true;
                e.terms = {{b[k][j - 1], 0, 1.0}, {x[k], 0, 0.1}};
                e.text = "EQUATION <CONSTANT NO> E" + lhs + " " + lhs + " = (" +
                         m.names[b[k][j - 1]] + " + 0.1 * " + m.names[x[k]] + ");\n";
            } else {
                e.terms = {{b[k][j - 1], 0, 0.9}, {b[k][j - 1], 1, 0.05}};
                e.constant = 0.5;
                e.text = "EQUATION E" + lhs + " " + lhs + " = " + m.names[b[k][j - 1]] +
                         " FROM 0 TO 1;\nIMPOSE 0.9, 0.05, 0.5;\n";
            }
            m.equations.push_back(e);
        }
    }
    for (int i = 0; i < Recursive; ++i) {
        equation e;
        e.explained = r[i];
        const std::string lhs = m.names[r[i]];
        const int before = i > 0 ? r[i - 1] : z;
        const int block = b[i % Blocks][5];
        if (i % 3 == 2) {
            e.identity = true;
            e.terms = {{before, 0, 1.0}, {block, 0, 0.5}};
            e.text = "EQUATION <CONSTANT NO> E" + lhs + " " + lhs + " = (" + m.names[before] +
                     " + 0.5 * " + m.names[block] + ");\n";
        } else {
            e.terms = {{before, 0, 0.5}, {block, 0, 0.3}, {r[i], 1, 0.1}};
            e.constant = 0.25;
            e.text = "EQUATION E" + lhs + " " + lhs + " = " + m.names[before] + ", " +
                     m.names[block] + ", " + lhs + " FROM 1 TO 1;\nIMPOSE 0.1, 0.5, 0.3, 0.25;\n";
        }
        m.equations.push_back(e);
    }
    return m;
}

double StartValue(const scripted_model& m, int v, int t) {
    if (v < Blocks) return 1.0 + 0.01 * t + 0.1 * v;  // X
    if (v < m.exogenous) return 2.0;                  // Z
    return 10.0;
}

std::string SetupInput(const scripted_model& m) {
    std::string input =
        "SET DATE 2020:6:1;\nSET FREQUENCY QUARTERLY;\nSET EQUATION AUTOFIT NO;\n"
        "SET PERIOD 1969Q1 2019Q4;\n";
    for (int v = 0; v < static_cast<int>(m.names.size()); ++v) {
        std::vector<double> values(Held);
        for (int t = 0; t < Held; ++t)
            values[static_cast<std::size_t>(t)] = StartValue(m, v, t);
        input += "SERIES " + m.names[v] + " =" + bench::SeriesValuesText(values) + ";\n";
    }
    std::string members;
    for (const equation& e : m.equations) {
        input += e.text;
        members += (members.empty() ? "" : ", ") + std::string("E") + m.names[e.explained];
    }
    input += "MODEL <AUTO NO> BIG = " + members + ";\nCOMPILE;\nSTOP;\n";
    return input;
}

// The same equations solved by hand: values by variable and period, the blocks' sweeps with
// damping of the feedback variables and the combined test, as SOLVE does them.
struct hand_counts {
    std::int64_t sweeps = 0;
    std::int64_t blocks = 0;
    std::int64_t evaluations = 0;
};

hand_counts HandSolve(const scripted_model& m, std::vector<double>& values) {
    hand_counts counts;
    const auto at = [&](int v, int t) -> double& {
        return values[static_cast<std::size_t>(v) * Held + static_cast<std::size_t>(t)];
    };
    const auto evaluate = [&](const equation& e, int t) {
        ++counts.evaluations;
        double sum = e.constant;
        if (e.identity) {
            sum = at(e.terms[0].variable, t) + e.terms[1].coefficient * at(e.terms[1].variable, t);
        } else {
            for (const term& x : e.terms)
                sum += x.coefficient * at(x.variable, t - x.lag);
        }
        return sum;
    };
    for (int t = Held - Periods; t < Held; ++t) {
        for (int k = 0; k < Blocks; ++k) {
            const int first = k * BlockSize;
            int iteration = 0;
            bool converged = false;
            do {
                ++iteration;
                converged = true;
                for (int j = first; j < first + BlockSize; ++j) {
                    const equation& e = m.equations[static_cast<std::size_t>(j)];
                    double& slot = at(e.explained, t);
                    const double old = slot;
                    double v = evaluate(e, t);
                    if (m.feedback[static_cast<std::size_t>(e.explained)])
                        v = Omega * old + (1.0 - Omega) * v;
                    slot = v;
                    if (converged && iteration >= 2 &&
                        !(std::abs(old - v) < std::abs(old + v) * Relative))
                        converged = false;
                }
            } while ((!converged || iteration < 2) && iteration <= Limit);
            counts.sweeps += iteration;
            ++counts.blocks;
        }
        for (std::size_t j = Blocks * BlockSize; j < m.equations.size(); ++j)
            at(m.equations[j].explained, t) = evaluate(m.equations[j], t);
    }
    return counts;
}

// The time of one of count things done each iteration, in nanoseconds.
benchmark::Counter NanosecondsEach(std::int64_t count, const benchmark::State& state) {
    return benchmark::Counter(
        static_cast<double>(count) * static_cast<double>(state.iterations()) * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const scripted_model& Model() {
    static const scripted_model model = BuildModel();
    return model;
}

// Whole sessions: the setup once, then each iteration the session of run less the session
// of base; the counters from the hand loop's counts scaled to periods of the solution.
void TimeSolveSessions(benchmark::State& state, const std::string& base, const std::string& run,
                       int periods) {
    const scripted_model& m = Model();
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    bench::SessionSeconds(SetupInput(m));
    std::vector<double> values(m.names.size() * Held);
    for (int v = 0; v < static_cast<int>(m.names.size()); ++v)
        for (int t = 0; t < Held; ++t)
            values[static_cast<std::size_t>(v) * Held + static_cast<std::size_t>(t)] =
                StartValue(m, v, t);
    const hand_counts counts = HandSolve(m, values);
    for (auto _ : state) {
        const double without = bench::SessionSeconds(base);
        const double with = bench::SessionSeconds(run);
        state.SetIterationTime(std::max(with - without, 1e-9));
    }
    state.counters["periods_per_s"] =
        benchmark::Counter(static_cast<double>(periods) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["sweeps_per_block"] =
        static_cast<double>(counts.sweeps) / static_cast<double>(counts.blocks);
    state.counters["ns_per_equation"] =
        NanosecondsEach(counts.evaluations * periods / Periods, state);
}

const std::string SessionHead = "SET FREQUENCY QUARTERLY;\nSET MODEL MODNAME BIG;\n";
const std::string SolveCommand =
    "SOLVE <BASELINE Q ACCURACY 6 ABSOLUTE 0 LIMIT 100 CHAT NONE>;\nSTOP;\n";

// The whole SOLVE: the compiled model retrieved, 321 series read, 300 solutions stored.
void SolveSession(benchmark::State& state) {
    TimeSolveSessions(state, SessionHead + "STOP;\n",
                      SessionHead + "SET PERIOD 1970Q1 2019Q4;\n" + SolveCommand, Periods);
}

// The periods alone: a SOLVE of 200 quarters less a SOLVE of the first quarter, which reads
// and stores as much.
void SolvePeriods(benchmark::State& state) {
    TimeSolveSessions(state, SessionHead + "SET PERIOD 1970Q1 1970Q1;\n" + SolveCommand,
                      SessionHead + "SET PERIOD 1970Q1 2019Q4;\n" + SolveCommand, Periods - 1);
}

void HandLoop(benchmark::State& state) {
    const scripted_model& m = Model();
    std::vector<double> start(m.names.size() * Held);
    for (int v = 0; v < static_cast<int>(m.names.size()); ++v)
        for (int t = 0; t < Held; ++t)
            start[static_cast<std::size_t>(v) * Held + static_cast<std::size_t>(t)] =
                StartValue(m, v, t);
    hand_counts counts;
    for (auto _ : state) {
        std::vector<double> values = start;
        counts = HandSolve(m, values);
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["periods_per_s"] = benchmark::Counter(
        static_cast<double>(Periods) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["sweeps_per_block"] =
        static_cast<double>(counts.sweeps) / static_cast<double>(counts.blocks);
    state.counters["ns_per_equation"] = NanosecondsEach(counts.evaluations, state);
}

BENCHMARK(SolveSession)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SolvePeriods)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(HandLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
