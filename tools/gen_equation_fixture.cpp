// Writes WORK.BNK for the end-to-end scripts that show fitted equations (DISPLAY and SHOW)
// before FIT can make them: each equation is laid down in a workspace with the coefficients,
// t-values, statistics and fit date a fit would leave, and stored by the engine's own
// equation writer. The scripts make their series themselves.
//
// Usage: gen_equation_fixture FOLDER   (writes FOLDER/WORK.BNK; run by hand, output kept)
#include <cstdio>
#include <string>
#include <vector>

#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "estim/equation_workspace.h"
#include "kernel/command_state.h"
#include "kernel/command_table.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "server/client_console.h"
#include "server/server.h"

namespace {

using namespace quorin;

constexpr std::int32_t FitDate = (2024 - 1980) * 512 + 3 * 32 + 15;  // 15 March 2024

equation_term_type Term(const char* name, std::vector<int> lags) {
    equation_term_type term;
    term.plain_name = 1;
    term.name = MakeName16(name);
    for (int lag : lags)
        SetLag(term.lags, lag, true);
    if (!lags.empty()) {
        term.first_lag = lags.front();
        term.last_lag = lags.back();
    }
    return term;
}

// A fresh workspace under the frequency, named, with the statistics every fit leaves.
equation_workspace_type& Begin(std::int32_t frequency, const char* name, const char* caption,
                               std::int32_t first, std::int32_t last) {
    ClearTargets();
    ResetCodeMemory();
    AdvanceSeriesStamp();
    CommandStatus = 1;
    ChangeFrequency(frequency);
    ResetEquationWorkspace();
    equation_workspace_type& w = EquationUnit.workspace;
    w.name = MakeName16(name);
    w.version = DefaultVersion(ObjectTypeEquation);
    w.caption = caption;
    w.date = FitDate;
    w.fit_status = FitMethod::LeastSquares;
    fit_statistics_type& s = w.statistics;
    s.first_period = first;
    s.last_period = last;
    s.ssr = 12.5;
    s.std_error = 0.85;
    s.lhs_mean = 100.25;
    s.residual_mean = 0.0;
    s.r2 = 0.9876;
    s.adjusted_r2 = 0.9812;
    s.f = 321.5;
    s.f_numerator_df = 2;
    s.f_denominator_df = last - first - 2;
    s.dw1 = 1.95;
    s.dws = 2.05;
    return w;
}

void Set(equation_workspace_type& w, const std::vector<double>& coefficients,
         const std::vector<double>& t_values) {
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        w.coefficients[i] = coefficients[i];
        w.t_values[i] = t_values[i];
    }
}

bool Save() {
    SaveEquation();
    return CommandStatus == 1;
}

bool WriteEquations() {
    {
        // The constant alone.
        equation_workspace_type& w = Begin(100, "MEAN", "The mean of output", 90, 109);
        w.terms = {Term("GDP", {})};
        w.constant = true;
        Set(w, {100.25}, {55.5});
        if (!Save()) return false;
    }
    {
        // A negative first coefficient on the lagged dependent variable, missing
        // observations and Durbin's h.
        equation_workspace_type& w = Begin(100, "CONS", "Consumption", 90, 109);
        w.terms = {Term("CONS", {1}), Term("INCOME", {0, 1})};
        w.constant = true;
        w.statistics.missing = 2;
        w.statistics.residual_mean = 0.5;
        w.statistics.percent_rmse = 1.25;
        w.settings.durbin_h = 0.35;
        Set(w, {-0.1234567, 0.75, 0.125, 10.0}, {1.5, 12.25, 2.0, 4.75});
        if (!Save()) return false;
    }
    {
        // Quarterly: a polynomial lag with its weights, seasonal dummies.
        equation_workspace_type& w = Begin(200, "QPDL", "", 90 * 4, 90 * 4 + 39);
        equation_term_type pdl = Term("X", {0, 1, 2, 3});
        pdl.pdl.flag = 1;
        pdl.pdl.degree = 2;
        pdl.pdl.from = 0;
        pdl.pdl.to = 3;
        pdl.pdl.far_end = 1;
        pdl.pdl.weight = 0.5;
        pdl.pdl.sum = 1.0;
        w.terms = {Term("Y", {}), pdl};
        w.constant = true;
        w.seasonal = true;
        w.fit_status = FitMethod::RestrictedLeastSquares;
        Set(w, {0.1, 0.4, 0.3, 0.2, 5.0, -1.5, 0.5, 2.25}, {1, 4, 3, 2, 6, 1.5, 0.5, 2});
        if (!Save()) return false;
    }
    {
        // Monthly: seasonal dummies SEASON_2 .. SEASON12, AR and MA processes and a
        // normalization.
        equation_workspace_type& w = Begin(300, "MSALES", "Monthly sales", 90 * 12, 90 * 12 + 47);
        w.terms = {Term("SALES", {}), Term("PRICE", {0})};
        w.constant = true;
        w.seasonal = true;
        SetLag(w.ar_lags, 1, true);
        SetLag(w.ar_lags, 12, true);
        SetLag(w.ma_lags, 1, true);
        w.fit_status = FitMethod::Marquardt;
        w.normalized = true;
        w.normalization = "EXP(SALES)";
        w.lhs_name = MakeName16("LEVEL");
        std::vector<double> c;
        std::vector<double> t;
        for (int i = 0; i < 16; ++i) {
            c.push_back(0.1 * (i + 1) * (i % 3 == 1 ? -1 : 1));
            t.push_back(1.0 + i);
        }
        Set(w, c, t);
        if (!Save()) return false;
    }
    {
        // SHOW's equation, annual 1950 to 1994: X with three lags, Z, a six-lag W and a
        // constant; one t-value is missing. The script makes Y from the same coefficients and
        // a known disturbance.
        equation_workspace_type& w = Begin(100, "SHOWEQ", "The equation SHOW lists", 50, 94);
        w.terms = {Term("Y", {}), Term("X", {0, 1, 2}), Term("Z", {0}),
                   Term("W", {0, 1, 2, 3, 4, 5})};
        w.constant = true;
        w.statistics.f_numerator_df = 10;
        w.statistics.f_denominator_df = 34;
        Set(w, {0.5, 0.25, 0.125, -2.0, 0.3, 0.25, 0.2, 0.15, 0.1, 0.05, 10.0},
            {5.0, 2.5, 1.25, NA, 3.0, 2.5, 2.0, 1.5, 1.0, 0.5, 20.0});
        if (!Save()) return false;
    }
    {
        // An AR(1) error process, annual 1950 to 1994: the script makes the errors
        // U = 0.6 U[-1] + E, so that the innovations SHOW lists are E.
        equation_workspace_type& w = Begin(100, "AREQ", "First-order errors", 50, 94);
        w.terms = {Term("YA", {}), Term("X", {0})};
        w.constant = true;
        SetLag(w.ar_lags, 1, true);
        w.fit_status = FitMethod::TwoStage;
        Set(w, {0.5, 10.0, 0.6}, {5.0, 20.0, 6.0});
        if (!Save()) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_equation_fixture FOLDER\n");
        return 2;
    }
    InstallClientPort();
    InitCharTables();
    InitProductIdentity();
    InitSupportName();
    InitOutput();
    InitMessages();
    InitMemoryPools();
    InitStringMemory();
    ConnectClassSettings();
    SetAllDefaults();
    CloseAllBanks();
    InitRecordIo();
    BankTable = bank_table_type{};
    InitTargetMemory();
    InitSeriesPool();
    InitObjectBodies();
    CommandLoop.command_ended = 1;
    CommandLoop.current_code = CmdEXEC;
    CommandStatus = 1;
    filename file;
    file.directory = std::string(argv[1]) + "/";
    file.name = "WORK";
    file.extension = MakeName16("BNK");
    if (!CreateBank(file, 1, false, true)) return 1;
    BankAt(1)->bank_name = MakeName16("WORK");
    BankTable.order[1] = 1;
    SetOpenBankCount(1);
    RecomputeSearchRanks();
    // The directory entry's date is the date the display shows.
    period_date_type today;
    today.year = 124;
    today.month = 3;
    today.day = 15;
    today.kind = CalendarDateKind;
    SetToday(today);
    const bool ok = WriteEquations();
    CloseAllBanks();
    return ok ? 0 : 1;
}
