// The equation workspace: the one equation the equation command group holds in memory from
// command to command of a run, its options, and the services that empty, refresh, load,
// save and back it up. Its stored form goes through banks/equation_bodies, the one reader
// and writer of the record; the commands that change it are equation_commands.h's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "banks/equation_bodies.h"
#include "estim/equation_record.h"
#include "estim/equation_terms.h"
#include "estim/regression_statistics.h"
#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

inline constexpr std::uint8_t ObjectTypeEquation = 8;
inline constexpr std::uint8_t ObjectTypeMetric = 10;
inline constexpr int RestrictionLimit = 10;
inline constexpr int RestrictionWidth = CoefficientLimit + 1;
inline constexpr int WorkspaceTexts = 7;

// Workspace states.
inline constexpr std::uint8_t WorkspaceEmpty = 0;
inline constexpr std::uint8_t WorkspaceLoaded = 1;
inline constexpr std::uint8_t WorkspaceSaved = 2;
inline constexpr std::uint8_t WorkspaceChanged = 3;

// The results of the last fit, in memory order.
struct fit_statistics_type {
    std::int32_t first_period = 0;
    std::int32_t last_period = 0;
    double std_error = NA;
    double r2 = NA;
    double percent_rmse = NA;
    double residual_mean = NA;
    double ssr = NA;
    double adjusted_r2 = NA;
    double f = NA;
    double lhs_mean = NA;
    double dw1 = NA;
    double dws = NA;
    double chi = NA;
    std::int32_t f_numerator_df = 0;
    std::int32_t f_denominator_df = 0;
    std::int32_t chi_df = 0;
    std::int32_t missing = 0;
    double reserved_real1 = NA;
    double reserved_real2 = NA;
    double reserved_real3 = NA;
    std::int32_t reserved_count1 = 0;
    std::int32_t reserved_count2 = 0;
};

// The block as the record stores it, and back.
stored_fit_statistics StoreFitStatistics(const fit_statistics_type& statistics);
fit_statistics_type LoadFitStatistics(const stored_fit_statistics& stored);
// The block a fit stores, from the summary of its last statistics pass: retain periods held
// back for the Chi statistic, missing periods of the fit range without a residual.
fit_statistics_type StatisticsBlock(const fit_summary_type& summary, std::int32_t retain,
                                    std::int32_t missing);

struct restriction_type {
    std::array<double, RestrictionWidth> weights{};
    double tightness = 0.0;  // 0: exact
};

struct equation_options_type {
    bool CONSTANT = true;
    bool SEASONAL = false;
    bool AUTOFIT = true;
    object_name_type EQNNAME;
};
struct metric_options_type {
    bool CONSTANT = true;
    bool SEASONAL = false;
    bool AUTOFIT = false;
    object_name_type NAME;
};
struct test_options_type {
    bool ZERO = false;
    std::int32_t FREEDOM = 5;
};
struct equation_group_options_type {
    equation_options_type equation;
    metric_options_type metric;
    bool add_autofit = false;
    bool drop_autofit = false;
    test_options_type test;
};

// What ADD and DROP put back when they fail.
struct equation_terms_backup {
    std::vector<equation_term_type> terms;
    bool constant = false;
    bool seasonal = false;
    lag_set_type ar_lags{};
    lag_set_type ma_lags{};
};

struct equation_workspace_type {
    Name16 bank = MakeName16("");
    Name16 name = MakeName16("");
    Name16 version = MakeName16("");
    std::int32_t date = 0;
    std::string caption;
    std::uint8_t state = WorkspaceEmpty;
    FitMethod fit_status = FitMethod::Specified;
    std::vector<equation_term_type> terms;
    bool constant = false;
    bool seasonal = false;
    lag_set_type ar_lags{};
    lag_set_type ma_lags{};
    std::int32_t matrix_parameters = 0;
    Name16 lhs_name = MakeName16("");
    bool normalized = false;
    std::string normalization;
    std::array<double, CoefficientLimit> coefficients{};
    std::array<double, CoefficientLimit> t_values{};
    std::int32_t restriction_count = 0;
    std::int32_t prior_count = 0;
    std::array<restriction_type, RestrictionLimit> restrictions{};
    fit_statistics_type statistics;
    std::int32_t lagged_dependent = 0;
    equation_settings_block settings;
    std::array<std::string, WorkspaceTexts> texts;
    // The instrument equation of the last fit.
    std::vector<equation_term_type> metric_terms;
    bool metric_constant = false;
    bool metric_seasonal = false;
    bool autofit = false;
    bool autoshow = false;

    // What the workspace was taken under: a change of any of it reloads the equation.
    std::int32_t frequency = 0;
    std::int32_t first_period = 0;
    std::int32_t last_period = 0;
    object_name_type eqnname;
    object_name_type metric_name;
    Name16 default_version = MakeName16("");
    // The group run the workspace belongs to.
    std::int64_t run = -1;
    // The last command of the run saved the workspace: SHOW commands that follow it still
    // see the saved equation, as if the run had not yet ended its command.
    bool saved_for_show = false;

    std::unique_ptr<equation_work_record> record;
    std::unique_ptr<equation_terms_backup> backup;
};

struct equation_unit_type {
    equation_group_options_type options;
    equation_workspace_type workspace;
};
extern equation_unit_type EquationUnit;

// Option classes of the group.
void DefineEquationOptions(settings_request_type& request);
void DefineMetricOptions(settings_request_type& request);
void DefineAddOptions(settings_request_type& request);
void DefineDropOptions(settings_request_type& request);
void DefineTestOptions(settings_request_type& request);
void ResetEquationOptions();

// Empties the workspace: no terms, restrictions or coefficients, the statistics and fit
// settings reset, the session's frequency, period and names remembered.
void ResetEquationWorkspace();
// Before each command: a workspace taken under other settings is emptied or marked for
// reloading.
void RefreshEquationWorkspace();
// The target of the equation named in the workspace, located; MISSOBJT without a name.
target_node* EquationTarget(bool read_only);
// Reads the equation named in the workspace from its bank. CANTFIND, BADEFREQ, NEWOBJCT.
void LoadEquation();
// Writes the workspace as the equation's record. EXTWTEQ.
void SaveEquation();
// The work record (made on first use) recounted from the workspace's form: its blocks and
// their places. MANYCOEF, ARLIMIT, MALIMIT.
void BuildEquationWorkRecord();
// The same for a workspace of its own (an equation read for prediction).
void BuildWorkRecordOf(equation_workspace_type& w);
void BackupEquationTerms();
void RestoreEquationTerms();

// The coefficient count the workspace's form implies (term lags, constant, seasonal
// dummies, AR and MA lags, matrix-element parameters).
std::int32_t WorkspaceCoefficientCount(const equation_workspace_type& workspace);

// The workspace as a record head and body, and back.
void WorkspaceToRecord(const equation_workspace_type& workspace, equation_head_type& head,
                       equation_body_type& body);
void RecordToWorkspace(const equation_head_type& head, const equation_body_type& body,
                       equation_workspace_type& workspace);
// Terms of the workspace as stored, and back (code and links are left for the next fit).
equation_term StoreTerm(const equation_term_type& term);
// The same into out, whose text and lag list keep their room.
void StoreTermInto(const equation_term_type& term, equation_term& out);
equation_term_type LoadTerm(const equation_term& stored);

// Writes an equation record for the target from the workspace form given: the one writer
// behind SaveEquation and the stored estimation results.
void WriteEquationWorkspace(target_node& target, const equation_workspace_type& workspace);

}  // namespace quorin
