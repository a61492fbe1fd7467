// SOLVE of a scripted model of 300 equations over 200 quarters, as whole sessions less one
// that only names the model, beside a hand-written damped Gauss-Seidel of the same
// equations in the same order with the same tests. Twenty simultaneous blocks of ten
// equations (a loop closed by each block's last variable), then a recursive run of 100;
// two thirds of the equations are linear forms with lags (set by IMPOSE), a third
// identities. IMPOSE takes a left-hand side's own lags first. Counters: periods per second, sweeps
// per simultaneous block (the hand loop's, which takes the engine's steps) and nanoseconds per
// equation evaluated.
//
// Beside other programs, run in memory (/dev/shm) and in turn first in each iteration: Klein's
// model I solved dynamically over 1921-1941 (a session of 500 SOLVEs less one of none) beside
// gretl's `fcast --dynamic` of the same system (tools/peers/solve_klein_reference.inp), goal 3x;
// Klein I replicated to 2,004 and 5,994 equations, one SOLVE under METHOD NEWTON beside a
// scipy sparse Newton (tools/peers/solve_newton_reference.py), goal 2x, and under Gauss-Seidel
// beside the same. Counters: the medians of both sides in processor time and their ratio, then the
// same in wall time; the goal beside them; for the replicated model also the engine's time per
// equation, which stays the same at both sizes while the cost is linear in the model's size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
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

// Klein's model I beside gretl, and replicated beside scipy. Each iteration times the engine
// and the other program once, in turn first, so that both meet the same load of the machine;
// the counters give both times and their ratio beside its goal.

const char* const KleinData =
    "SET DATE 2020:6:1;\nSET FREQUENCY ANNUAL;\nSET PERIOD 1920 1941;\n"
    "SERIES C = 39.8, 41.9, 45.0, 49.2, 50.6, 52.6, 55.1, 56.2, 57.3, 57.8, 55.0, 50.9, 45.6, "
    "46.5, 48.7, 51.3, 57.7, 58.7, 57.5, 61.6, 65.0, 69.7;\n"
    "SERIES P = 12.7, 12.4, 16.9, 18.4, 19.4, 20.1, 19.6, 19.8, 21.1, 21.7, 15.6, 11.4, 7.0, "
    "11.2, 12.3, 14.0, 17.6, 17.3, 15.3, 19.0, 21.1, 23.5;\n"
    "SERIES WP = 28.8, 25.5, 29.3, 34.1, 33.9, 35.4, 37.4, 37.9, 39.2, 41.3, 37.9, 34.5, 29.0, "
    "28.5, 30.6, 33.2, 36.8, 41.0, 38.2, 41.6, 45.0, 53.3;\n"
    "SERIES I = 2.7, -0.2, 1.9, 5.2, 3.0, 5.1, 5.6, 4.2, 3.0, 5.1, 1.0, -3.4, -6.2, -5.1, -3.0, "
    "-1.3, 2.1, 2.0, -1.9, 1.3, 3.3, 4.9;\n"
    "SERIES K = 182.8, 182.6, 184.5, 189.7, 192.7, 197.8, 203.4, 207.6, 210.6, 215.7, 216.7, "
    "213.3, 207.1, 202.0, 199.0, 197.7, 199.8, 201.8, 199.9, 201.2, 204.5, 209.4;\n"
    "SERIES X = 44.9, 45.6, 50.1, 57.2, 57.1, 61.0, 64.0, 64.4, 64.5, 67.0, 61.2, 53.4, 44.3, "
    "45.1, 49.7, 54.4, 62.7, 65.0, 60.9, 69.5, 75.7, 88.4;\n"
    "SERIES WG = 2.2, 2.7, 2.9, 2.9, 3.1, 3.2, 3.3, 3.6, 3.7, 4.0, 4.2, 4.8, 5.3, 5.6, 6.0, 6.1, "
    "7.4, 6.7, 7.7, 7.8, 8.0, 8.5;\n"
    "SERIES G = 2.4, 3.9, 3.2, 2.8, 3.5, 3.3, 3.3, 4.0, 4.2, 4.1, 5.2, 5.9, 4.9, 3.7, 4.0, 4.4, "
    "2.9, 4.3, 5.3, 6.6, 7.4, 13.8;\n"
    "SERIES T = 3.4, 7.7, 3.9, 4.7, 3.8, 5.5, 7.0, 6.7, 4.2, 4.0, 7.7, 7.5, 8.3, 5.4, 6.8, 7.2, "
    "8.3, 6.7, 7.4, 8.9, 9.6, 11.6;\n"
    "SERIES A = -11.0, -10.0, -9.0, -8.0, -7.0, -6.0, -5.0, -4.0, -3.0, -2.0, -1.0, 0.0, 1.0, "
    "2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0;\n";

// Fitted by least squares over 1921-1941 as gretl's system estimate by OLS, then compiled.
std::string KleinSetup() {
    return std::string(KleinData) +
           "SET PERIOD 1921 1941;\nSET EQUATION AUTOFIT NO;\n"
           "EQUATION CONS C = P FROM 0 TO 1, (WP + WG);\nFIT;\n"
           "EQUATION INV I = P FROM 0 TO 1, K FROM 1 TO 1;\nFIT;\n"
           "EQUATION WAGE WP = X FROM 0 TO 1, A;\nFIT;\n"
           "EQUATION <CONSTANT NO> XID X = (C + I + G);\n"
           "EQUATION <CONSTANT NO> PID P = (X - T - WP);\n"
           "EQUATION <CONSTANT NO> KID K = (K[-1] + I);\n"
           "MODEL KLEIN = CONS, INV, WAGE, XID, PID, KID;\nCOMPILE;\nSTOP;\n";
}

// The output of a command, its lines that start with head, the head taken off.
std::vector<std::string> CommandLines(const std::string& command, const std::string& head) {
    std::vector<std::string> lines;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string text(line);
            if (text.compare(0, head.size(), head) == 0) lines.push_back(text.substr(head.size()));
        }
        ::pclose(pipe);
    }
    return lines;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// What a session costs: processor and wall seconds.
struct session_cost {
    double cpu = 0.0;
    double wall = 0.0;
};

session_cost SessionCost(const std::string& text) {
    const double cpu = ProcessSeconds();
    const double wall = bench::SessionSeconds(text);
    return {ProcessSeconds() - cpu, wall};
}

// The extra cost of with over without, each measured once.
session_cost ExtraCost(const std::string& without, const std::string& with) {
    const session_cost base = SessionCost(without);
    const session_cost more = SessionCost(with);
    return {std::max(more.cpu - base.cpu, 1e-9), std::max(more.wall - base.wall, 1e-9)};
}

// The sessions run in memory where there is a memory file system, so that the bank's syncs
// stay out of the times as they stay out of the other programs'.
std::filesystem::path SessionParent() {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error)
               ? std::filesystem::path("/dev/shm")
               : std::filesystem::temp_directory_path();
}

// The processor time of the finished children, in seconds.
double ChildrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What a whole gretl run of the forecasts costs, and whether it printed its figure.
session_cost GretlRun(int forecasts, bool& ran) {
    const double cpu = ChildrenSeconds();
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> lines = CommandLines(
        "QUORIN_FORECASTS=" + std::to_string(forecasts) +
            " gretlcli -b " QUORIN_TOOLS_DIR "/peers/solve_klein_reference.inp 2>/dev/null",
        "gretl fcast_us ");
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    ran = ran && !lines.empty();
    return {ChildrenSeconds() - cpu, wall.count()};
}

// gretl's cost of one dynamic forecast of Klein's model I: a run of 10000 less a run of none,
// so that the start of the program and the estimate are left out as the engine's session is.
session_cost GretlForecast(bool& ran) {
    constexpr int Forecasts = 10000;
    const session_cost base = GretlRun(0, ran);
    const session_cost more = GretlRun(Forecasts, ran);
    return {std::max(more.cpu - base.cpu, 0.0) / Forecasts,
            std::max(more.wall - base.wall, 0.0) / Forecasts};
}

// The medians of both sides and their ratios: processor time against processor time (the
// machine is shared, and waiting for it counts in the wall times), and wall against wall.
void Report(benchmark::State& state, const char* unit, double scale,
            const std::vector<session_cost>& engine, const char* other_name,
            const std::vector<session_cost>& other, double goal) {
    const auto median = [scale](const std::vector<session_cost>& costs, bool cpu) {
        std::vector<double> values;
        for (const session_cost& c : costs)
            values.push_back((cpu ? c.cpu : c.wall) * scale);
        return Median(values);
    };
    const double e = median(engine, true);
    const double o = median(other, true);
    const double ew = median(engine, false);
    const double ow = median(other, false);
    const std::string other_text(other_name);
    state.counters[std::string("engine_") + unit] = e;
    state.counters[other_text + "_" + unit] = o;
    state.counters["ratio"] = o > 0 ? e / o : 0.0;
    state.counters[std::string("engine_wall_") + unit] = ew;
    state.counters[other_text + "_wall_" + unit] = ow;
    state.counters["wall_ratio"] = ow > 0 ? ew / ow : 0.0;
    if (goal > 0) state.counters["goal"] = goal;
}

// A session of 500 dynamic SOLVEs less one of none, per SOLVE, beside gretl's fcast.
void KleinDynamic(benchmark::State& state, const char* method) {
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR, SessionParent());
    if (!folder.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    bench::SessionSeconds(KleinSetup());
    constexpr int Solves = 500;
    const std::string head =
        "SET FREQUENCY ANNUAL;\nSET MODEL MODNAME KLEIN;\nSET PERIOD 1921 1941;\n";
    std::string solves;
    for (int k = 0; k < Solves; ++k)
        solves += std::string("SOLVE <METHOD ") + method + " CHAT NONE>;\n";
    std::vector<session_cost> engine;
    std::vector<session_cost> gretl;
    bool gretl_first = false;
    bool ran = true;
    for (auto _ : state) {
        if (gretl_first) gretl.push_back(GretlForecast(ran));
        const session_cost all = ExtraCost(head + "STOP;\n", head + solves + "STOP;\n");
        if (!gretl_first) gretl.push_back(GretlForecast(ran));
        gretl_first = !gretl_first;
        engine.push_back({all.cpu / Solves, all.wall / Solves});
        state.SetIterationTime(all.cpu / Solves);
    }
    if (!ran) state.SkipWithError("gretl did not run");
    Report(state, "us", 1e6, engine, "gretl", gretl, 3.0);
}

// Klein's model I replicated: copy k has its own C, I, WP, X, P and K, their data Klein's
// scaled by 1 + 0.001 k, its coefficients those tools/peers/solve_newton_reference.py takes; WG,
// G, T and A are shared.
std::string ReplicatedSetup(int copies) {
    const std::vector<std::pair<const char*, std::vector<double>>> own = {
        {"C", {39.8, 41.9, 45.0, 49.2, 50.6, 52.6, 55.1, 56.2, 57.3, 57.8, 55.0,
               50.9, 45.6, 46.5, 48.7, 51.3, 57.7, 58.7, 57.5, 61.6, 65.0, 69.7}},
        {"P", {12.7, 12.4, 16.9, 18.4, 19.4, 20.1, 19.6, 19.8, 21.1, 21.7, 15.6,
               11.4, 7.0,  11.2, 12.3, 14.0, 17.6, 17.3, 15.3, 19.0, 21.1, 23.5}},
        {"WP", {28.8, 25.5, 29.3, 34.1, 33.9, 35.4, 37.4, 37.9, 39.2, 41.3, 37.9,
                34.5, 29.0, 28.5, 30.6, 33.2, 36.8, 41.0, 38.2, 41.6, 45.0, 53.3}},
        {"I", {2.7,  -0.2, 1.9,  5.2,  3.0,  5.1, 5.6, 4.2,  3.0, 5.1, 1.0,
               -3.4, -6.2, -5.1, -3.0, -1.3, 2.1, 2.0, -1.9, 1.3, 3.3, 4.9}},
        {"K", {182.8, 182.6, 184.5, 189.7, 192.7, 197.8, 203.4, 207.6, 210.6, 215.7, 216.7,
               213.3, 207.1, 202.0, 199.0, 197.7, 199.8, 201.8, 199.9, 201.2, 204.5, 209.4}},
        {"X", {44.9, 45.6, 50.1, 57.2, 57.1, 61.0, 64.0, 64.4, 64.5, 67.0, 61.2,
               53.4, 44.3, 45.1, 49.7, 54.4, 62.7, 65.0, 60.9, 69.5, 75.7, 88.4}},
    };
    std::string input = KleinData;
    std::string members;
    for (int k = 0; k < copies; ++k) {
        const double scale = 1.0 + 0.001 * k;
        const std::string n = std::to_string(k);
        for (const auto& [name, values] : own) {
            std::vector<double> scaled;
            for (const double v : values)
                scaled.push_back(scale * v);
            input +=
                "SERIES " + std::string(name) + n + " =" + bench::SeriesValuesText(scaled) + ";\n";
        }
    }
    input += "SET PERIOD 1921 1941;\nSET EQUATION AUTOFIT NO;\n";
    for (int k = 0; k < copies; ++k) {
        const std::string n = std::to_string(k);
        input += "EQUATION CONS" + n + " C" + n + " = P" + n + " FROM 0 TO 1, (WP" + n +
                 " + WG);\nIMPOSE 0.19293, 0.08988, 0.79622, 16.2366;\n";
        input += "EQUATION INV" + n + " I" + n + " = P" + n + " FROM 0 TO 1, K" + n +
                 " FROM 1 TO 1;\nIMPOSE 0.47964, 0.33304, -0.11179, 10.1258;\n";
        input += "EQUATION WAGE" + n + " WP" + n + " = X" + n +
                 " FROM 0 TO 1, A;\nIMPOSE 0.43948, 0.14609, 0.13025, 1.49704;\n";
        input +=
            "EQUATION <CONSTANT NO> XID" + n + " X" + n + " = (C" + n + " + I" + n + " + G);\n";
        input +=
            "EQUATION <CONSTANT NO> PID" + n + " P" + n + " = (X" + n + " - T - WP" + n + ");\n";
        input +=
            "EQUATION <CONSTANT NO> KID" + n + " K" + n + " = (K" + n + "[-1] + I" + n + ");\n";
        for (const char* e : {"CONS", "INV", "WAGE", "XID", "PID", "KID"})
            members += (members.empty() ? "" : ", ") + std::string(e) + n;
    }
    input += "MODEL <AUTO NO> KLEINR = " + members + ";\nCOMPILE;\nSTOP;\n";
    return input;
}

// scipy's cost of one Newton solution of the replicated model (the second of two, the first
// warming up), as the script measures it; nothing when it did not run.
std::optional<session_cost> ScipyNewton(int copies) {
    const std::string python =
        std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::vector<std::string> lines =
        CommandLines(python + " " QUORIN_TOOLS_DIR "/peers/solve_newton_reference.py " +
                         std::to_string(copies) + " 2 2>/dev/null",
                     "");
    session_cost cost;
    if (lines.size() < 2 || std::sscanf(lines[1].c_str(), "%lf %lf", &cost.cpu, &cost.wall) != 2)
        return std::nullopt;
    return cost;
}

// A session with one SOLVE of the replicated model less one without, beside scipy's Newton.
void Replicated(benchmark::State& state, const char* method) {
    const auto copies = static_cast<int>(state.range(0));
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR, SessionParent());
    if (!folder.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    bench::SessionSeconds(ReplicatedSetup(copies));
    const std::string head =
        "SET FREQUENCY ANNUAL;\nSET MODEL MODNAME KLEINR;\nSET PERIOD 1921 1941;\n";
    // Damped Gauss-Seidel needs more than the default 25 sweeps in some copies' blocks (their
    // data are scaled by up to 2, the coefficients are not); Newton takes two steps in each.
    const std::string solve = std::string("SOLVE <METHOD ") + method + " LIMIT 200 CHAT NONE>;\n";
    std::vector<session_cost> engine;
    std::vector<session_cost> scipy;
    bool scipy_first = false;
    bool ran = true;
    const auto scipy_run = [&] {
        const std::optional<session_cost> cost = ScipyNewton(copies);
        ran = ran && cost.has_value();
        scipy.push_back(cost.value_or(session_cost{}));
    };
    for (auto _ : state) {
        if (scipy_first) scipy_run();
        const session_cost each = ExtraCost(head + "STOP;\n", head + solve + "STOP;\n");
        if (!scipy_first) scipy_run();
        scipy_first = !scipy_first;
        engine.push_back(each);
        state.SetIterationTime(each.cpu);
    }
    if (!ran) state.SkipWithError("scipy did not run");
    state.counters["equations"] = 6.0 * copies;
    Report(state, "ms", 1e3, engine, "scipy", scipy, std::string(method) == "NEWTON" ? 2.0 : 0.0);
    // The engine's processor time per equation: equal at both sizes while the cost stays
    // linear in the model's size.
    std::vector<double> each_equation;
    for (const session_cost& c : engine)
        each_equation.push_back(c.cpu * 1e6 / (6.0 * copies));
    state.counters["engine_us_per_equation"] = Median(each_equation);
}

BENCHMARK(SolveSession)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SolvePeriods)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(HandLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KleinDynamic, Seidel, "SEIDEL")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(7);
BENCHMARK_CAPTURE(KleinDynamic, Newton, "NEWTON")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(7);
BENCHMARK_CAPTURE(Replicated, Newton, "NEWTON")
    ->Arg(334)
    ->Arg(999)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(Replicated, Seidel, "SEIDEL")
    ->Arg(334)
    ->Arg(999)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
