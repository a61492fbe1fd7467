// The prior's dummy observations: see var_prior.h.
#include "estim/var_prior.h"

#include <cassert>
#include <cmath>

#include "kernel/engine_types.h"
#include "kernel/missing_values.h"

namespace quorin {

namespace {

// exp(a ln x) in the missing-value arithmetic: NA for x <= 0 and for an exponent of 50 or
// more, which would overflow what the rows can hold.
double PowerOf(double x, double a) {
    if (x == NA || a == NA || x <= 0.0) return NA;
    const double exponent = a * std::log(x);
    if (exponent >= 50.0) return NA;
    return std::exp(exponent);
}

}  // namespace

double PriorDecay(const var_prior_settings& settings, std::int32_t b) {
    if (settings.geometric) return PowerOf(settings.gdecay, static_cast<double>(b - 1));
    return PowerOf(static_cast<double>(b), -settings.hdecay);
}

prior_rows_type VarPriorRows(std::int32_t i, std::span<const std::int32_t> lags,
                             std::span<const double> sigma, double first_mean,
                             const var_prior_settings& settings, std::int32_t k) {
    prior_rows_type out;
    const auto n = static_cast<std::int32_t>(sigma.size());
    assert(0 <= i && i < n);
    const std::size_t width = static_cast<std::size_t>(k) + 1;
    std::int32_t pair = 0;
    for (std::int32_t step = 0; step < n; ++step) {
        // Variable i first, then the others in number order.
        const std::int32_t j = step == 0 ? i : (step <= i ? step - 1 : step);
        const double w = j == i ? 1.0 : settings.rhs_weight;
        for (const std::int32_t b : lags) {
            const double e = NaMultiply(NaMultiply(w, PriorDecay(settings, b)), settings.tightness);
            const double x = NaDivide(sigma[static_cast<std::size_t>(j)], e);
            const double m = pair == 0 ? first_mean : 0.0;
            const std::size_t start = out.values.size();
            out.values.resize(start + width, 0.0);
            if (pair < k) out.values[start + static_cast<std::size_t>(pair)] = x;
            out.values[start + static_cast<std::size_t>(k)] = NaMultiply(x, m);
            const bool present = x != NA && NaMultiply(x, m) != NA;
            out.weights.push_back(present ? 1.0 : NA);
            ++pair;
        }
    }
    return out;
}

}  // namespace quorin
