// The Minnesota-type prior of a vector autoregression as dummy observations: the decay of a
// lag's prior scale, and the rows one equation's regression triangle receives for every lag
// coefficient of the endogenous variables. The scale factors and the data rows are the VAR
// command's; nothing here reads a series or writes a message.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorin {

struct var_prior_settings {
    double tightness = 0.2;
    double mean = 1.0;
    bool geometric = false;  // DECAY GEOMETRIC; HARMONIC otherwise
    double hdecay = 0.0;
    double gdecay = 1.0;
    double rhs_weight = 1.0;
};

// The decay of lag b (b >= 1): b to the power -HDECAY, or GDECAY to the power b - 1. NA when
// a logarithm would be of a value that is not positive or the exponent reaches 50.
double PriorDecay(const var_prior_settings& settings, std::int32_t b);

// The dummy rows of equation i (0-based) of n variables with the common lags: one row for
// each variable j (i first, then the others in order) and each lag, in that order, which is
// the order of the equation's first n * lags.size() coefficients. A row holds k regressors
// then the dependent value (k + 1 values, row after row). first_mean is the prior mean of
// the first row's coefficient; every other prior mean is 0. Rows whose values are not all
// present come back with a missing weight (NA); the others with weight 1.
struct prior_rows_type {
    std::vector<double> values;
    std::vector<double> weights;
};
prior_rows_type VarPriorRows(std::int32_t i, std::span<const std::int32_t> lags,
                             std::span<const double> sigma, double first_mean,
                             const var_prior_settings& settings, std::int32_t k);

}  // namespace quorin
