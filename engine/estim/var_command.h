// VAR: a vector autoregression, one equation per endogenous variable, each fitted by
// (optionally weighted) least squares on the common lags of every endogenous variable and
// the exogenous items, optionally mixed with a Minnesota-type prior entered as dummy rows
// (var_prior.h). Each equation is stored as an EQUATION with its result series and, when
// asked, its matrices, through estimation_results.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "estim/equation_terms.h"
#include "estim/regression_statistics.h"
#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;
struct expr_node_type;
struct series_type;
struct target_node;
class notice_sink;

inline constexpr int VarEquationLimit = 15;

inline constexpr std::uint8_t DecayHarmonic = 1;
inline constexpr std::uint8_t DecayGeometric = 2;

struct var_options_type {
    bool BAYESIAN = false;
    double TIGHTNESS = 0.2;
    double MEAN = 1.0;
    Name16 MVECTOR = MakeName16("");
    std::uint8_t DECAY = DecayHarmonic;
    double HDECAY = 0.0;
    double GDECAY = 1.0;
    double RHSWEIGHT = 1.0;
    Name16 WEIGHT = MakeName16("");
    std::int32_t RETAIN = 0;
    bool SERIES = true;
    bool STATS = false;
    bool COEFFS = false;
};
extern var_options_type VarOptions;
// The values the estimator is handed.
using var_settings = var_options_type;

void DefineVarOptions(settings_request_type& request);
void ResetVarOptions();

// The VAR command. Errors: DUPENDOS, DUPEQNAM (two equations of one name), EXOGENDO,
// MIXFREQ, NODATA, BADMREF (MVECTOR holds fewer elements than there are equations) and those
// of the term and option readers and the bank routines. Equations stored before an error
// remain.
void RunVarCommand();

// ---- The estimator ------------------------------------------------------------------------

struct var_equation {
    Name16 name = MakeName16("");
    expr_node_type* normalization = nullptr;
    std::string normalization_text;
    target_node* target = nullptr;
};

// What one item (an endogenous variable or an exogenous term) holds for the command.
struct var_item_data {
    series_type* series = nullptr;
    std::int32_t first = 0;  // the periods at which every lag of the item has data
    std::int32_t last = -1;
};

struct var_system_type {
    std::vector<var_equation> equations;
    std::vector<equation_term_type> items;  // the endogenous variables first
    std::int32_t n = 0;
    lag_set_type lags{};
    std::vector<std::int32_t> lag_list;
    bool constant = false;
    bool seasonal = false;
    std::int32_t k = 0;
    target_node* weight_target = nullptr;
    target_node* mvector_target = nullptr;
    std::vector<var_item_data> data;
    series_type* weights = nullptr;
    series_type* constant_series = nullptr;
    std::vector<series_type*> seasons;
    std::vector<double> sigma;
};

// The fit of one equation: its coefficients and statistics, and its residuals and fitted
// values over its periods (the retained ones included) as pool series.
struct var_fit_result {
    bool ok = false;
    std::int32_t method = 0;  // the fit code the statistics leave
    std::int32_t df = 0;
    std::int32_t missing = 0;  // rows left out for a missing value or a weight not above 0
    std::int32_t empty = 0;    // coefficients dropped as collinear, not estimated
    std::int32_t first = 0, last = -1;
    std::int32_t lagged = 0;  // the coefficient place of the lagged dependent variable
    std::vector<double> coefficients;
    std::vector<double> t_values;
    fit_summary_type summary;
    series_type* predicted = nullptr;
    int residual_slot = 0, predicted_slot = 0;
};

// The prior's scale factor of every endogenous variable (s.sigma).
void VarScaleFactors(var_system_type& s, const var_settings& settings);
// Fits equation i of the system whose data is loaded and whose k is counted; with BAYESIAN
// the scale factors must be formed first. NODATA; LOTSMISS when no period is left, DFREEDOM
// when fewer periods than coefficients are left and no prior fills them.
var_fit_result EstimateVarEquation(var_system_type& s, std::int32_t i, const var_settings& settings,
                                   notice_sink& notices);

}  // namespace quorin
