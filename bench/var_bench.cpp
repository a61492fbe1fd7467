// VAR at its limits: a generated vector autoregression of 12 variables with lags 1..4 and a
// constant (49 coefficients an equation) over 400 quarterly periods, estimated without and
// with the prior in whole sessions. A session makes the series once and then runs the
// command several times; the session without VAR commands is measured beside them, so the
// cost of one command is the difference divided by the commands. The same shape is timed in
// R (lm per equation, and on the data augmented with the prior's rows) by
// tools/peers/var_bench_reference.R.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"

namespace quorin {
namespace {

using bench::RunQuietSession;
using bench::SessionFolder;
using bench::TimeSessions;

constexpr int Variables = 12;
constexpr int Periods = 400;
constexpr int CommandsPerSession = 3;

std::string Values(const std::vector<double>& values) {
    std::string out;
    for (std::size_t t = 0; t < values.size(); ++t) {
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", values[t]);
        out += std::string(t == 0 ? " " : t % 8 == 0 ? ",\n" : ", ") + text;
    }
    return out;
}

// Y_g(t) = 0.5 Y_g(t-1) + 0.1 Y_(g+1)(t-1) + 1 + noise: a stable autoregression.
std::string VarSession(const char* options, int commands) {
    std::mt19937_64 random(20261214);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<std::vector<double>> y(Variables, std::vector<double>(Periods, 2.0));
    for (int t = 1; t < Periods; ++t)
        for (int g = 0; g < Variables; ++g)
            y[g][t] =
                0.5 * y[g][t - 1] + 0.1 * y[(g + 1) % Variables][t - 1] + 1.0 + normal(random);
    std::string input = "SET FREQ QUARTERLY;\nSET PERIOD 1901Q1 2000Q4;\n";
    std::string names;
    for (int g = 0; g < Variables; ++g) {
        input += "SERIES Y" + std::to_string(g) + " =" + Values(y[g]) + ";\n";
        names += (g == 0 ? "" : ", ") + std::string("Y") + std::to_string(g);
    }
    for (int i = 0; i < commands; ++i)
        input += std::string("VAR <SERIES NO ") + options + "> " + names +
                 " FROM 1 TO 4 EXOG = CONSTANT;\n";
    input += "STOP;\n";
    return input;
}

// Whether one run of the session fails no command: a failed VAR would time nothing.
bool SessionSucceeds(const std::string& session) {
    std::string input = session;
    char arg0[] = "squor32";
    char arg1[] = "-c";
    char* argv[] = {arg0, arg1, nullptr};
    SetProgramArguments(2, argv);
    std::FILE* in = fmemopen(input.data(), input.size(), "r");
    std::FILE* out = std::tmpfile();
    if (in == nullptr || out == nullptr) return false;
    ClientConsole.input = in;
    ClientConsole.output = out;
    StartAllUnits();
    RunCommandLoop();
    StopAllUnits();
    ClientConsole.input = stdin;
    ClientConsole.output = stdout;
    std::fclose(in);
    std::string written;
    std::rewind(out);
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out))
        written += static_cast<char>(c);
    std::fclose(out);
    std::remove("WORK.BNK");
    return written.find(" ** ") == std::string::npos;
}

void RunSessions(benchmark::State& state, const char* options, int commands) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    const std::string session = VarSession(options, commands);
    if (!SessionSucceeds(session)) {
        state.SkipWithError("a command of the session failed");
        return;
    }
    TimeSessions(state, session, commands);
}

void BM_VarSessionWithoutCommands(benchmark::State& state) {
    RunSessions(state, "", 0);
}
BENCHMARK(BM_VarSessionWithoutCommands)->Unit(benchmark::kMillisecond);

void BM_VarLeastSquares(benchmark::State& state) {
    RunSessions(state, "BAYESIAN NO", CommandsPerSession);
}
BENCHMARK(BM_VarLeastSquares)->Unit(benchmark::kMillisecond);

void BM_VarBayesian(benchmark::State& state) {
    RunSessions(state, "BAYESIAN YES TIGHTNESS 0.1 HDECAY 1", CommandsPerSession);
}
BENCHMARK(BM_VarBayesian)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
