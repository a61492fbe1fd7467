// SHOW: what is known about the equation in the workspace, section by section (the equation
// display, the regression summary, the residual listing, the covariance matrix, the
// correlogram of the residuals and the lag distributions), with its options and the
// preparation of the residuals from the stored coefficients. The sections themselves are
// show_sections.h's; fitting is not here.
#pragma once

#include <cstdint>
#include <vector>

#include "estim/show_sections.h"

namespace quorin {

struct settings_request_type;

struct show_options_type {
    bool EQUATION = false;
    bool SUMMARY = false;
    bool RESIDUAL = false;
    bool COVAR = false;
    bool ACF = false;
    bool LAGS = false;
};

// What a fit of this run leaves for SHOW beyond the workspace: the covariance of the
// coefficients (packed lower triangle) and the group run it belongs to. An equation read
// from the bank has none, so its summary and covariance cannot be shown.
struct shown_fit_results_type {
    std::int64_t run = -1;
    std::vector<double> covariance;
};

struct show_unit_type {
    show_options_type options;
    shown_fit_results_type last_fit;
};
extern show_unit_type ShowUnit;

void DefineShowOptions(settings_request_type& request);

// FIT's hand-over after a fit in the workspace's run.
void RememberFitForShow(std::vector<double> covariance);

// automatic: run after FIT with AUTOSHOW, the options as they stand (none read).
// session_period: a SHOW that directly follows another command of the group; the display
// period becomes the session period before the workspace is refreshed.
void ShowCommand(bool automatic, bool session_period);

// The residuals of the workspace's equation from its stored coefficients over the display
// period cut to the fit period (FITPER when nothing is left), with the actual values and the
// values of every term. summary_or_covariance: NEEDRFIT unless the equation was fitted in
// this run.
void PrepareShownFit(shown_fit_type& fit, bool summary_or_covariance);

}  // namespace quorin
