// The sections of the regression report that SHOW prints after the equation display: the
// regression summary, the residual listing, the covariance matrix, the lag distributions and
// the correlogram of the residuals. Each reads a shown fit that the caller has prepared; none
// reads the bank or a command's options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "estim/equation_workspace.h"

namespace quorin {

// What the sections read of a fit: the equation, the listing's periods with the actual
// values and the residuals, the values of each term (for the summary's means) and, from a
// fit in this run, the covariance of the coefficients as a packed lower triangle, element
// (i, j), j <= i, 0-based, at i (i + 1) / 2 + j.
struct shown_fit_type {
    const equation_workspace_type* equation = nullptr;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::vector<double> actual;     // first..last
    std::vector<double> residuals;  // first..last
    std::int32_t data_first = 0;    // the terms' values start here
    std::vector<std::vector<double>> terms;
    std::vector<double> covariance;  // empty when there is none
    // Of each matrix-element parameter: the mean of the fitted value's derivative by it and
    // its elasticity at the LHS Mean (NA where none was computed).
    std::vector<double> parameter_means;
    std::vector<double> parameter_elasticities;
};

// A label of 18 characters: a text under 19 characters padded with blanks, a longer one cut
// to 14 and " ...".
std::string TextLabel18(std::string_view text);

// The coefficients of each term in the coefficient vector: its first place and its lags in
// ascending order (term 1 only at its lags from 1 on).
struct term_coefficients {
    std::int32_t place = 0;
    std::vector<std::int32_t> lags;
};
std::vector<term_coefficients> TermCoefficientPlaces(const equation_workspace_type& equation);

// Page eject, heading, one row per term with coefficients (total, T-value, P-value, mean,
// elasticity), the constant, seasonals, matrix-element parameters, AR and MA rows and the
// statistics.
void PrintRegressionSummary(const shown_fit_type& fit);
// Actual, predicted and residual per period, in pages of 20 periods. pause runs after every
// full page while periods remain.
void PrintResidualListing(const shown_fit_type& fit, void (*pause)());
// The lower triangle, at most 74 / WIDTH values a line, with a pause after every 20 lines.
void PrintCovarianceMatrix(const shown_fit_type& fit, void (*pause)());
// Each term with more than 4 lags or a polynomial lag: its coefficients with their standard
// errors, t-values and bars of two standard errors either side, and their sum.
void PrintLagDistributions(const shown_fit_type& fit, void (*pause)());
// The correlogram of the residuals with its chart, table and Box-Pierce statistics, at
// 2n / 5 lags (at most 68).
void PrintResidualCorrelogram(const shown_fit_type& fit);

}  // namespace quorin
