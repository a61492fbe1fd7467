// Weighted moving averages, exponential smoothing and least-squares trends.
#include "frontend/dialogs/series_ops/series_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorin::frontend::dialogs {
namespace {

// NaN compares unequal even to itself, so a test with == could not find a missing value; the
// functions below ask Present instead.
constexpr double Missing = std::numeric_limits<double>::quiet_NaN();

bool Present(double v) {
    return !std::isnan(v);
}

// These two curves are fitted on the logarithm of the values and brought back with exp, which is
// why ExtrapolateTrend refuses values of 0 or less for them.
bool IsLogCurve(TrendCurve curve) {
    return curve == TrendCurve::Exponential || curve == TrendCurve::LogParabolic;
}

// The curve's own regressors at time t (the constant first).
std::vector<double> CurveTerms(TrendCurve curve, double t) {
    // The caller counts t from 1, so 1 / t is defined for the first period too.
    switch (curve) {
        case TrendCurve::Linear:
        case TrendCurve::Exponential:
            return {1.0, t};
        case TrendCurve::Parabolic:
        case TrendCurve::LogParabolic:
            return {1.0, t, t * t};
        case TrendCurve::Inverse:
            return {1.0, 1.0 / t};
        case TrendCurve::SquareRoot:
            return {1.0, std::sqrt(t)};
    }
    // Reached only by a number outside the enum, which is then fitted as a straight line.
    return {1.0, t};
}

}  // namespace

std::vector<double> WeightedMovingAverage(std::span<const double> values, int n) {
    std::vector<double> out(values.size(), Missing);
    if (n < 1) return out;
    // The sum of the weights n + ... + 1; for n = 3 it is 6. Dividing by 2.0 keeps the later
    // division in floating point.
    const double total = n * (n + 1) / 2.0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i + 1 < static_cast<std::size_t>(n)) continue;
        double sum = 0;
        bool whole = true;
        // k counts back from the period itself. With n = 3, the values 3, 5, 4 give (3*4 + 2*5 +
        // 1*3) / 6 = 4.1667 at the third period.
        for (int k = 0; k < n && whole; ++k) {
            const double v = values[i - static_cast<std::size_t>(k)];
            whole = Present(v);
            sum += (n - k) * v;
        }
        if (whole) out[i] = sum / total;
    }
    return out;
}

std::vector<double> ExponentialSmooth(std::span<const double> values, double constant) {
    std::vector<double> out(values.size(), Missing);
    double s = Missing;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!Present(values[i])) continue;
        // s outlives a gap: with constant 0.3 the values 3, 5, missing, 8 give 3, 3.6, missing and
        // 0.3*8 + 0.7*3.6 = 4.92.
        s = Present(s) ? constant * values[i] + (1 - constant) * s : values[i];
        out[i] = s;
    }
    return out;
}

bool LeastSquares(const std::vector<std::vector<double>>& x, std::span<const double> y,
                  std::vector<double>& coefficients) {
    const std::size_t rows = y.size();
    if (x.empty() || rows == 0) return false;
    const std::size_t cols = x.front().size();
    if (rows < cols) return false;
    // Column-major copy of [X | y], reduced in place.
    std::vector<std::vector<double>> a(cols + 1, std::vector<double>(rows));
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c)
            a[c][r] = x[r][c];
        a[cols][r] = y[r];
    }
    // Each pass reflects column k so that its entries below the diagonal become 0, and applies the
    // same reflection to the columns to its right and to y.
    for (std::size_t k = 0; k < cols; ++k) {
        double norm = 0;
        for (std::size_t r = k; r < rows; ++r)
            norm += a[k][r] * a[k][r];
        norm = std::sqrt(norm);
        double scale = 0;
        for (std::size_t r = 0; r < rows; ++r)
            scale = std::max(scale, std::fabs(a[k][r]));
        // The rest of the column is measured against its whole length. A column that depends on
        // earlier ones, such as 2, 2, 2 after 1, 1, 1, keeps nothing but rounding noise here.
        if (norm <= 1e-12 * (scale > 0 ? scale : 1.0)) return false;
        // alpha takes the sign opposite to the diagonal entry, so the subtraction below adds
        // magnitudes and loses no digits.
        const double alpha = a[k][k] > 0 ? -norm : norm;
        std::vector<double> v(rows, 0.0);
        for (std::size_t r = k; r < rows; ++r)
            v[r] = a[k][r];
        v[k] -= alpha;
        double vv = 0;
        for (std::size_t r = k; r < rows; ++r)
            vv += v[r] * v[r];
        if (vv == 0) continue;
        for (std::size_t c = k; c <= cols; ++c) {
            double dot = 0;
            for (std::size_t r = k; r < rows; ++r)
                dot += v[r] * a[c][r];
            const double f = 2 * dot / vv;
            for (std::size_t r = k; r < rows; ++r)
                a[c][r] -= f * v[r];
        }
    }
    coefficients.assign(cols, 0.0);
    // Back substitution runs from the last coefficient to the first, since each needs those after
    // it. The divisor is not 0: its size is the norm tested above.
    for (std::size_t k = cols; k-- > 0;) {
        double sum = a[cols][k];
        for (std::size_t c = k + 1; c < cols; ++c)
            sum -= a[c][k] * coefficients[c];
        coefficients[k] = sum / a[k][k];
    }
    return true;
}

bool ExtrapolateTrend(std::vector<double>& values, TrendCurve curve, int seasons,
                      std::string& error) {
    std::vector<std::vector<double>> x;
    std::vector<double> y;
    std::size_t last = values.size();
    // The fit and the forecast both build their regressors here, so coefficient k belongs to the
    // same term in both. Season 0 has no dummy; with the constant its column would make the system
    // dependent.
    const auto row = [&](std::size_t i) {
        std::vector<double> terms = CurveTerms(curve, static_cast<double>(i + 1));
        if (seasons > 1) {
            const auto season = static_cast<int>(i % static_cast<std::size_t>(seasons));
            for (int s = 1; s < seasons; ++s)
                terms.push_back(season == s ? 1.0 : 0.0);
        }
        return terms;
    };
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!Present(values[i])) continue;
        if (IsLogCurve(curve) && values[i] <= 0) {
            error = "The curve needs values above 0.";
            return false;
        }
        x.push_back(row(i));
        y.push_back(IsLogCurve(curve) ? std::log(values[i]) : values[i]);
        last = i;
    }
    std::vector<double> b;
    if (y.empty() || !LeastSquares(x, y, b)) {
        error = "Too few values to fit the trend.";
        return false;
    }
    // Writing starts after the last present value, so gaps before it stay missing, and starts
    // after the fit, so a refusal leaves the values alone.
    for (std::size_t i = last + 1; i < values.size(); ++i) {
        const std::vector<double> terms = row(i);
        double fit = 0;
        for (std::size_t k = 0; k < b.size(); ++k)
            fit += b[k] * terms[k];
        values[i] = IsLogCurve(curve) ? std::exp(fit) : fit;
    }
    return true;
}

}  // namespace quorin::frontend::dialogs
