// Start values of an equation's coefficients: see arma_start_values.h.
#include "estim/arma_start_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "estim/arma_residuals.h"
#include "estim/jacobian_rows.h"
#include "estim/linear_algebra.h"
#include "estim/restriction_rows.h"
#include "estim/vectors.h"
#include "kernel/missing_values.h"

namespace quorin {

namespace {

// Finds the values from which the estimation of an equation's coefficients starts. ArmaStartValues
// fits the linear part by least squares, takes its residuals and, when ARMA values are wanted,
// passes their autocovariances through YuleWalkerValues for the AR terms, FilteredAutocovariances
// to remove the AR part, and WilsonMaValues for the MA terms. CheckStartValues then accepts,
// clamps or rejects the result. The steps share the record's coefficient vector and residual
// series, so each relies on what the one before left there.
constexpr double SolveTolerance = 1e-8;
constexpr double CheckMargin = 1e-8;
constexpr double ClampBound = 0.99999999;
constexpr std::int32_t WilsonIterations = 99;

// Takes i and j from 1; MatrixIndex also counts from 1, hence the - 1.
double& At(column_matrix_type& a, std::int32_t n, std::int32_t i, std::int32_t j) {
    return a.a[static_cast<std::size_t>(MatrixIndex(n, i, j) - 1)];
}

// Places count from 1, so the block starts of the record can be passed as they are: place 4 is
// v[3].
double& Coefficient(equation_work_record& r, std::int32_t place) {
    return r.coefficients.v[static_cast<std::size_t>(place - 1)];
}

// Least squares of the dependent variable on the linear regressors (constant and seasonal
// dummies among them) from the presample on, with the exact restrictions.
void LinearStartValues(equation_work_record& r, std::vector<double>& triangle,
                       std::int32_t tolerated) {
    const std::int32_t linear = r.n1 + r.n2;
    // Without linear regressors the triangle and the missing count stay as the caller left them.
    if (linear == 0) return;
    StartEquationTriangle(r, linear, linear, triangle);
    FoldLinearRows(r, triangle, r.first_period - r.presample, r.last_period - r.retain);
    // Too many missing periods end the work before any coefficient is solved; ArmaStartValues
    // repeats the test and stops as well.
    if (r.missing > tolerated) return;
    bool singular = false;
    GivensSingularTest(linear, triangle.data(), singular, 0.0);
    if (singular) GivensDropSingular(linear, triangle.data(), 0.0);
    std::int32_t empty = 0;
    GivensSolve(linear, empty, triangle.data(), r.coefficients.v.data());
}

// values points at the first coefficient of a block whose order matches lags; an AR term at lag 2
// is listed as AR_2 = and its value.
void ListValues(const char* prefix, const std::vector<std::uint8_t>& lags, const double* values,
                std::int32_t count, notice_sink& sink) {
    for (std::int32_t i = 0; i < count; ++i) {
        sink.Message("INDENT");
        sink.Text(prefix);
        sink.Integer(lags[static_cast<std::size_t>(i)], 0);
        sink.Text(" = ");
        sink.Exponent(values[i]);
        sink.EndLine();
    }
}

double Clamped(double x) {
    return std::clamp(x, -ClampBound, ClampBound);
}

// The residuals from the presample on, as the autocovariances read them.
std::vector<double> ResidualsFromPresample(const equation_work_record& r) {
    // Missing residuals are kept in place: Autocovariances pairs values by position, so dropping
    // one would shift the lags after it.
    std::vector<double> values;
    for (std::int32_t t = r.first_period - r.presample; t <= r.last_period - r.retain; ++t)
        values.push_back(Residual(r, t));
    return values;
}

// The AR and MA start values from the autocovariances of the linear part's residuals, then
// the check of their region; false when they cannot be clamped into it.
bool ArmaValues(equation_work_record& r, notice_sink& sink) {
    // Only the active terms are taken; the lists must hold at least p and q entries.
    std::vector<std::int32_t> ar_lags(r.ar_lags.begin(), r.ar_lags.begin() + r.p);
    std::vector<std::int32_t> ma_lags(r.ma_lags.begin(), r.ma_lags.begin() + r.q);
    // The filtering step asks for an MA lag plus an AR lag: with AR lags 1 and 2 and MA lag 1 it
    // reads up to lag 3, which presample 2 plus 1 covers.
    const std::int32_t K = r.presample + LargestMaLag(r);
    const std::vector<double> c = Autocovariances(ResidualsFromPresample(r), K);
    std::vector<double> phi(static_cast<std::size_t>(r.p), 0.0);
    std::vector<double> theta(static_cast<std::size_t>(r.q), 0.0);
    if (!c.empty()) {
        // The result may be ignored, because a failed solve leaves phi at zeros and the MA step
        // then works on the unfiltered autocovariances.
        if (r.p > 0) YuleWalkerValues(c, ar_lags, r.q, phi);
        if (r.q > 0) {
            const std::vector<double> filtered = FilteredAutocovariances(c, phi, ar_lags, ma_lags);
            // Wilson's invertibility test reads the MA values with the AR values at 0.
            auto invertible = [&](const std::vector<double>& values) {
                for (std::int32_t i = 0; i < r.p; ++i)
                    Coefficient(r, r.ar_start + i) = 0.0;
                for (std::int32_t i = 0; i < r.q; ++i)
                    Coefficient(r, r.ma_start + i) = values[static_cast<std::size_t>(i)];
                return StationarityCheck(r, true, CheckMargin);
            };
            WilsonMaValues(filtered, invertible, theta, sink);
        }
    }
    // The invertibility test used these places of the coefficient vector as scratch space, so the
    // AR and MA values are written only after Wilson's iteration has ended.
    for (std::int32_t i = 0; i < r.p; ++i)
        Coefficient(r, r.ar_start + i) = phi[static_cast<std::size_t>(i)];
    for (std::int32_t i = 0; i < r.q; ++i)
        Coefficient(r, r.ma_start + i) = theta[static_cast<std::size_t>(i)];
    return CheckStartValues(r, sink);
}

}  // namespace

// A lone AR or MA term outside the region can be pulled back, so 1.2 becomes 0.99999999 and the
// result is true. With two or more terms of either kind the result is false, even if a lone term
// of the other kind was clamped.
bool CheckStartValues(equation_work_record& r, notice_sink& sink) {
    if (StationarityCheck(r, true, CheckMargin)) return true;
    sink.Message("ARIMAIUN");
    // Listed before the clamping, so the message shows the values as they were estimated.
    ListValues("AR_", r.ar_lags, &Coefficient(r, r.ar_start), r.p, sink);
    ListValues("MA_", r.ma_lags, &Coefficient(r, r.ma_start), r.q, sink);
    if (r.p == 1) Coefficient(r, r.ar_start) = Clamped(Coefficient(r, r.ar_start));
    if (r.q == 1) Coefficient(r, r.ma_start) = Clamped(Coefficient(r, r.ma_start));
    return r.p <= 1 && r.q <= 1;
}

// Returns K + 1 values, lag 0 first, or none when no more than K values are present. Each sum is
// divided by n, the number of present values, not by the number of pairs: for 1, 2, 3 and K = 1
// the mean is 2, c(0) = 2/3 and c(1) = 0.
std::vector<double> Autocovariances(const std::vector<double>& values, std::int32_t K) {
    double sum = 0.0;
    std::int32_t n = 0;
    for (double v : values)
        if (!IsMissing(v)) {
            sum += v;
            ++n;
        }
    // Also keeps n = 0 away from the division below, for any K.
    if (n <= K || K < 0) return {};
    const double mean = sum / n;
    std::vector<double> c(static_cast<std::size_t>(K) + 1, 0.0);
    const std::size_t size = values.size();
    for (std::int32_t k = 0; k <= K; ++k) {
        double s = 0.0;
        for (std::size_t t = 0; t + static_cast<std::size_t>(k) < size; ++t) {
            const double a = values[t], b = values[t + static_cast<std::size_t>(k)];
            if (!IsMissing(a) && !IsMissing(b)) s += (a - mean) * (b - mean);
        }
        c[static_cast<std::size_t>(k)] = s / n;
    }
    return c;
}

// Solves c(q + l_i) = sum of phi_j c(q + l_i - l_j), the lags shifted by q because of the MA
// terms. One AR term at lag 1 gives phi = c(1) / c(0) with q = 0 and c(2) / c(1) with q = 1. On
// failure phi is all zeros.
bool YuleWalkerValues(const std::vector<double>& c, const std::vector<std::int32_t>& ar_lags,
                      std::int32_t q, std::vector<double>& phi) {
    const std::int32_t p = static_cast<std::int32_t>(ar_lags.size());
    phi.assign(static_cast<std::size_t>(p), 0.0);
    if (p == 0) return true;
    const std::int32_t top = static_cast<std::int32_t>(c.size()) - 1;
    // Differences of lags can be negative; autocovariances are symmetric, so the absolute value
    // serves. Lags beyond the list are NA.
    auto cov = [&](std::int32_t k) {
        k = std::abs(k);
        return k <= top ? c[static_cast<std::size_t>(k)] : NA;
    };
    column_matrix_type a;
    for (std::int32_t i = 1; i <= p; ++i)
        for (std::int32_t j = 1; j <= p; ++j)
            At(a, p, i, j) = cov(q + ar_lags[static_cast<std::size_t>(i - 1)] -
                                 ar_lags[static_cast<std::size_t>(j - 1)]);
    double increment = 1e-9;
    for (std::int32_t attempt = 0; attempt < 10; ++attempt) {
        // Built anew for each attempt, since LuSolve puts the solution into b; the matrix is
        // carried over.
        parameter_vector_type b;
        for (std::int32_t i = 1; i <= p; ++i)
            b.v[static_cast<std::size_t>(i - 1)] =
                cov(q + ar_lags[static_cast<std::size_t>(i - 1)]);
        bool failure = false, parity = false;
        permutation_vector_type permutation;
        LuSolve(a, b, p, failure, parity, permutation, SolveTolerance);
        if (!failure) {
            for (std::int32_t i = 0; i < p; ++i)
                phi[static_cast<std::size_t>(i)] = b.v[static_cast<std::size_t>(i)];
            return true;
        }
        // The retry raises the diagonal of the matrix as the failed attempt left it.
        for (std::int32_t i = 1; i <= p; ++i)
            At(a, p, i, i) += increment;
        // The additions grow tenfold, from 1e-9 after the first failure to 0.1 before the tenth
        // and last attempt.
        increment *= 10.0;
    }
    return false;
}

// Autocovariances of the series left after the AR filter, at lag 0 and then at each MA lag in list
// order. The weights enter in pairs, so starting them at -1 instead of 1 changes no product. With
// phi = 0.5 at lag 1 the first value is 1.25 c(0) - c(1).
std::vector<double> FilteredAutocovariances(const std::vector<double>& c,
                                            const std::vector<double>& phi,
                                            const std::vector<std::int32_t>& ar_lags,
                                            const std::vector<std::int32_t>& ma_lags) {
    const std::int32_t top = static_cast<std::int32_t>(c.size()) - 1;
    auto cov = [&](std::int32_t k) {
        k = std::abs(k);
        return k <= top ? c[static_cast<std::size_t>(k)] : NA;
    };
    // phi'(0) = -1 at lag 0, then the AR values.
    std::vector<double> weights{-1.0};
    std::vector<std::int32_t> lags{0};
    weights.insert(weights.end(), phi.begin(), phi.end());
    lags.insert(lags.end(), ar_lags.begin(), ar_lags.end());
    std::vector<double> out;
    for (std::size_t k = 0; k <= ma_lags.size(); ++k) {
        const std::int32_t m = k == 0 ? 0 : ma_lags[k - 1];
        if (phi.empty()) {
            out.push_back(cov(m));
            continue;
        }
        double s = 0.0;
        for (std::size_t i = 0; i < lags.size(); ++i)
            for (std::size_t j = 0; j < lags.size(); ++j)
                s += weights[i] * weights[j] * cov(m + lags[i] - lags[j]);
        out.push_back(s);
    }
    return out;
}

// Newton's method for tau such that the sums of tau(s) tau(s + k) equal filtered[k]; theta is tau
// divided by tau(0). For filtered 1.25 and 0.5 the solution tau = (1, 0.5) gives theta = 0.5. When
// the result is false, theta is all zeros.
bool WilsonMaValues(const std::vector<double>& filtered,
                    const std::function<bool(const std::vector<double>&)>& invertible,
                    std::vector<double>& theta, notice_sink& sink) {
    const std::int32_t q = static_cast<std::int32_t>(filtered.size()) - 1;
    theta.assign(static_cast<std::size_t>(std::max(q, 0)), 0.0);
    if (q <= 0) return true;
    if (IsMissing(filtered[0]) || filtered[0] < 0.0) return false;
    const std::int32_t n = q + 1;
    std::vector<double> tau(static_cast<std::size_t>(n), 0.0);
    // This start already satisfies the equation for k = 0; a negative variance has no such root
    // and was turned away above.
    tau[0] = std::sqrt(filtered[0]);
    std::vector<double> best = tau;
    double best_sum = NA;
    std::vector<double> trial(static_cast<std::size_t>(q));
    for (std::int32_t iteration = 1;; ++iteration) {
        column_matrix_type t;
        for (std::int32_t i = 1; i <= n; ++i)
            for (std::int32_t j = 1; j <= n; ++j) {
                // The derivative of equation i - 1 with respect to tau(j - 1). For q = 1 the rows
                // are 2 tau(0), 2 tau(1) and tau(1), tau(0).
                double v = i + j - 2 <= q ? tau[static_cast<std::size_t>(i + j - 2)] : 0.0;
                if (j >= i) v += tau[static_cast<std::size_t>(j - i)];
                At(t, n, i, j) = v;
            }
        parameter_vector_type h;
        bool present = true;
        for (std::int32_t k = 0; k <= q; ++k) {
            double f = 0.0;
            for (std::int32_t s = 0; s <= q - k; ++s)
                f += tau[static_cast<std::size_t>(s)] * tau[static_cast<std::size_t>(s + k)];
            f -= filtered[static_cast<std::size_t>(k)];
            present = present && !IsMissing(f) && std::isfinite(f);
            h.v[static_cast<std::size_t>(k)] = f;
        }
        if (!present) break;
        bool failure = false, parity = false;
        permutation_vector_type permutation;
        LuSolve(t, h, n, failure, parity, permutation, SolveTolerance);
        if (failure) break;
        bool converged = true;
        double sum = 0.0;
        for (std::int32_t i = 0; i < n; ++i) {
            double& x = tau[static_cast<std::size_t>(i)];
            const double step = h.v[static_cast<std::size_t>(i)];
            // LuSolve has replaced the equation errors in h by the Newton step.
            x -= step;
            sum += std::fabs(step);
            // The relative test helps large values, where 1e-8 may be too strict: a step of 1e-7
            // on 100 passes. It is skipped near 0, where the quotient would mean little.
            const bool small =
                std::fabs(step) <= 1e-8 || (std::fabs(x) > 1e-8 && std::fabs(step / x) <= 1e-8);
            converged = converged && small;
        }
        bool admissible = false;
        if (tau[0] != 0.0) {
            for (std::int32_t i = 0; i < q; ++i)
                trial[static_cast<std::size_t>(i)] = tau[static_cast<std::size_t>(i + 1)] / tau[0];
            admissible = invertible(trial);
            // Convergence alone is not enough: a solution outside the region keeps the loop going
            // up to the iteration limit.
            if (converged && admissible) break;
        }
        // The first iterate is stored unconditionally, which also gives best_sum a number before
        // it is compared; later ones must be admissible and have a smaller total step.
        if (iteration == 1 || (admissible && sum < best_sum)) {
            best_sum = sum;
            best = tau;
        }
        if (iteration >= WilsonIterations) {
            tau = best;
            // At the limit the stored iterate is used either way; the message appears only if its
            // total step was above 1e-4.
            if (best_sum > 1e-4) sink.Message("MACONVER");
            break;
        }
    }
    if (tau[0] == 0.0) return false;
    for (std::int32_t i = 0; i < q; ++i)
        theta[static_cast<std::size_t>(i)] = tau[static_cast<std::size_t>(i + 1)] / tau[0];
    return true;
}

// Covers the whole MA list, not just the first q entries, and is never below ma_presample.
std::int32_t LargestMaLag(const equation_work_record& r) {
    std::int32_t largest = r.ma_presample;
    for (std::uint8_t lag : r.ma_lags)
        largest = std::max<std::int32_t>(largest, lag);
    return largest;
}

void ArmaStartValues(equation_work_record& r, std::vector<double>& triangle, std::int32_t tolerated,
                     bool& failed, notice_sink& sink, bool arma_for_ar) {
    failed = false;
    r.missing = 0;
    LinearStartValues(r, triangle, tolerated);
    if (r.missing > tolerated) return;
    // The autocovariances must come from the linear part alone, so this runs after the linear
    // solve and before ArmaValues.
    StructuralResiduals(r);
    bool ma_on_grid = false;
    for (const grid_item_type& item : r.grid_items)
        ma_on_grid = ma_on_grid || (r.g > 0 && item.kind == 3);
    // A pure AR equation gets estimated values only when arma_for_ar asks for them; otherwise its
    // AR terms start at 0 below.
    if (r.q > 0 || (arma_for_ar && r.p > 0)) {
        failed = !ArmaValues(r, sink);
        // On failure the residual series keeps the residuals of the linear part.
        if (!failed) ComputeResiduals(r);
    } else if (ma_on_grid || r.p > 0) {
        for (std::int32_t i = 0; i < r.p; ++i)
            Coefficient(r, r.ar_start + i) = 0.0;
        // Grid items keep their own values, so the residuals are still filtered by them although
        // the active AR terms are 0.
        ComputeResiduals(r);
    }
}

}  // namespace quorin
